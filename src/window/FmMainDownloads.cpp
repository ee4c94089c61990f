// The platform buttons on top and the dialogs that fetch items, properties
// and pictures for the shown shop.
#include "window/FmMain.h"
#include "window/FmMainShared.h"
#include "window/MainWindowEvents.h"
#include "window/PageWindow.h"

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

#include <QCoreApplication>
#include <QPushButton>

namespace Window {

using namespace App;

// Every top button starts disabled and is enabled only where a handler is connected, in this
// order: registered marketplaces first, then planned tabs for the buttons still disabled, then the
// fixed commands. Each button therefore ends up with at most one download handler.
void TFmMain::buildTopBar()
{
    m_pnlTop = new QWidget(this);
    m_pnlTop->setObjectName(QStringLiteral("pnlTop"));
    // Six pixels taller than a top button, leaving a margin around the row.
    m_pnlTop->setFixedHeight(kTopButtonHeight + 6);
    // Object names in the order LayoutDownloadButtons places them; the
    // captions come from the start-up list so the two never disagree.
    static const char *const names[] = {"btnTaobao", "btnAli",  "btnPaiPai", "btnJD",    "btnOther",
                                        "btnImportCSV", "btnHelp", "btnUpdate", "btnAbout", "btnExit"};
    // The names are indexed by the caption position, so downloadButtonCaptions must return no more
    // than the ten names listed, in the same order.
    const QStringList captions = downloadButtonCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton *b = addButton(m_pnlTop, QString::fromLatin1(names[i]), captions.at(i), false);
        m_topButtons << b;
    }
    // btnPaiPai is hidden but still wired below; if a marketplace claims it, its handler stays
    // connected while the button stays invisible.
    button(QStringLiteral("btnPaiPai"))->hide();
    // A platform button works once its marketplace is registered.
    for (const Download::Marketplace *market : Download::marketplaces()) {
        // A registered marketplace whose button name matches no button is skipped, so it gets no
        // entry on the top bar.
        QPushButton *b = button(market->buttonName());
        if (!b)
            continue;
        b->setEnabled(true);
        connect(b, &QPushButton::clicked, this, [this, market] { openDownload(*market); });
    }
    // A platform still to come opens its tab, whose "下载" says it is not
    // available yet; once registered, its marketplace took the button above.
    for (const Download::PlannedTab &planned : Download::plannedTabs()) {
        // An empty name, a missing button, or a button a marketplace already enabled is skipped.
        // For example, if btnJD's marketplace is registered, btnJD's planned tab adds no second
        // handler.
        QPushButton *b = planned.buttonName.isEmpty() ? nullptr : button(planned.buttonName);
        if (!b || b->isEnabled())
            continue;
        b->setEnabled(true);
        // The shop type is copied out because `planned` refers into the list being iterated, which
        // the lambda must not keep.
        const int shopType = planned.tab.shopType;
        connect(b, &QPushButton::clicked, this, [this, shopType] {
            // The lists reload only when the dialog reports true; a cancelled dialog leaves the
            // shown shop and its check marks as they were.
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
    // A member-function pointer per button, so the three commands with no arguments share one
    // enable-and-connect loop.
    const struct {
        const char *name;
        void (TFmMain::*run)();
    } own[] = {{"btnHelp", &TFmMain::openHelp}, {"btnUpdate", &TFmMain::softwareUpdate}, {"btnAbout", &TFmMain::openAbout}};
    for (const auto &o : own) {
        QPushButton *b = button(QString::fromLatin1(o.name));
        b->setEnabled(true);
        connect(b, &QPushButton::clicked, this, o.run);
    }
    QPushButton *exit = button(QStringLiteral("btnExit"));
    exit->setEnabled(true);
    // close() goes through closeEvent, so quitting with this button takes the same path as closing
    // the window frame.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void TFmMain::openHelp()
{
    (new TFmWebPage(QStringLiteral("使用说明"), TFmWebPage::helpAddress(m_databaseFileName), this))->show();
}

void TFmMain::openAbout()
{
    (new TFmWebPage(QStringLiteral("关于软件"), TFmWebPage::aboutAddress(m_databaseFileName), this))->show();
}

void TFmMain::softwareUpdate()
{
    // No update service: a new release is a new program package, the data stays.
    showMessage(FixCharSet(QStringLiteral("本软件的更新随新的程序包一起发布。\r\n请向软件商索取新版程序包，解压到新的文件夹后，"
                                          "把本软件目录下的 qzData.dat 文件和 data 文件夹复制过去，即可继续使用原有的宝贝。")));
}

void TFmMain::openDownload(const Download::Marketplace &market)
{
    if (Download::runDownloadDialog(market, this))
        reloadAfterDialog();
}

// One entry per list row, in row order, holding the check state and the category. Unchecked rows
// are included too, so the dialogs see the whole list and its marks.
static QList<Props::LoopEntry> loopEntriesOf(const ItemListModel &items)
{
    QList<Props::LoopEntry> entries;
    for (int row = 0; row < items.rowCount(); ++row)
        entries.append({items.isChecked(row), items.entry(row).category});
    return entries;
}

// Nothing happens with an empty list or no shown shop. Without publishPageFirst, the dialog is
// chosen from whether the package type is other than Taobao, whether 2013.txt exists, and the
// shop's ShopType2.
void TFmMain::openPropertyDownload(bool publishPageFirst)
{
    if (!requireItems() || !CurShop())
        return;
    const Props::PropDialogChoice choice =
        publishPageFirst ? Props::PropDialogChoice::PublishPageThenPropertySet
                         : Props::choosePropDialog(m_packageType != 0, hasSwitchFile(QStringLiteral("2013.txt")),
                                                   CurShop()->ShopType2);
    if (choice == Props::PropDialogChoice::PropertySet)
        openPropertyDialog(1);
    else
        // Its "使用API接口下载淘宝宝贝属性" always leads on: the seller asked for it.
        openPublishPageDialog(true);
}

// Request 2 opens the publish-page dialog, which can lead back here on "ignore". Any value other
// than 1 or 2 does nothing.
void TFmMain::openPropertyDialog(int which)
{
    if (which == 2) {
        openPublishPageDialog(true);
        return;
    }
    if (which != 1 || !requireItems() || !CurShop())
        return;
    bool wantsPublishPage = false;
    bool started = false;
    {
        // The braces destroy the dialog before the list is re-shown, so the list is not rebuilt
        // while the dialog built from its rows still exists.
        Props::TFmDownloadProp_2013 dlg(*CurShop(), loopEntriesOf(*m_items), this);
        dlg.exec();
        started = dlg.hasStarted();
        wantsPublishPage = dlg.wantsPublishPage();
    }
    // The list is re-shown only if the dialog actually started a download; a dialog closed without
    // running leaves the list untouched.
    if (started)
        reshowCurrentShop();
    // Its alternative method: the other dialog, once this one is gone.
    if (wantsPublishPage)
        QCoreApplication::postEvent(this, new PropertyDialogRequest(2));
}

// Needs the same guards as the property dialog. With ignoreToPropertySet, choosing "ignore" opens
// the Taobao property dialog directly, without going through the posted event.
void TFmMain::openPublishPageDialog(bool ignoreToPropertySet)
{
    if (!requireItems() || !CurShop())
        return;
    bool ignore = false;
    bool started = false;
    {
        Props::TFmDownloadProp_2 dlg(*CurShop(), loopEntriesOf(*m_items), this);
        dlg.exec();
        started = dlg.hasStarted();
        ignore = dlg.wantsPropertySet();
    }
    if (started)
        reshowCurrentShop();
    if (ignore && ignoreToPropertySet)
        openPropertyDialog(1);
}

// The posted PropertyDialogRequest arrives here from the event loop, after the dialog that asked
// for it has returned. It is consumed (true); every other event goes to QMainWindow.
bool TFmMain::event(QEvent *event)
{
    if (event->type() == PropertyDialogRequest::kType) {
        openPropertyDialog(static_cast<PropertyDialogRequest *>(event)->which());
        return true;
    }
    return QMainWindow::event(event);
}

// The category dialog gets only the shop, not the rows' check states. The list is re-shown only
// when a run started.
void TFmMain::openCategoryMatching()
{
    if (!requireItems() || !CurShop())
        return;
    Props::TFmGetCategory dlg(*CurShop(), this);
    dlg.exec();
    if (dlg.hasStarted())
        reshowCurrentShop();
}

// Each row contributes its ItemID and check mark, so the picture dialog gets unchecked rows as
// well. The shop is passed by its ShopID.
void TFmMain::openPictureMoving()
{
    if (!requireItems() || !CurShop())
        return;
    QList<Pictures::MoveEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->itemId(row), m_items->isChecked(row)});
    Pictures::TFmMovePic dlg(CurShop()->ShopID, entries, this);
    dlg.exec();
    if (dlg.hasStarted())
        reshowCurrentShop();
}

} // namespace Window
