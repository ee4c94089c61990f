// The platform buttons on top and the dialogs that fetch items, properties
// and pictures for the shown shop.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/Prompt.h"
#include "app/Startup.h"
#include "download/DownItemOptions.h"
#include "download/registry/Marketplaces.h"
#include "download/registry/ui/ChooserDialog.h"
#include "download/registry/ui/DownloadDialogs.h"
#include "pictures/ui/TFmMovePic.h"
#include "props/ui/TFmDownloadProp_2.h"
#include "props/ui/TFmDownloadProp_2013.h"
#include "props/ui/TFmGetCategory.h"

#include <QPushButton>

namespace Window {

using namespace App;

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
    // A platform still to come opens its tab, whose "下载" says it is not
    // available yet; once registered, its marketplace took the button above.
    for (const Download::PlannedTab &planned : Download::plannedTabs()) {
        QPushButton *b = planned.buttonName.isEmpty() ? nullptr : button(planned.buttonName);
        if (!b || b->isEnabled())
            continue;
        b->setEnabled(true);
        const int shopType = planned.tab.shopType;
        connect(b, &QPushButton::clicked, this, [this, shopType] {
            if (Download::runDownItemDialog(shopType, this))
                reloadAfterDialog();
        });
    }
    // "复制其它": the chooser of the other sites.
    QPushButton *other = button(QStringLiteral("btnOther"));
    other->setEnabled(true);
    connect(other, &QPushButton::clicked, this, [this] {
        if (Download::runCustomDownload(this))
            reloadAfterDialog();
    });
    QPushButton *import = button(QStringLiteral("btnImportCSV"));
    import->setEnabled(true);
    connect(import, &QPushButton::clicked, this, &TFmMain::importCsv);
    QPushButton *exit = button(QStringLiteral("btnExit"));
    exit->setEnabled(true);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void TFmMain::openDownload(const Download::Marketplace &market)
{
    if (Download::runDownloadDialog(market, this))
        reloadAfterDialog();
}

// The publish-page dialog; true when the user chose the property set dialog instead.
static bool runPublishPageDialog(const TShop &shop, const QList<Props::LoopEntry> &entries, bool &started,
                                 QWidget *parent)
{
    Props::TFmDownloadProp_2 dlg(shop, entries, parent);
    dlg.exec();
    started = started || dlg.hasStarted();
    return dlg.wantsPropertySet();
}

void TFmMain::openPropertyDownload(bool publishPageFirst)
{
    if (!requireItems() || !CurShop())
        return;
    QList<Props::LoopEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->isChecked(row), m_items->item(row).Cid});
    bool started = false;
    // This window has no Alibaba package choice: the package is always Taobao's.
    const Props::PropDialogChoice choice =
        publishPageFirst ? Props::PropDialogChoice::PublishPageThenPropertySet
                         : Props::choosePropDialog(false, hasSwitchFile(QStringLiteral("2013.txt")), CurShop()->ShopType2);
    bool propertySet = choice == Props::PropDialogChoice::PropertySet;
    if (!propertySet)
        propertySet = runPublishPageDialog(*CurShop(), entries, started, this);
    if (propertySet) {
        Props::TFmDownloadProp_2013 dlg(*CurShop(), entries, this);
        dlg.exec();
        started = started || dlg.hasStarted();
        if (dlg.wantsPublishPage())
            runPublishPageDialog(*CurShop(), entries, started, this);
    }
    if (started)
        reshowCurrentShop();
}

void TFmMain::openCategoryMatching()
{
    if (!requireItems() || !CurShop())
        return;
    Props::TFmGetCategory dlg(*CurShop(), this);
    dlg.exec();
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

} // namespace Window
