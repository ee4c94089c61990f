// The shop tools among the batch commands: the comparison of two downloads
// and the shop merge.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ShopTreeModel.h"
#include "edit/ui/TFmItemCompare.h"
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

} // namespace Window
