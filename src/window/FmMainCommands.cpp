// The right-hand batch buttons, the bottom shop and package buttons, the
// context and drop-down menus, and the tool tips on all of them.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/FixCharSet.h"
#include "app/Prompt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace Window {

using namespace App;

// Must run after every build step, since each button and action is found by its object name and
// its enabled state is read at this moment; buttons that buildTopBar enables later than this call
// would get the tip for a disabled button. Table rows whose name matches no button are skipped, so
// a row can outlive its button without harm.
void TFmMain::setToolTips()
{
    // The first-run notice promises a short explanation on every button.
    static const struct {
        // The object name given to addButton; the tip beside it is UTF-8 text, converted with
        // fromUtf8 and then passed through FixCharSet like every caption shown to the user.
        const char *name;
        const char *tip;
    } tips[] = {
        {"btnTaobao", "下载淘宝/天猫的整店、分类或宝贝到本地宝贝库"},
        {"btnAli", "下载1688/阿里巴巴的店铺、分类或宝贝"},
        {"btnPaiPai", "下载拍拍的店铺或宝贝"},
        {"btnJD", "下载京东的分类或宝贝"},
        {"btnOther", "从其它网站下载宝贝"},
        {"btnImportCSV", "把淘宝助理的CSV数据包导入本地宝贝库"},
        {"btnHelp", "打开本软件的使用说明"},
        {"btnUpdate", "了解如何更新本软件"},
        {"btnAbout", "查看本软件的介绍"},
        {"btnExit", "关闭本软件"},
        {"btnEditTitle", "批量修改勾选宝贝的标题"},
        {"btnSelectAll", "勾选列表里的全部宝贝"},
        {"btnSelectNull", "取消列表里全部宝贝的勾选"},
        {"btnSelectInvert", "反转每个宝贝的勾选"},
        {"btnCheckSelected", "勾选已选中(高亮)的宝贝"},
        {"btnSmartPrice", "按规则批量修改勾选宝贝的价格"},
        {"btnViewDetail", "查看并编辑所选宝贝的详细描述"},
        {"btnEditDesc", "批量编辑勾选宝贝的描述"},
        {"btnViewItemPage", "在浏览器里打开所选宝贝的原网页"},
        {"btnDelChecked", "从本地宝贝库删除勾选的宝贝"},
        {"btnTranslate", "自动翻译勾选宝贝的标题和描述"},
        {"btnMatchCategory", "为勾选的宝贝匹配淘宝类目"},
        {"btnCheckNewItems", "检测店铺新上架和下架的宝贝"},
        {"btnBatchSettings", "批量设置勾选宝贝的运费、库存等项目"},
        {"btnFission", "把勾选的宝贝复制成多个新宝贝"},
        {"btnBatchEdit", "批量编辑勾选宝贝的标题、描述、卖点、数量、价格等"},
        {"btnExportOther", "把勾选宝贝的链接、标题或卖家名称导出成文本文件"},
        {"btnAliExpress", "上传勾选的宝贝到速卖通"},
        {"btnCompressPic", "压缩宝贝图片"},
        {"btnExportLinks", "把勾选宝贝的链接导出成文本文件"},
        {"btnExportSellers", "把勾选宝贝的卖家名称导出成文本文件"},
        {"btnDelete", "删除所选店铺和它的全部宝贝"},
        {"btnView", "打开所选店铺的网址或数据包所在文件夹"},
        {"btnRefresh", "重新读取店铺列表和每个店铺的宝贝数"},
        {"btnMerge", "把几个店铺的宝贝合并到一个店铺"},
        {"btnDownProp", "第二步：下载勾选宝贝的类目属性"},
        {"btnMovePic", "第三步：把宝贝描述里的图片搬到本地或图片空间"},
        {"btnExportCSV", "第四步：把勾选的宝贝导出成淘宝助理CSV数据包"},
        {"btnExportISBN", "导出本店铺宝贝的ISBN编号"},
        {"btnDownAliProp", "下载阿里巴巴的类目属性"},
        {"btnExportCustomCSV", "导出定制格式的CSV数据包"},
    };
    // comingLater receives the button's current enabled state together with the tip, so the same
    // row can read differently for a button that was built disabled. The hidden btnAliExpress and
    // btnCompressPic are built disabled.
    for (const auto &t : tips)
        if (QPushButton *b = button(QString::fromLatin1(t.name)))
            b->setToolTip(FixCharSet(comingLater(b->isEnabled(), QString::fromUtf8(t.tip))));
    // Menu entries of features still to come say so too.
    static const struct {
        const char *name;
        const char *tip;
    } entries[] = {
        {"mniMergeShop", "把几个店铺的宝贝合并到一个店铺"},
        {"mniExportLinks", "把勾选宝贝的链接导出成文本文件"},
        {"mniExportItemLinks", "把勾选宝贝的链接导出成文本文件"},
        {"mniExportTitles", "把勾选宝贝的标题导出成文本文件"},
        {"mniExportSellers", "把勾选宝贝的卖家名称导出成文本文件"},
    };
    // Only these five menu entries get tips; the other actions keep none. An entry made invisible
    // still exists and would still be found here by its name.
    for (const auto &e : entries)
        if (QAction *a = action(QString::fromLatin1(e.name)))
            a->setToolTip(FixCharSet(comingLater(a->isEnabled(), QString::fromUtf8(e.tip))));
    // QMenu does not show an action's tool tip unless toolTipsVisible is set. findChildren reaches
    // every menu parented to the window, so this covers pmShop, pmItem, pmBatchEdit and
    // pmExportOther, provided buildMenus ran first.
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setToolTipsVisible(true);
}

// The object name is how button() and the tool-tip table find the button later, so each name must
// be unique across the window. The button is added to the parent's layout only if one exists:
// m_pnlTop gets no layout in buildTopBar, so its buttons are positioned by LayoutDownloadButtons
// instead.
QPushButton *TFmMain::addButton(QWidget *parent, const QString &name, const QString &caption, bool enabled)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setEnabled(enabled);
    if (parent->layout())
        parent->layout()->addWidget(b);
    return b;
}

// Entries appear in the menu in call order, so the order of the addAction calls in buildMenus is
// the order the user sees. The object name lets action() find the entry later.
QAction *TFmMain::addAction(QMenu *menu, const QString &name, const QString &caption, bool enabled)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setEnabled(enabled);
    return a;
}

// Buttons are stacked top to bottom in call order. btnBatchEdit and btnExportOther get no click
// handler here, because buildMenus attaches their drop-down menus. That step looks them up with
// button() and dereferences the result, so buildMenus must run after this method.
void TFmMain::buildRightPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRight"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    // A fixed 130-pixel width keeps the column from growing with the longest caption; captions
    // wider than that are clipped rather than widening the panel.
    panel->setFixedWidth(130);
    connect(addButton(panel, QStringLiteral("btnEditTitle"), QStringLiteral("编辑标题"), true), &QPushButton::clicked,
            this, &TFmMain::openTitleEditor);
    connect(addButton(panel, QStringLiteral("btnSelectAll"), QStringLiteral("全选"), true), &QPushButton::clicked,
            this, &TFmMain::checkAll);
    connect(addButton(panel, QStringLiteral("btnSelectNull"), QStringLiteral("全不选"), true), &QPushButton::clicked,
            this, &TFmMain::checkNone);
    connect(addButton(panel, QStringLiteral("btnSelectInvert"), QStringLiteral("反选"), true), &QPushButton::clicked,
            this, &TFmMain::invertChecks);
    connect(addButton(panel, QStringLiteral("btnCheckSelected"), QStringLiteral("勾上所选"), true),
            &QPushButton::clicked, this, &TFmMain::checkSelected);
    connect(addButton(panel, QStringLiteral("btnSmartPrice"), QStringLiteral("智能改价"), true), &QPushButton::clicked,
            this, &TFmMain::openPriceEditor);
    connect(addButton(panel, QStringLiteral("btnViewDetail"), QStringLiteral("查看详细内容"), true),
            &QPushButton::clicked, this, &TFmMain::openItemDescription);
    // Argument 0 selects descriptions; the selling-point editor (1) is reachable only through the
    // batch-edit drop-down.
    connect(addButton(panel, QStringLiteral("btnEditDesc"), QStringLiteral("智能编辑宝贝描述"), true),
            &QPushButton::clicked, this, [this] { openDescEditor(0); });
    connect(addButton(panel, QStringLiteral("btnViewItemPage"), QStringLiteral("查看宝贝网页"), true),
            &QPushButton::clicked, this, &TFmMain::openItemPage);
    connect(addButton(panel, QStringLiteral("btnDelChecked"), QStringLiteral("删除勾选的宝贝"), true),
            &QPushButton::clicked, this, &TFmMain::deleteCheckedItems);
    connect(addButton(panel, QStringLiteral("btnTranslate"), QStringLiteral("自动翻译"), true), &QPushButton::clicked,
            this, &TFmMain::openTranslate);
    connect(addButton(panel, QStringLiteral("btnMatchCategory"), QStringLiteral("匹配宝贝类目"), true),
            &QPushButton::clicked, this, &TFmMain::openCategoryMatching);
    connect(addButton(panel, QStringLiteral("btnCheckNewItems"), QStringLiteral("新上/下架检测"), true),
            &QPushButton::clicked, this, &TFmMain::openItemCompare);
    connect(addButton(panel, QStringLiteral("btnBatchSettings"), QStringLiteral("批量设置"), true),
            &QPushButton::clicked, this, &TFmMain::openBatchSettings);
    connect(addButton(panel, QStringLiteral("btnFission"), QStringLiteral("裂变宝贝"), true), &QPushButton::clicked,
            this, &TFmMain::openFission);
    // Clicking this button pops up the menu that buildMenus attaches with setMenu; no clicked
    // handler is needed.
    addButton(panel, QStringLiteral("btnBatchEdit"), QStringLiteral("批量编辑"), true);
    addButton(panel, QStringLiteral("btnExportOther"), QStringLiteral("导出其它"), true);
    // Hidden for good: the upload has no action, the compression is part of
    // picture moving, and the two exports are reached through "导出其它".
    addButton(panel, QStringLiteral("btnAliExpress"), QStringLiteral("上传至速卖通"), false)->hide();
    addButton(panel, QStringLiteral("btnCompressPic"), QStringLiteral("图片压缩"), false)->hide();
    connect(addButton(panel, QStringLiteral("btnExportLinks"), QStringLiteral("导出宝贝链接"), true),
            &QPushButton::clicked, this, [this] { exportTextOfEntries(TextExport::Links); });
    connect(addButton(panel, QStringLiteral("btnExportSellers"), QStringLiteral("导出卖家名称"), true),
            &QPushButton::clicked, this, [this] { exportTextOfEntries(TextExport::Sellers); });
    // These two are connected before being hidden, so showing them later needs no extra wiring;
    // their commands stay reachable through the "导出其它" drop-down.
    button(QStringLiteral("btnExportLinks"))->hide();
    button(QStringLiteral("btnExportSellers"))->hide();
    // The trailing stretch takes up the spare height, keeping the buttons packed at the top of the
    // panel.
    l->addStretch(1);
}

// The buttons are laid out left to right in call order, and the stretch keeps them at the left
// edge. The numbered captions give the order of the package workflow: properties, pictures, then
// export.
void TFmMain::buildBottomPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlBottom"));
    auto *l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    connect(addButton(panel, QStringLiteral("btnDelete"), QStringLiteral("删除"), true), &QPushButton::clicked, this,
            &TFmMain::deleteShop);
    connect(addButton(panel, QStringLiteral("btnView"), QStringLiteral("查看"), true), &QPushButton::clicked, this,
            &TFmMain::openShop);
    // Refresh reloads the tree and clears the item list, so the shown shop becomes none until the
    // user selects one again.
    connect(addButton(panel, QStringLiteral("btnRefresh"), QStringLiteral("刷新"), true), &QPushButton::clicked, this,
            &TFmMain::LoadData);
    connect(addButton(panel, QStringLiteral("btnMerge"), QStringLiteral("合并"), true), &QPushButton::clicked, this,
            &TFmMain::openShopMerger);
    connect(addButton(panel, QStringLiteral("btnDownProp"), QStringLiteral("2、下载宝贝属性"), true),
            &QPushButton::clicked, this, [this] { openPropertyDownload(); });
    connect(addButton(panel, QStringLiteral("btnMovePic"), QStringLiteral("3、图片搬家"), true), &QPushButton::clicked,
            this, &TFmMain::openPictureMoving);
    connect(addButton(panel, QStringLiteral("btnExportCSV"), QStringLiteral("4、导出CSV数据包"), true),
            &QPushButton::clicked, this, &TFmMain::exportPackage);
    QPushButton *isbn = addButton(panel, QStringLiteral("btnExportISBN"), QStringLiteral("导ISBN"), true);
    isbn->hide();   // shown with isbn.txt
    connect(isbn, &QPushButton::clicked, this, &TFmMain::exportIsbnList);
    QPushButton *aliProps = addButton(panel, QStringLiteral("btnDownAliProp"), QStringLiteral("下载阿里巴巴属性"), true);
    aliProps->hide();   // shown with ali.txt
    connect(aliProps, &QPushButton::clicked, this, [this] { openPropertyDownload(true); });
    // This button opens no dialog; it only shows the message. The lambda captures nothing, because
    // showMessage needs no window state.
    connect(addButton(panel, QStringLiteral("btnExportCustomCSV"), QStringLiteral("导出定制格式的CSV"), true),
            &QPushButton::clicked, this, [] { showMessage(FixCharSet(QStringLiteral("此功能请向软件商联系并定制！"))); });
    l->addStretch(1);
}

// Needs m_tvShop and m_lvItem from buildCentre and the right-panel buttons from buildRightPanel.
// customContextMenuRequested is emitted only when a view's context-menu policy is
// Qt::CustomContextMenu.
void TFmMain::buildMenus()
{
    m_pmShop = new QMenu(this);
    m_pmShop->setObjectName(QStringLiteral("pmShop"));
    connect(addAction(m_pmShop, QStringLiteral("mniRefresh"), QStringLiteral("刷新"), true), &QAction::triggered,
            this, &TFmMain::LoadData);
    connect(addAction(m_pmShop, QStringLiteral("mniRenameShop"), QStringLiteral("修改店铺标识"), true),
            &QAction::triggered, this, &TFmMain::renameShop);
    connect(addAction(m_pmShop, QStringLiteral("mniMergeShop"), QStringLiteral("合并店铺"), true),
            &QAction::triggered, this, &TFmMain::openShopMerger);
    connect(addAction(m_pmShop, QStringLiteral("mniDeleteShop"), QStringLiteral("删除店铺"), true),
            &QAction::triggered, this, &TFmMain::deleteShop);
    connect(addAction(m_pmShop, QStringLiteral("mniViewShop"), QStringLiteral("查看所选店铺"), true),
            &QAction::triggered, this, &TFmMain::openShop);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped through
    // the viewport rather than the view itself; otherwise the menu would be offset by the header
    // and frame.
    connect(m_tvShop, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_pmShop->popup(m_tvShop->viewport()->mapToGlobal(pos)); });

    m_pmItem = new QMenu(this);
    m_pmItem->setObjectName(QStringLiteral("pmItem"));
    connect(addAction(m_pmItem, QStringLiteral("mniCheck"), QStringLiteral("勾选"), true), &QAction::triggered, this,
            &TFmMain::checkSelected);
    connect(addAction(m_pmItem, QStringLiteral("mniUncheck"), QStringLiteral("取消勾选"), true), &QAction::triggered,
            this, &TFmMain::uncheckSelected);
    connect(addAction(m_pmItem, QStringLiteral("mniSelectAll"), QStringLiteral("全选"), true), &QAction::triggered,
            this, &TFmMain::checkAll);
    connect(addAction(m_pmItem, QStringLiteral("mniSelectInvert"), QStringLiteral("反选"), true), &QAction::triggered,
            this, &TFmMain::invertChecks);
    connect(addAction(m_pmItem, QStringLiteral("mniSelectNull"), QStringLiteral("全不选"), true), &QAction::triggered,
            this, &TFmMain::checkNone);
    // The separator splits the check-mark commands above it from the import and the single-entry
    // edits below it.
    m_pmItem->addSeparator();
    connect(addAction(m_pmItem, QStringLiteral("mniImportCSV"), QStringLiteral("从CSV文件导入"), true),
            &QAction::triggered, this, &TFmMain::importCsv);
    connect(addAction(m_pmItem, QStringLiteral("mniChangePrice"), QStringLiteral("修改宝贝价格(单个)"), true),
            &QAction::triggered, this, &TFmMain::changePrice);
    connect(addAction(m_pmItem, QStringLiteral("mniChangeCode"), QStringLiteral("修改商家编码(单个)"), true),
            &QAction::triggered, this, &TFmMain::changeMerchantCode);
    connect(addAction(m_pmItem, QStringLiteral("mniCopyURL"), QStringLiteral("复制原宝贝链接(单个)"), true),
            &QAction::triggered, this, &TFmMain::copyItemUrl);
    connect(addAction(m_pmItem, QStringLiteral("mniExportLinks"), QStringLiteral("批量导出宝贝链接"), true),
            &QAction::triggered, this, [this] { exportTextOfEntries(TextExport::Links); });
    // Customer-specific entries: present for their names, never shown.
    addAction(m_pmItem, QStringLiteral("mniBatchTitle"), QStringLiteral("批量修改宝贝标题"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniBatchDesc"), QStringLiteral("批量修改宝贝描述"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniUploadRuten"), QStringLiteral("上传至露天"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniUploadYahoo"), QStringLiteral("上传至雅虎超级商城"), false)->setVisible(false);
    connect(m_lvItem, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_pmItem->popup(m_lvItem->viewport()->mapToGlobal(pos)); });

    // The drop-down menus of two right-panel buttons.
    auto *pmBatch = new QMenu(this);
    // Parented to the window so that setToolTips' findChildren reaches this menu, and so it is
    // deleted with the window.
    pmBatch->setObjectName(QStringLiteral("pmBatchEdit"));
    connect(addAction(pmBatch, QStringLiteral("mniEditTitle"), QStringLiteral("宝贝标题"), true), &QAction::triggered,
            this, &TFmMain::openTitleEditor);
    connect(addAction(pmBatch, QStringLiteral("mniEditDesc"), QStringLiteral("宝贝描述"), true), &QAction::triggered,
            this, [this] { openDescEditor(0); });
    connect(addAction(pmBatch, QStringLiteral("mniEditSelling"), QStringLiteral("宝贝卖点"), true), &QAction::triggered,
            this, [this] { openDescEditor(1); });
    connect(addAction(pmBatch, QStringLiteral("mniEditQuantity"), QStringLiteral("宝贝数量"), true), &QAction::triggered,
            this, &TFmMain::openQuantityEditor);
    connect(addAction(pmBatch, QStringLiteral("mniEditPrice"), QStringLiteral("价格"), true), &QAction::triggered, this,
            &TFmMain::openPriceEditor);
    connect(addAction(pmBatch, QStringLiteral("mniEditOther"), QStringLiteral("其它"), true), &QAction::triggered,
            this, &TFmMain::openBatchSettings);
    // With a menu set, pressing btnBatchEdit opens this list instead of emitting a click.
    button(QStringLiteral("btnBatchEdit"))->setMenu(pmBatch);
    auto *pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExportOther"));
    connect(addAction(pmExport, QStringLiteral("mniExportItemLinks"), QStringLiteral("导出宝贝链接"), true),
            &QAction::triggered, this, [this] { exportTextOfEntries(TextExport::Links); });
    connect(addAction(pmExport, QStringLiteral("mniExportTitles"), QStringLiteral("导出宝贝标题"), true),
            &QAction::triggered, this, [this] { exportTextOfEntries(TextExport::Titles); });
    connect(addAction(pmExport, QStringLiteral("mniExportSellers"), QStringLiteral("导出卖家名称"), true),
            &QAction::triggered, this, [this] { exportTextOfEntries(TextExport::Sellers); });
    // The three entries of this menu cover the hidden btnExportLinks and btnExportSellers, and add
    // the title export.
    button(QStringLiteral("btnExportOther"))->setMenu(pmExport);
}

} // namespace Window
