// Commands on the selected shop or entry: delete, rename, open its page,
// copy its address.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"
#include "app/ui/SafeOpener.h"
#include "window/DeletionNotice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>

#include <optional>

namespace Window {

using namespace App;

void TFmMain::deleteShop()
{
    // Uses the current shop row when it is selected, otherwise the first selected one.
    const int row = selectedShopRow();
    if (row < 0)
        return;
    const TShop shop = m_shops->shop(row);
    if (!askYesNo(FixCharSet(QStringLiteral("您确认您要删除 ") + shop.ShopName + QStringLiteral(" 以及其所有宝贝吗？"))))
        return;
    try {
        // Deletes the shop row and, as the prompt above says, all of its items.
        ShopTreeModel::deleteShop(db(), shop.ShopID);
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("删除店铺失败:")) + databaseErrorText(e.message()));
        return;
    }
    // The notice is sent only after the deletion succeeds; a failure returns before this point and
    // reloads nothing.
    sendDeletionNotice(shop.ShopID);
    // Everything is reloaded, so the list is emptied and no shop stays current.
    LoadData();
}

void TFmMain::deleteCheckedItems()
{
    if (!requireCheckedItems())
        return;
    if (!askYesNo(FixCharSet(QStringLiteral("您确认您要删除勾选中的宝贝吗？"))))
        return;
    QString error;
    // -1 marks failure from either path: a negative count from the model or an exception. error
    // holds the text in both cases.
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
            // If the recount fails, the list's remaining row count is used in its place.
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
        // The untrimmed answer goes to the model, which decides whether it is Invalid.
        const auto result = m_shops->renameShop(db(), row, *answer);
        if (result == ShopTreeModel::RenameResult::Invalid) {
            showMessage(FixCharSet(QStringLiteral("新输入的店铺标识不能为空或不能超过100个字节!")));
            return;
        }
        // Only a completed rename of the shown shop updates the name kept in m_curShop, using the
        // trimmed text. Any other result leaves it as it was.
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

// The list keeps no addresses: an entry's is read from its row when asked for.
// Nothing (after saying why) when the row cannot be read.
static std::optional<QString> storedItemUrl(const ItemListModel &items, int row)
{
    try {
        return items.itemUrl(db(), row);
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("发生异常:")) + databaseErrorText(e.message()));
        return std::nullopt;
    }
}

void TFmMain::openItemPage()
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    const std::optional<QString> url = storedItemUrl(*m_items, row);
    if (!url)
        return;
    // An empty stored address marks an entry imported from a CSV file.
    if (url->isEmpty()) {
        showMessage(FixCharSet(QStringLiteral("该宝贝属于从CSV文件导入宝贝,不能查看.")));
        return;
    }
    openStoredAddress(*url);
}

void TFmMain::itemDoubleClicked()
{
    // The row comes from the last press position recorded by eventFilter, not from the index the
    // signal carries.
    const QModelIndex at = m_lvItem->indexAt(m_mouse);
    if (!at.isValid())
        return;
    const std::optional<QString> url = storedItemUrl(*m_items, at.row());
    // Here an empty address is ignored silently, unlike in openItemPage.
    if (url && !url->isEmpty())
        openStoredAddress(*url);
}

void TFmMain::copyItemUrl()
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    const std::optional<QString> url = storedItemUrl(*m_items, row);
    if (!url)
        return;
    if (url->isEmpty()) {
        showMessage(FixCharSet(QStringLiteral("该宝贝没有原链接.")));
        return;
    }
    // The address is copied exactly as stored, without trimming.
    QGuiApplication::clipboard()->setText(*url);
}

} // namespace Window
