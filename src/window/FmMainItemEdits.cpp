// Edits of the items: one value of the selected entry, and the batch edit
// dialogs on the checked ones, after which the list shows the stored values.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"
#include "edit/ui/TFmBatchEdit.h"
#include "edit/ui/TFmDescEditor.h"
#include "edit/ui/TFmEditDesc.h"
#include "edit/ui/TFmEditItemTitle.h"
#include "edit/ui/TFmPrice.h"

#include <cmath>

namespace Window {

using namespace App;

// Reads one column of the entry at the lowest selected row and offers its stored text for editing.
// It calls apply with that row and the trimmed answer only when the answer differs from what is
// stored. A DbError thrown by the read, or by apply itself, ends up in the one error message
// below.
void TFmMain::editSingleItem(const QString &column, const QString &title, const QString &label,
                             const std::function<void(int, const QString &)> &apply)
{
    const int row = selectedItemRow();
    if (row < 0)
        return;
    try {
        const QVariantMap values = ItemStore(db()).row(m_items->itemId(row), {column});
        // An empty map means the row was not found, so nothing is asked.
        if (values.isEmpty())
            return;
        // Only one column is requested, so the first value of the map is that column.
        const QString stored = values.first().toString();
        const auto answer = askText(FixCharSet(title), FixCharSet(label), stored);
        if (!answer)
            return;
        // Trimming comes before the comparison, so " 12.5 " against a stored "12.5" changes
        // nothing. An answer cleared to nothing still differs from a non-empty stored value and is
        // passed on.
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

// Re-reads the shown list and recounts the shop's items in the store. The tree count and the
// status bar change only when both reads succeed, and nothing happens when no shop is shown.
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
    // The bar shows the list's row count, while the tree shows the count from the store.
    showShopStatus(*m_curShop, m_items->rowCount());
}

void TFmMain::openTitleEditor()
{
    {
        // The dialog sits in its own scope, so it is destroyed before the list is read again.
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
    // Of the batch editors in this file, only this one refuses an empty list; the others open even
    // with no rows.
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
        Edit::TFmDescEditor dlg(m_items->itemId(row), this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openBatchSettings()
{
    {
        // With no shop shown, the dialog receives a default-constructed TShop.
        Edit::TFmBatchEdit dlg(checkedItemIds(), m_curShop ? *m_curShop : TShop{}, this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::changeMerchantCode()
{
    // The merchant code is not checked here: any trimmed text, an empty one included, goes
    // straight to the model.
    editSingleItem(QStringLiteral("shangjiabianma"), QStringLiteral("修改商家编码"),
                   QStringLiteral("请输入新的商家编码      ."),
                   [this](int row, const QString &code) { m_items->setMerchantCode(db(), row, code); });
}

} // namespace Window
