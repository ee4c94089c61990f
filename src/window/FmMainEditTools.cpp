// The shop tools among the batch commands: the comparison of two downloads,
// the shop merge, item fission and translation.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"
#include "app/ItemListModel.h"
#include "edit/ui/TFmItemCompare.h"
#include "edit/ui/TFmItemFission.h"
#include "edit/ui/TFmTranslate.h"
#include "edit/ui/TFmShopMerger.h"

#include <QFileInfo>

namespace Window {

using namespace App;

void TFmMain::openItemCompare()
{
    if (!QFileInfo::exists(appFile(QStringLiteral("checkitem.txt")))) {
        showMessage(FixCharSet(QStringLiteral("本功能为私人定制，未能向公众开放!")));
        return;
    }
    Edit::TFmItemCompare dlg(ShopList(), this);
    dlg.exec();
}

void TFmMain::openShopMerger()
{
    if (ShopList().size() < 2) {
        showMessage(FixCharSet(QStringLiteral("店铺数量小于两个，不能使用合并功能!")));
        return;
    }
    bool changed = false;
    {
        Edit::TFmShopMerger dlg(this);
        dlg.exec();
        changed = dlg.changedShops();
    }
    if (changed)
        LoadData();
}

// The check marks as they are now: a run does not follow later clicks.
static QList<Edit::ListEntry> entriesOf(const ItemListModel &items)
{
    QList<Edit::ListEntry> entries;
    for (int row = 0; row < items.rowCount(); ++row)
        entries.append({items.itemId(row), items.isChecked(row)});
    return entries;
}

void TFmMain::openFission()
{
    if (!requireItems())
        return;
    {
        Edit::TFmItemFission dlg(entriesOf(*m_items), this);
        dlg.exec();
    }
    refreshShownItems();
}

void TFmMain::openTranslate()
{
    {
        Edit::TFmTranslate dlg(entriesOf(*m_items), this);
        dlg.exec();
    }
    refreshShownItems();
}

} // namespace Window
