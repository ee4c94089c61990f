// The shop tree and the item list: loading them, what is selected and
// checked, and the status line about the shown shop.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace Window {

using namespace App;

void TFmMain::buildCentre()
{
    // m_shops and m_items must already exist, because the views take them as their models here.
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
    // Passing false means a click on the shop already shown does not reload its items; only a
    // different shop is loaded.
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
    // Rows have a fixed height of the font height plus 6 px; for example, a 14 px font gives 20 px
    // rows.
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
    // Index -1 shows no sort indicator until a header is clicked. LoadData and ShowShop reset it
    // the same way whenever the list is reloaded.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    connect(h, &QHeaderView::sectionClicked, this, [this, h](int column) {
        // The model sorts and returns the order it used, so the arrow always follows the model
        // rather than toggling on its own.
        h->setSortIndicator(column, m_items->sortByHeaderClick(column));
    });
    // The viewport's mouse presses are recorded by eventFilter; itemDoubleClicked looks up its row
    // from that position.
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
    // The panel starts hidden; ShowShop hides it again each time it loads a shop.
    m_pnlInfo->hide();
}

// Clears the list and the current shop first, so no stale shop stays shown even when the reload
// fails. A DbError empties the tree, and an error returned by reload is shown too, but only after
// the bar is set.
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
    // For example, two shops holding 10 and 5 items give "共 2 个店铺，15 个宝贝".
    for (const TShop &s : m_shops->shops())
        items += s.ItemCount;
    m_status->setText(FixCharSet(QStringLiteral("共 %1 个店铺，%2 个宝贝。点击左边的店铺查看它的宝贝。")
                                     .arg(m_shops->rowCount())
                                     .arg(items)));
    if (!error.isEmpty())
        showError(FixCharSet(QStringLiteral("获取数据列表失败:")) + databaseErrorText(error));
}

// The count comes from the caller and may differ from shop.ItemCount.
void TFmMain::showShopStatus(const TShop &shop, int items)
{
    const QString gap = QStringLiteral("    ");
    m_status->setText(FixCharSet(QStringLiteral("当前店铺：") + shop.ShopName + gap + QStringLiteral("掌柜：") + shop.ShopIM
                                 + gap + QStringLiteral("宝贝数：") + QString::number(items) + gap
                                 + QStringLiteral("店铺类型：") + shopClassName(shop.ShopClass) + gap
                                 + QStringLiteral("下载时间：") + ShopTreeModel::downloadTimeText(shop.DownloadTime)));
}

// Acts only when exactly one shop is selected; force reloads even the shop already shown.
void TFmMain::ShowShop(bool force)
{
    const QModelIndexList selected = m_tvShop->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const TShop shop = m_shops->shop(selected.first().row());
    // Sameness is judged by the id field, not by ShopID.
    if (!force && m_curShop && m_curShop->id == shop.id)
        return;

    m_pnlInfo->hide();
    // The shop becomes current before loading, so after a failed load it counts as shown and a
    // later click without force will not retry it.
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
    return m_items->checkedItems(db());
}

// The model supplies the reason there is nothing to act on; an empty text means the checks are
// acceptable.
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

// Returns the lowest selected row, or -1 when nothing is selected; for example, selected rows 7
// and 3 give 3.
int TFmMain::selectedItemRow() const
{
    int row = -1;
    for (const QModelIndex &i : m_lvItem->selectionModel()->selectedRows())
        if (row < 0 || i.row() < row)
            row = i.row();
    return row;
}

// Prefers the current index when it is also selected. Otherwise it takes the first entry of
// selectedRows(), and returns -1 when no shop is selected.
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
    // Rows that are only selected become checked; rows outside the selection keep their marks.
    m_items->setChecked(rows, true);
}

void TFmMain::uncheckSelected()
{
    QList<int> rows;
    for (const QModelIndex &i : m_lvItem->selectionModel()->selectedRows())
        rows << i.row();
    m_items->setChecked(rows, false);
}

bool TFmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on the item view's viewport are recorded, in viewport coordinates as indexAt
    // expects.
    if (watched == m_lvItem->viewport() && event->type() == QEvent::MouseButtonPress)
        m_mouse = static_cast<QMouseEvent *>(event)->position().toPoint();
    // The event is passed on to the base class, so the view still handles the press.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace Window
