// The shop tools among the batch commands: the comparison of two downloads,
// the shop merge and item fission.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"
#include "app/ItemListModel.h"
#include "edit/ui/TFmItemCompare.h"
#include "edit/ui/TFmItemFission.h"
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

void TFmMain::openFission()
{
    if (!requireItems())
        return;
    // The check marks as they are now: the run does not follow later clicks.
    QList<Edit::ListEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->item(row).id, m_items->isChecked(row)});
    {
        Edit::TFmItemFission dlg(entries, this);
        dlg.exec();
    }
    refreshShownItems();
}

} // namespace Window
