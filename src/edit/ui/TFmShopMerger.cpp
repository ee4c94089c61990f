/*
 * Shows the shops from the database in a checkable list whose rows line up index for index with
 * m_shops, so a row's check mark maps to that shop's ShopID. merge and deleteChecked each validate
 * the checked ids, ask for confirmation and call the ShopMerge helpers. They then record the
 * vanished ids in m_removed, set m_changed and refill the list from the database. A DbError is
 * shown as an error; merge then leaves the list as it was, while delete refills it.
 */
#include "TFmShopMerger.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ShopStore.h"
#include "edit/ShopMerge.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Edit {

namespace {
QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

TFmShopMerger::TFmShopMerger(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("合并店铺"));
    auto *root = new QVBoxLayout(this);
    m_lv = new QTreeWidget(this);
    m_lv->setObjectName(QStringLiteral("lv"));
    // A flat, read-only list selected by whole rows; check marks, not the selection, decide what
    // is merged or deleted.
    m_lv->setRootIsDecorated(false);
    m_lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lv->setHeaderLabels({QStringLiteral("店铺名称"), QStringLiteral("宝贝数量"), QStringLiteral("下载时间"),
                           QStringLiteral("店铺ID")});
    m_lv->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    root->addWidget(m_lv, 1);
    auto *buttons = new QHBoxLayout;
    QPushButton *btnSelectNull = button(this, QStringLiteral("btnSelectNull"), QStringLiteral("全不选"));
    QPushButton *btnMerger = button(this, QStringLiteral("btnMerger"), QStringLiteral("向上合并所勾选店铺"));
    QPushButton *btnMerger2 = button(this, QStringLiteral("btnShopMerger2"), QStringLiteral("向下合并所勾选店铺"));
    QPushButton *btnDelShop = button(this, QStringLiteral("btnDelShop"), QStringLiteral("删除所选店铺"));
    QPushButton *btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    for (QPushButton *b : {btnSelectNull, btnMerger, btnMerger2, btnDelShop})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    // The merge never moves picture files; the box stays for its caption.
    m_chkCopyPic = new QCheckBox(QStringLiteral("仅合并数据,不移动图片(合并速度快,但导出数据包不带图片)"), this);
    m_chkCopyPic->setObjectName(QStringLiteral("chkCopyPic"));
    m_chkCopyPic->setChecked(true);
    m_chkCopyPic->setEnabled(false);
    root->addWidget(m_chkCopyPic);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);
    root->addWidget(m_status);

    // Clears check marks only; the row selection stays.
    connect(btnSelectNull, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_lv->topLevelItemCount(); ++i)
            m_lv->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    });
    connect(btnMerger, &QPushButton::clicked, this, [this] { merge(false); });
    connect(btnMerger2, &QPushButton::clicked, this, [this] { merge(true); });
    connect(btnDelShop, &QPushButton::clicked, this, &TFmShopMerger::deleteChecked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(640, 420);
    fill();
}

QString TFmShopMerger::statusText() const
{
    return m_status->currentMessage();
}

void TFmShopMerger::fill()
{
    // The list is cleared before loading, and m_shops is cleared on error, so rows and m_shops
    // stay aligned even when loading fails.
    m_lv->clear();
    try {
        m_shops = App::ShopStore(App::db()).list();
    } catch (const App::DbError &e) {
        m_shops.clear();
        App::showError(App::FixCharSet(QStringLiteral("发生异常:") + e.message()));
        return;
    }
    for (int i = 0; i < m_shops.size(); ++i) {
        const App::TShop &s = m_shops[i];
        // mergeCaption gets the row index along with the shop, and its text becomes column 0, the
        // caption deleteChecked later reports.
        auto *item = new QTreeWidgetItem(m_lv, {mergeCaption(i, s), QString::number(s.ItemCount),
                                                QLocale().toString(s.DownloadTime, QLocale::ShortFormat), s.ShopID});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

QStringList TFmShopMerger::checkedShops() const
{
    QStringList ids;
    // Ids come out in list order, top to bottom, and that order is what mergeTarget receives with
    // the direction. The loop stops at the shorter of the row count and m_shops.
    for (int i = 0; i < m_lv->topLevelItemCount() && i < m_shops.size(); ++i)
        if (m_lv->topLevelItem(i)->checkState(0) == Qt::Checked)
            ids << m_shops[i].ShopID;
    return ids;
}

void TFmShopMerger::merge(bool downward)
{
    const QStringList checked = checkedShops();
    if (const auto problem = mergeProblem(checked)) {
        App::showMessage(App::FixCharSet(*problem));
        return;
    }
    if (!App::askYesNo(App::FixCharSet(mergeQuestion(int(checked.size())))))
        return;
    const QString target = mergeTarget(checked, downward ? MergeDirection::Down : MergeDirection::Up);
    // On failure m_changed and m_removed stay as they were and the list is not refilled.
    try {
        mergeShops(target, checked);
    } catch (const App::DbError &e) {
        App::showError(App::FixCharSet(QStringLiteral("合并失败，店铺未作任何修改：") + e.message()));
        return;
    }
    m_changed = true;
    // Every checked id except the target is recorded as removed: with A, B and C checked and C as
    // the target, m_removed gains A and B.
    for (const QString &id : checked)
        if (id != target)
            m_removed << id;
    fill();
    App::showMessage(App::FixCharSet(QStringLiteral("合并完成!")));
}

void TFmShopMerger::deleteChecked()
{
    const QStringList checked = checkedShops();
    if (const auto problem = deleteProblem(checked)) {
        App::showMessage(App::FixCharSet(*problem));
        return;
    }
    if (!App::askYesNo(App::FixCharSet(deleteQuestion(int(checked.size())))))
        return;
    // Captions of the checked rows, as the status line names them.
    QStringList captions;
    // Collected before deleting because fill replaces the rows afterwards. The callback's index i
    // picks from this list, and captions.value gives an empty caption for an index past its end.
    for (int i = 0; i < m_lv->topLevelItemCount(); ++i)
        if (m_lv->topLevelItem(i)->checkState(0) == Qt::Checked)
            captions << m_lv->topLevelItem(i)->text(0);
    try {
        deleteShops(checked, [&](int i) {
            m_status->showMessage(QStringLiteral("删除 ") + captions.value(i) + QStringLiteral(" 完成!"));
            // Repaints the status line between deletions without letting clicks reach the dialog
            // mid-loop.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const App::DbError &e) {
        App::showError(App::FixCharSet(QStringLiteral("删除失败，店铺未作任何修改：") + e.message()));
        // The list is reloaded from the database before returning; m_changed and m_removed are
        // left as they were.
        fill();
        return;
    }
    m_changed = true;
    // Unlike merge, every checked id counts as removed.
    m_removed += checked;
    fill();
    App::showMessage(App::FixCharSet(QStringLiteral("执行完成.")));
}

} // namespace Edit
