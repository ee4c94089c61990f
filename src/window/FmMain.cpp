#include "window/FmMain.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Language.h"
#include "app/Prompt.h"
#include "app/Schema.h"
#include "app/ServiceUrls.h"
#include "app/ShopTreeModel.h"
#include "app/Startup.h"
#include "window/DeletionNotice.h"
#include "app/ui/SafeOpener.h"
#include "window/ShopIcons.h"
#include "download/DownItemOptions.h"
#include "download/registry/Marketplaces.h"
#include "download/registry/ui/DownloadDialogs.h"
#include "edit/ui/TFmBatchEdit.h"
#include "edit/ui/TFmDescEditor.h"
#include "edit/ui/TFmEditDesc.h"
#include "edit/ui/TFmEditItemTitle.h"
#include "edit/ui/TFmPrice.h"
#include "export/ClassicPackage.h"
#include "export/ExportPaths.h"
#include "export/ImportJob.h"
#include "export/TExportThr.h"
#include "export/ui/TFmExportCSV.h"
#include "export/ui/TFmJobProgress.h"
#include "pictures/ui/TFmMovePic.h"
#include "props/ui/TFmDownloadProp_2013.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace Window {

using namespace App;

namespace {

const QString kForm = QStringLiteral("FmMain");
constexpr int kTopButtonHeight = 34;
constexpr int kStatusPanelWidth = 350;

// The engine's words ("disk I/O error", "file is not a database") mean
// nothing to a seller: the fault of the file, said in ours, with the engine's
// text kept in brackets for support.
QString databaseErrorText(const QString &error)
{
    if (error == QStringView(kDatabaseLockedText))
        return QString::fromUtf16(kDatabaseLockedText)
               + QStringLiteral("。请关闭正在使用数据库的其它程序(karvelo-cli、数据库工具)，然后再试。");
    const QString path = Database::programFile();
    DatabaseFault fault = databaseFault(path, error);
    if (fault == DatabaseFault::Other || fault == DatabaseFault::None) {
        // The text alone did not tell; the file may (tables gone, no database at all).
        const DatabaseFault ofFile = databaseFault(path);
        if (ofFile != DatabaseFault::None)
            fault = ofFile;
        else if (fault == DatabaseFault::None)
            fault = DatabaseFault::Other;
    }
    // That message names the missing tables in place of the engine's text.
    if (fault == DatabaseFault::NoItemTables)
        return databaseFaultMessage(fault, path, Schema::missingItemTables(path).join(QStringLiteral("、")));
    return databaseFaultMessage(fault, path, error);
}

// A greyed-out command says why, and what it will do once it is there.
QString comingLater(bool enabled, const QString &whatItDoes)
{
    return enabled ? whatItDoes : QStringLiteral("该功能尚未提供。将来可以") + whatItDoes;
}

QString shownText(QString text)
{
    return FixCharSet(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace

TFmMain::TFmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_shops(new ShopTreeModel(this))
    , m_items(new ItemListModel(this))
{
    setObjectName(kForm);
    resize(1280, 800);
    m_shops->setIcons(shopIcons());

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(4);
    buildTopBar();
    v->addWidget(m_pnlTop);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(4);
    buildCentre();
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splMain"));
    splitter->addWidget(m_tvShop);
    auto *centre = new QWidget(splitter);
    auto *cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(2);
    cv->addWidget(m_lvItem, 1);
    cv->addWidget(m_pnlInfo);
    splitter->addWidget(centre);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});
    middle->addWidget(splitter, 1);
    buildRightPanel();
    // On a low screen the batch buttons scroll rather than push the window taller.
    auto *rightScroll = new QScrollArea(central);
    rightScroll->setObjectName(QStringLiteral("sbRight"));
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->setWidgetResizable(true);
    QWidget *right = findChild<QWidget *>(QStringLiteral("pnlRight"));
    rightScroll->setWidget(right);
    rightScroll->setFixedWidth(right->width() + rightScroll->verticalScrollBar()->sizeHint().width());
    rightScroll->setMinimumHeight(80);
    middle->addWidget(rightScroll);
    v->addLayout(middle, 1);
    buildBottomPanel();
    v->addWidget(findChild<QWidget *>(QStringLiteral("pnlBottom")));
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_status = new QLabel(statusBar());
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(kStatusPanelWidth);
    statusBar()->addWidget(m_status, 1);

    buildMenus();

    m_tmrRun = new QTimer(this);
    m_tmrRun->setObjectName(QStringLiteral("tmrRun"));
    m_tmrRun->setSingleShot(true);
    m_tmrRun->setInterval(1000);
    connect(m_tmrRun, &QTimer::timeout, this, &TFmMain::tmrRunTimer);

    setWindowTitle(defaultFormCaption());
    LayoutDownloadButtons();
    setToolTips();
    restoreWindowState();
}

void TFmMain::setToolTips()
{
    // The first-run notice promises a short explanation on every button.
    static const struct {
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
        {"btnUpdate", "检查并下载本软件的新版本"},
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
    for (const auto &e : entries)
        if (QAction *a = action(QString::fromLatin1(e.name)))
            a->setToolTip(FixCharSet(comingLater(a->isEnabled(), QString::fromUtf8(e.tip))));
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setToolTipsVisible(true);
}

// Kept in qzConfig.ini beside the dialogs' settings, as text the window wrote.
static const QString kWindowSection = QStringLiteral("MainWindow");

void TFmMain::restoreWindowState()
{
    const Config config;
    const QByteArray geometry = QByteArray::fromBase64(config.text(kWindowSection, QStringLiteral("Geometry")).toLatin1());
    const QByteArray splitter = QByteArray::fromBase64(config.text(kWindowSection, QStringLiteral("Splitter")).toLatin1());
    if (auto *s = findChild<QSplitter *>(QStringLiteral("splMain")); s && !splitter.isEmpty())
        s->restoreState(splitter);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (!geometry.isEmpty() && restoreGeometry(geometry) && available.intersects(frameGeometry()))
        return;
    // First start (or a place no screen shows any more): as large as wanted,
    // never larger than the screen's free area, title bar included.
    const QSize wanted(1280, 800);
    const int frame = 40;
    const QSize size(std::min(wanted.width(), available.width()), std::min(wanted.height(), available.height() - frame));
    resize(size);
    move(available.center() - QPoint(size.width() / 2, (size.height() + frame) / 2 - frame / 2));
}

void TFmMain::saveWindowState() const
{
    Config config;
    config.setText(kWindowSection, QStringLiteral("Geometry"), QString::fromLatin1(saveGeometry().toBase64()));
    if (const auto *s = findChild<QSplitter *>(QStringLiteral("splMain")))
        config.setText(kWindowSection, QStringLiteral("Splitter"), QString::fromLatin1(s->saveState().toBase64()));
    config.save();
}

void TFmMain::closeEvent(QCloseEvent *event)
{
    // A window that failed to start keeps what the user had before.
    if (!m_closing && isVisible())
        saveWindowState();
    QMainWindow::closeEvent(event);
}

TFmMain::~TFmMain() = default;

QPushButton *TFmMain::addButton(QWidget *parent, const QString &name, const QString &caption, bool enabled)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setEnabled(enabled);
    if (parent->layout())
        parent->layout()->addWidget(b);
    return b;
}

QAction *TFmMain::addAction(QMenu *menu, const QString &name, const QString &caption, bool enabled)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setEnabled(enabled);
    return a;
}

void TFmMain::buildTopBar()
{
    m_pnlTop = new QWidget(this);
    m_pnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_pnlTop->setFixedHeight(kTopButtonHeight + 6);
    // Object names in the order LayoutDownloadButtons places them; the
    // captions come from the start-up list so the two never disagree.
    static const char *const names[] = {"btnTaobao", "btnAli",  "btnPaiPai", "btnJD",    "btnOther",
                                        "btnImportCSV", "btnHelp", "btnUpdate", "btnAbout", "btnExit"};
    const QStringList captions = downloadButtonCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton *b = addButton(m_pnlTop, QString::fromLatin1(names[i]), captions.at(i), false);
        m_topButtons << b;
    }
    button(QStringLiteral("btnPaiPai"))->hide();
    // A platform button works once its marketplace is registered.
    for (const Download::Marketplace *market : Download::marketplaces()) {
        QPushButton *b = button(market->buttonName());
        if (!b)
            continue;
        b->setEnabled(true);
        connect(b, &QPushButton::clicked, this, [this, market] { openDownload(*market); });
    }
    // JD has its tab in the marketplace dialog before its parser exists; the
    // dialog itself says the download is not available yet.
    if (QPushButton *jd = button(QStringLiteral("btnJD")); jd && !jd->isEnabled()) {
        jd->setEnabled(true);
        connect(jd, &QPushButton::clicked, this, [this] {
            if (Download::runDownItemDialog(Download::ShopTypeJD, this))
                reloadAfterDialog();
        });
    }
    QPushButton *import = button(QStringLiteral("btnImportCSV"));
    import->setEnabled(true);
    connect(import, &QPushButton::clicked, this, &TFmMain::importCsv);
    QPushButton *exit = button(QStringLiteral("btnExit"));
    exit->setEnabled(true);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void TFmMain::buildCentre()
{
    m_tvShop = new QTreeView(this);
    m_tvShop->setObjectName(QStringLiteral("tvShop"));
    m_tvShop->setModel(m_shops);
    m_tvShop->setHeaderHidden(true);
    m_tvShop->setRootIsDecorated(false);
    m_tvShop->setUniformRowHeights(true);
    m_tvShop->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tvShop->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tvShop->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tvShop->setMinimumWidth(160);
    connect(m_tvShop, &QTreeView::clicked, this, [this] { ShowShop(false); });
    connect(m_tvShop, &QTreeView::activated, this, [this] { ShowShop(false); });
    connect(m_tvShop, &QTreeView::doubleClicked, this, &TFmMain::renameShop);

    m_lvItem = new QTableView(this);
    m_lvItem->setObjectName(QStringLiteral("lvItem"));
    m_lvItem->setModel(m_items);
    m_lvItem->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvItem->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvItem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvItem->setShowGrid(true);
    m_lvItem->setWordWrap(false);
    m_lvItem->setContextMenuPolicy(Qt::CustomContextMenu);
    m_lvItem->verticalHeader()->hide();
    m_lvItem->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_lvItem->verticalHeader()->setDefaultSectionSize(m_lvItem->fontMetrics().height() + 6);
    QHeaderView *h = m_lvItem->horizontalHeader();
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setSectionResizeMode(ItemListModel::ColTitle, QHeaderView::Stretch);
    h->resizeSection(ItemListModel::ColPrice, 80);
    h->resizeSection(ItemListModel::ColQuantity, 60);
    h->resizeSection(ItemListModel::ColProperties, 50);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSortIndicatorShown(true);
    h->setSortIndicator(-1, Qt::AscendingOrder);
    connect(h, &QHeaderView::sectionClicked, this, [this, h](int column) {
        h->setSortIndicator(column, m_items->sortByHeaderClick(column));
    });
    m_lvItem->viewport()->installEventFilter(this);
    connect(m_lvItem, &QTableView::doubleClicked, this, &TFmMain::itemDoubleClicked);

    m_pnlInfo = new QWidget(this);
    m_pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto *l = new QVBoxLayout(m_pnlInfo);
    l->setContentsMargins(4, 2, 4, 2);
    m_lblInfo = new QLabel(m_pnlInfo);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setWordWrap(true);
    QPalette pal = m_lblInfo->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    m_lblInfo->setPalette(pal);
    l->addWidget(m_lblInfo);
    m_pnlInfo->hide();
}

void TFmMain::buildRightPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRight"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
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
    connect(addButton(panel, QStringLiteral("btnEditDesc"), QStringLiteral("智能编辑宝贝描述"), true),
            &QPushButton::clicked, this, [this] { openDescEditor(0); });
    connect(addButton(panel, QStringLiteral("btnViewItemPage"), QStringLiteral("查看宝贝网页"), true),
            &QPushButton::clicked, this, &TFmMain::openItemPage);
    connect(addButton(panel, QStringLiteral("btnDelChecked"), QStringLiteral("删除勾选的宝贝"), true),
            &QPushButton::clicked, this, &TFmMain::deleteCheckedItems);
    addButton(panel, QStringLiteral("btnTranslate"), QStringLiteral("自动翻译"), false);
    addButton(panel, QStringLiteral("btnMatchCategory"), QStringLiteral("匹配宝贝类目"), false);
    addButton(panel, QStringLiteral("btnCheckNewItems"), QStringLiteral("新上/下架检测"), false);
    connect(addButton(panel, QStringLiteral("btnBatchSettings"), QStringLiteral("批量设置"), true),
            &QPushButton::clicked, this, &TFmMain::openBatchSettings);
    addButton(panel, QStringLiteral("btnFission"), QStringLiteral("裂变宝贝"), false);
    addButton(panel, QStringLiteral("btnBatchEdit"), QStringLiteral("批量编辑"), true);
    addButton(panel, QStringLiteral("btnExportOther"), QStringLiteral("导出其它"), false);
    addButton(panel, QStringLiteral("btnAliExpress"), QStringLiteral("上传至速卖通"), false)->hide();
    addButton(panel, QStringLiteral("btnCompressPic"), QStringLiteral("图片压缩"), false)->hide();
    addButton(panel, QStringLiteral("btnExportLinks"), QStringLiteral("导出宝贝链接"), false)->hide();
    addButton(panel, QStringLiteral("btnExportSellers"), QStringLiteral("导出卖家名称"), false)->hide();
    l->addStretch(1);
}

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
    connect(addButton(panel, QStringLiteral("btnRefresh"), QStringLiteral("刷新"), true), &QPushButton::clicked, this,
            &TFmMain::LoadData);
    addButton(panel, QStringLiteral("btnMerge"), QStringLiteral("合并"), false);
    connect(addButton(panel, QStringLiteral("btnDownProp"), QStringLiteral("2、下载宝贝属性"), true),
            &QPushButton::clicked, this, &TFmMain::openPropertyDownload);
    connect(addButton(panel, QStringLiteral("btnMovePic"), QStringLiteral("3、图片搬家"), true), &QPushButton::clicked,
            this, &TFmMain::openPictureMoving);
    connect(addButton(panel, QStringLiteral("btnExportCSV"), QStringLiteral("4、导出CSV数据包"), true),
            &QPushButton::clicked, this, &TFmMain::exportPackage);
    addButton(panel, QStringLiteral("btnExportISBN"), QStringLiteral("导ISBN"), false)->hide();
    addButton(panel, QStringLiteral("btnDownAliProp"), QStringLiteral("下载阿里巴巴属性"), false)->hide();
    connect(addButton(panel, QStringLiteral("btnExportCustomCSV"), QStringLiteral("导出定制格式的CSV"), true),
            &QPushButton::clicked, this, [] { showMessage(FixCharSet(QStringLiteral("此功能请向软件商联系并定制！"))); });
    l->addStretch(1);
}

void TFmMain::openDownload(const Download::Marketplace &market)
{
    if (Download::runDownloadDialog(market, this))
        reloadAfterDialog();
}

// The publish-page property download is not part of this program yet.
static void tellPublishPageMissing()
{
    showMessage(FixCharSet(QStringLiteral("本版本暂不支持从发布页下载属性，请使用“下载淘宝宝贝属性”的“1.直接下载”或“2.登录下载”。"
                                          "（程序目录下有 2013.txt 时请先删除它）")));
}

void TFmMain::openPropertyDownload()
{
    if (!requireItems() || !CurShop())
        return;
    // This window has no Alibaba package choice: the package is always Taobao's.
    switch (Props::choosePropDialog(false, hasSwitchFile(QStringLiteral("2013.txt")), CurShop()->ShopType2)) {
    case Props::PropDialogChoice::PublishPage:
        tellPublishPageMissing();
        return;
    case Props::PropDialogChoice::PublishPageThenPropertySet:   // as if the user took its "ignore" way
    case Props::PropDialogChoice::PropertySet:
        break;
    }
    QList<Props::LoopEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->isChecked(row), m_items->item(row).Cid});
    Props::TFmDownloadProp_2013 dlg(*CurShop(), entries, this);
    dlg.exec();
    if (dlg.wantsPublishPage())
        tellPublishPageMissing();
    if (dlg.hasStarted())
        reshowCurrentShop();
}

void TFmMain::openPictureMoving()
{
    if (!requireItems() || !CurShop())
        return;
    QList<Pictures::MoveEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->item(row).id, m_items->isChecked(row)});
    Pictures::TFmMovePic dlg(CurShop()->ShopID, entries, this);
    dlg.exec();
    if (dlg.hasStarted())
        reshowCurrentShop();
}

void TFmMain::exportPackage()
{
    if (!requireCheckedItems())
        return;
    const TShop *shop = CurShop();
    if (!shop) {
        Export::TFmExportCSV::warnIfFieldFilesMissing();
        showMessage(FixCharSet(QStringLiteral("请先选择要导出的宝贝!")));
        return;
    }
    int csvType = 0;
    if (Export::TFmExportCSV::exportItems(this, *shop, checkedItemIds(), &csvType) == Export::TFmExportCSV::OldMethod)
        exportClassic(csvType);
}

void TFmMain::exportClassic(int csvType, const QString &fileName)
{
    const TShop *shop = CurShop();
    if (!shop)
        return;
    const TShop target = *shop;
    const bool imported = target.ShopType2 == PlatformCsv;
    if (imported && csvType == 0
        && !prompt().question(FixCharSet(QStringLiteral("您的源数据为导入的CSV文件，本次导出将自动覆盖原CSV文件,以对应原CSV文件的图片文件夹.\r\n继续导出CSV文件吗？")),
                              QStringLiteral("请先看提示")))
        return;
    QString file = fileName;
    if (file.isEmpty() && !(imported && csvType == 0)) {
        const QString filter = csvType == 0 ? QStringLiteral("淘宝CSV文件(*.csv)")
                               : csvType == 1 ? QStringLiteral("拍拍CSV文件(*.csv)")
                                              : QStringLiteral("阿里巴巴CSV文件(*.csv)");
        file = QFileDialog::getSaveFileName(this, QString(), Export::classicDefaultName(csvType), filter);
        if (file.isEmpty())
            return;
    }
    QList<Export::TExportThr::ListEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->item(row).id, m_items->isChecked(row)});
    Export::TExportThr job;
    job.setCSVType(csvType);
    job.setSellPro(true);
    job.setShop(target);
    job.setEntries(entries);
    job.setFileName(file);
    job.setLoginId(Export::alibabaLoginId());
    Export::TFmJobProgress::run(job, QStringLiteral("正在导出CSV文件,请稍候..."), entries.size(), this);
    const QString summary = FixCharSet(job.summaryText());
    if (job.outcome() == Export::TExportThr::Outcome::Failed) {
        showError(summary);
        return;
    }
    Config config;
    Export::rememberPackageFolder(config.ini(), job.targetFile());
    config.save();
    showMessage(summary);
}

void TFmMain::importCsv()
{
    showMessage(FixCharSet(Export::importNotice()));
    // Where the seller's last package went: the usual place to take one from.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("导入CSV"),
                                                      Export::lastPackageFolder(Config().ini()),
                                                      QStringLiteral("淘宝CSV文件(*.csv);;所有文件(*)"));
    if (!file.isEmpty())
        importPackage(file);
}

void TFmMain::importPackage(const QString &fileName)
{
    Export::ImportJob job;
    job.setFile(fileName);
    Export::TFmJobProgress::run(job, QStringLiteral("正在导入CSV文件,请稍候..."), 0, this);
    const QString summary = FixCharSet(job.summaryText());
    if (job.outcome() == Export::ImportJob::Outcome::Imported)
        showMessage(summary);
    else
        showError(summary);
    LoadData();
}

void TFmMain::buildMenus()
{
    m_pmShop = new QMenu(this);
    m_pmShop->setObjectName(QStringLiteral("pmShop"));
    connect(addAction(m_pmShop, QStringLiteral("mniRefresh"), QStringLiteral("刷新"), true), &QAction::triggered,
            this, &TFmMain::LoadData);
    connect(addAction(m_pmShop, QStringLiteral("mniRenameShop"), QStringLiteral("修改店铺标识"), true),
            &QAction::triggered, this, &TFmMain::renameShop);
    addAction(m_pmShop, QStringLiteral("mniMergeShop"), QStringLiteral("合并店铺"), false);
    connect(addAction(m_pmShop, QStringLiteral("mniDeleteShop"), QStringLiteral("删除店铺"), true),
            &QAction::triggered, this, &TFmMain::deleteShop);
    connect(addAction(m_pmShop, QStringLiteral("mniViewShop"), QStringLiteral("查看所选店铺"), true),
            &QAction::triggered, this, &TFmMain::openShop);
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
    m_pmItem->addSeparator();
    connect(addAction(m_pmItem, QStringLiteral("mniImportCSV"), QStringLiteral("从CSV文件导入"), true),
            &QAction::triggered, this, &TFmMain::importCsv);
    connect(addAction(m_pmItem, QStringLiteral("mniChangePrice"), QStringLiteral("修改宝贝价格(单个)"), true),
            &QAction::triggered, this, &TFmMain::changePrice);
    connect(addAction(m_pmItem, QStringLiteral("mniChangeCode"), QStringLiteral("修改商家编码(单个)"), true),
            &QAction::triggered, this, &TFmMain::changeMerchantCode);
    connect(addAction(m_pmItem, QStringLiteral("mniCopyURL"), QStringLiteral("复制原宝贝链接(单个)"), true),
            &QAction::triggered, this, &TFmMain::copyItemUrl);
    addAction(m_pmItem, QStringLiteral("mniExportLinks"), QStringLiteral("批量导出宝贝链接"), false);
    // Customer-specific entries: present for their names, never shown.
    addAction(m_pmItem, QStringLiteral("mniBatchTitle"), QStringLiteral("批量修改宝贝标题"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniBatchDesc"), QStringLiteral("批量修改宝贝描述"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniUploadRuten"), QStringLiteral("上传至露天"), false)->setVisible(false);
    addAction(m_pmItem, QStringLiteral("mniUploadYahoo"), QStringLiteral("上传至雅虎超级商城"), false)->setVisible(false);
    connect(m_lvItem, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_pmItem->popup(m_lvItem->viewport()->mapToGlobal(pos)); });

    // The drop-down menus of two right-panel buttons; their entries arrive
    // with their dialogs.
    auto *pmBatch = new QMenu(this);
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
    button(QStringLiteral("btnBatchEdit"))->setMenu(pmBatch);
    auto *pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExportOther"));
    addAction(pmExport, QStringLiteral("mniExportItemLinks"), QStringLiteral("导出宝贝链接"), false);
    addAction(pmExport, QStringLiteral("mniExportTitles"), QStringLiteral("导出宝贝标题"), false);
    addAction(pmExport, QStringLiteral("mniExportSellers"), QStringLiteral("导出卖家名称"), false);
    button(QStringLiteral("btnExportOther"))->setMenu(pmExport);
}

QPushButton *TFmMain::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

QAction *TFmMain::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

const QList<TShop> &TFmMain::ShopList() const
{
    return m_shops->shops();
}

QString TFmMain::statusText() const
{
    return m_status->text();
}

QString TFmMain::infoText() const
{
    return m_lblInfo->text();
}

bool TFmMain::infoVisible() const
{
    return !m_pnlInfo->isHidden();
}

void TFmMain::requestClose()
{
    // Queued: the remaining start-up steps still run, the window closes once
    // the event loop runs.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TFmMain::FormCreate()
{
    bool keepOpen = true;
    loadServiceUrls();
    if (isRunFromArchive(AppPath())) {
        QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShort));
        showMessage(FixCharSet(archiveMessage()));
        requestClose();
        keepOpen = false;
    }
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShop));
    LoadLanguage();

    const OpenDatabaseResult opened = OpenDatabase();
    m_databaseFileName = opened.fileName;
    if (opened.titleShort)
        QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShort));
    for (const QString &message : opened.messages)
        showError(message);
    if (opened.closeRequested || !opened.ok) {
        requestClose();
        keepOpen = false;
    }
    if (opened.ok) {
        try {
            Schema::UpgradeSchema(db());
        } catch (const Schema::UpgradeError &e) {
            showError(e.message());
            requestClose();
            keepOpen = false;
        } catch (const DbError &e) {
            showError(upgradeFailedMessage(Database::programFile(), e.message()));
            requestClose();
            keepOpen = false;
        }
    }

    m_lblInfo->clear();
    setWindowTitle(FixCharSet(QString::fromUtf8(kMainCaption)));
    QGuiApplication::setApplicationDisplayName(windowTitle());
    LayoutDownloadButtons();
    m_closing = !keepOpen;
    return keepOpen;
}

void TFmMain::LoadLanguage()
{
    App::LoadLanguage(this);
    const Language lang;
    for (int c = 0; c < ItemListModel::ColumnCount; ++c) {
        const QString current = m_items->headerData(c, Qt::Horizontal).toString();
        m_items->setHeaderData(c, Qt::Horizontal,
                               lang.text(kForm, QStringLiteral("lvItem_Column_%1").arg(c), current));
    }
}

void TFmMain::LayoutDownloadButtons()
{
    const SwitchButtons switches = switchButtons();
    button(QStringLiteral("btnExportISBN"))->setVisible(switches.isbn);
    button(QStringLiteral("btnDownAliProp"))->setVisible(switches.aliProperties);

    QList<TopBarButton> bar;
    for (QPushButton *b : std::as_const(m_topButtons))
        bar << TopBarButton{!b->isHidden(), std::max(b->sizeHint().width() + 12, 88)};
    const QList<int> lefts = App::LayoutDownloadButtons(bar, 0);
    for (int i = 0; i < m_topButtons.size(); ++i)
        if (lefts.at(i) >= 0)
            m_topButtons.at(i)->setGeometry(lefts.at(i), 3, bar.at(i).width, kTopButtonHeight);
}

void TFmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFmMain::FormShow()
{
    if (m_closing)
        return;
    m_tmrRun->start();
    try {
        LoadData();
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("加载数据出错：")) + databaseErrorText(e.message()));
    } catch (const std::exception &e) {
        showError(FixCharSet(QStringLiteral("加载数据出错：") + QString::fromUtf8(e.what())));
    }
}

void TFmMain::tmrRunTimer()
{
    m_tmrRun->stop();
    const int shops = m_shops->rowCount();
    if (showFirstRunNotice(shops)) {
        showInfo(firstRunNotice());
        emit helpRequested();
    }
    QPushButton *help = button(QStringLiteral("btnHelp"));
    // Red is an invitation to click: only once there is a page to show.
    if (highlightHelpButton(shops) && help->isEnabled()) {
        QPalette pal = help->palette();
        pal.setColor(QPalette::ButtonText, Qt::red);
        help->setPalette(pal);
    }
}

void TFmMain::showInfo(const QString &text)
{
    m_lblInfo->setText(shownText(text));
    m_pnlInfo->show();
}

void TFmMain::LoadData()
{
    m_items->clear();
    m_curShop.reset();
    QString error;
    try {
        error = m_shops->reload(db());
    } catch (const DbError &e) {
        m_shops->clear();
        error = e.message();
    }
    m_lvItem->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // No shop is shown now: the bar tells what the tree holds.
    int items = 0;
    for (const TShop &s : m_shops->shops())
        items += s.ItemCount;
    m_status->setText(FixCharSet(QStringLiteral("共 %1 个店铺，%2 个宝贝。点击左边的店铺查看它的宝贝。")
                                     .arg(m_shops->rowCount())
                                     .arg(items)));
    if (!error.isEmpty())
        showError(FixCharSet(QStringLiteral("获取数据列表失败:")) + databaseErrorText(error));
}

void TFmMain::showShopStatus(const TShop &shop, int items)
{
    const QString gap = QStringLiteral("    ");
    m_status->setText(FixCharSet(QStringLiteral("当前店铺：") + shop.ShopName + gap + QStringLiteral("掌柜：") + shop.ShopIM
                                 + gap + QStringLiteral("宝贝数：") + QString::number(items) + gap
                                 + QStringLiteral("店铺类型：") + shopClassName(shop.ShopClass) + gap
                                 + QStringLiteral("下载时间：") + ShopTreeModel::downloadTimeText(shop.DownloadTime)));
}

void TFmMain::ShowShop(bool force)
{
    const QModelIndexList selected = m_tvShop->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const TShop shop = m_shops->shop(selected.first().row());
    if (!force && m_curShop && m_curShop->id == shop.id)
        return;

    m_pnlInfo->hide();
    m_curShop = shop;
    ItemListModel::LoadResult r;
    try {
        r = m_items->loadShop(db(), shop.ShopID);
    } catch (const DbError &) {
        // Listing fails quietly; whatever was read stays.
        return;
    }
    m_lvItem->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    showShopStatus(shop, r.rows);
    if (r.propertiesMissing())
        showInfo(QStringLiteral("您还没有下载属性哦!\r\n请点击\"下载宝贝属性\"按钮来下载宝贝属性， 否则导出来的宝贝没有属性！"));
}

QList<qint64> TFmMain::checkedItemIds() const
{
    return m_items->checkedItemIds();
}

QList<TItem> TFmMain::checkedItems() const
{
    return m_items->checkedItems();
}

bool TFmMain::requireCheckedItems()
{
    const QString message = m_items->checkedGuardMessage();
    if (message.isEmpty())
        return true;
    showMessage(FixCharSet(message));
    return false;
}

bool TFmMain::requireItems()
{
    if (m_items->rowCount() > 0)
        return true;
    showMessage(FixCharSet(QStringLiteral("当间没有宝贝,请先选择您下载了宝贝的店.")));
    return false;
}

int TFmMain::selectedItemRow() const
{
    int row = -1;
    for (const QModelIndex &i : m_lvItem->selectionModel()->selectedRows())
        if (row < 0 || i.row() < row)
            row = i.row();
    return row;
}

int TFmMain::selectedShopRow() const
{
    const QItemSelectionModel *sel = m_tvShop->selectionModel();
    const QModelIndex current = m_tvShop->currentIndex();
    if (current.isValid() && sel->isSelected(current))
        return current.row();
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFmMain::checkAll()
{
    m_items->checkAll();
}

void TFmMain::checkNone()
{
    m_items->checkNone();
}

void TFmMain::invertChecks()
{
    m_items->invertChecks();
}

void TFmMain::checkSelected()
{
    QList<int> rows;
    for (const QModelIndex &i : m_lvItem->selectionModel()->selectedRows())
        rows << i.row();
    m_items->setChecked(rows, true);
}

void TFmMain::uncheckSelected()
{
    QList<int> rows;
    for (const QModelIndex &i : m_lvItem->selectionModel()->selectedRows())
        rows << i.row();
    m_items->setChecked(rows, false);
}

void TFmMain::deleteShop()
{
    const int row = selectedShopRow();
    if (row < 0)
        return;
    const TShop shop = m_shops->shop(row);
    if (!askYesNo(FixCharSet(QStringLiteral("您确认您要删除 ") + shop.ShopName + QStringLiteral(" 以及其所有宝贝吗？"))))
        return;
    try {
        ShopTreeModel::deleteShop(db(), shop.ShopID);
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("删除店铺失败:")) + databaseErrorText(e.message()));
        return;
    }
    sendDeletionNotice(shop.ShopID);
    LoadData();
}

void TFmMain::deleteCheckedItems()
{
    if (!requireCheckedItems())
        return;
    if (!askYesNo(FixCharSet(QStringLiteral("您确认您要删除勾选中的宝贝吗？"))))
        return;
    QString error;
    int count = -1;
    try {
        count = m_items->deleteCheckedItems(db(), &error);
    } catch (const DbError &e) {
        error = e.message();
    }
    if (count < 0) {
        showError(FixCharSet(QStringLiteral("删除宝贝失败:")) + databaseErrorText(error));
        return;
    }
    // The tree's count and the bar follow what the database now holds.
    if (m_curShop) {
        try {
            m_curShop->ItemCount = ItemStore(db()).countOfShop(m_curShop->ShopID);
        } catch (const DbError &) {
            m_curShop->ItemCount = m_items->rowCount();
        }
        m_shops->setItemCount(m_curShop->ShopID, m_curShop->ItemCount);
        showShopStatus(*m_curShop, m_curShop->ItemCount);
    }
    showMessage(FixCharSet(QStringLiteral("已成功删除 ") + QString::number(count) + QStringLiteral("\u3000个宝贝")));
}

void TFmMain::renameShop()
{
    const int row = selectedShopRow();
    if (row < 0)
        return;
    const TShop shop = m_shops->shop(row);
    const std::optional<QString> answer = askText(FixCharSet(QStringLiteral("修改店铺标识")),
                                                  FixCharSet(QStringLiteral("请输入新的店铺标识      .")), shop.ShopName);
    if (!answer)
        return;   // Cancel renames nothing.
    try {
        const auto result = m_shops->renameShop(db(), row, *answer);
        if (result == ShopTreeModel::RenameResult::Invalid) {
            showMessage(FixCharSet(QStringLiteral("新输入的店铺标识不能为空或不能超过100个字节!")));
            return;
        }
        if (result == ShopTreeModel::RenameResult::Renamed && m_curShop && m_curShop->ShopID == shop.ShopID)
            m_curShop->ShopName = answer->trimmed();
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("发生异常:")) + databaseErrorText(e.message()));
    }
}

void TFmMain::openShop()
{
    const int row = selectedShopRow();
    if (row >= 0)
        openStoredAddress(m_shops->shop(row).ShopURL);
}

void TFmMain::openItemPage()
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    const QString url = m_items->item(row).ItemURL;
    if (url.isEmpty()) {
        showMessage(FixCharSet(QStringLiteral("该宝贝属于从CSV文件导入宝贝,不能查看.")));
        return;
    }
    openStoredAddress(url);
}

void TFmMain::itemDoubleClicked()
{
    const QModelIndex at = m_lvItem->indexAt(m_mouse);
    if (!at.isValid())
        return;
    const QString url = m_items->item(at.row()).ItemURL;
    if (!url.isEmpty())
        openStoredAddress(url);
}

void TFmMain::copyItemUrl()
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    const QString url = m_items->item(row).ItemURL;
    if (url.isEmpty()) {
        showMessage(FixCharSet(QStringLiteral("该宝贝没有原链接.")));
        return;
    }
    QGuiApplication::clipboard()->setText(url);
}

void TFmMain::editSingleItem(const QString &column, const QString &title, const QString &label,
                             const std::function<void(int, const QString &)> &apply)
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    try {
        const QVariantMap values = ItemStore(db()).row(m_items->item(row).id, {column});
        if (values.isEmpty())
            return;
        const QString stored = values.first().toString();
        const auto answer = askText(FixCharSet(title), FixCharSet(label), stored);
        if (!answer)
            return;
        const QString text = answer->trimmed();
        if (text != stored)
            apply(row, text);
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("发生异常:")) + databaseErrorText(e.message()));
    }
}

void TFmMain::changePrice()
{
    editSingleItem(QStringLiteral("price"), QStringLiteral("修改宝贝价格"), QStringLiteral("请输入新的宝贝价格      ."),
                   [this](int row, const QString &text) {
                       bool ok = false;
                       const double price = text.toDouble(&ok);
                       if (!ok || !std::isfinite(price)) {
                           showMessage(FixCharSet(QStringLiteral("您输入的价格格式不正确，请重新操作!")));
                           return;
                       }
                       m_items->setPrice(db(), row, price);
                   });
}

void TFmMain::refreshShownItems()
{
    if (!m_curShop)
        return;
    try {
        m_items->refresh(db());
        m_curShop->ItemCount = ItemStore(db()).countOfShop(m_curShop->ShopID);
    } catch (const DbError &) {
        // The list keeps what it showed; the next click on the shop reads it again.
        return;
    }
    m_shops->setItemCount(m_curShop->ShopID, m_curShop->ItemCount);
    showShopStatus(*m_curShop, m_items->rowCount());
}

void TFmMain::openTitleEditor()
{
    {
        Edit::TFmEditItemTitle dlg(checkedItemIds(), this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openDescEditor(int descType)
{
    {
        Edit::TFmEditDesc dlg(checkedItemIds(), descType, this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openPriceEditor()
{
    {
        Edit::TFmPrice dlg(checkedItemIds(), 0, this);
        dlg.exec();
    }
    // The seller goes on with the same list: the new prices show in place.
    refreshShownItems();
}

void TFmMain::openQuantityEditor()
{
    if (m_items->rowCount() == 0) {
        showMessage(FixCharSet(QStringLiteral("请选在左边选择要修改的宝贝列表")));
        return;
    }
    {
        Edit::TFmQuantity dlg(checkedItemIds(), this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openItemDescription()
{
    const int row = selectedItemRow();
    if (row < 0) {
        showMessage(FixCharSet(QStringLiteral("请先选择需要编辑的宝贝！")));
        return;
    }
    {
        Edit::TFmDescEditor dlg(m_items->item(row).id, this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openBatchSettings()
{
    {
        Edit::TFmBatchEdit dlg(checkedItemIds(), m_curShop ? *m_curShop : TShop{}, this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::changeMerchantCode()
{
    editSingleItem(QStringLiteral("shangjiabianma"), QStringLiteral("修改商家编码"),
                   QStringLiteral("请输入新的商家编码      ."),
                   [this](int row, const QString &code) { m_items->setMerchantCode(db(), row, code); });
}

bool TFmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lvItem->viewport() && event->type() == QEvent::MouseButtonPress)
        m_mouse = static_cast<QMouseEvent *>(event)->position().toPoint();
    return QMainWindow::eventFilter(watched, event);
}

} // namespace Window
