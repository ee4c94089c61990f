// Between the controls and the run's options: the options they describe, the
// controls that depend on others, and the last run's kind and address.
#include "FmMoltrano.h"

#include "FmDownloadFilter.h"
#include "app/Config.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/DownloadSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace Taobao {

// Keys of the [download] section for the last run's kind and address.
static const QString kDownloadSection = QStringLiteral("download");
// LastTab stores a tab's object name, and restoreLastInputs matches on that name.
static const QString kLastTab = QStringLiteral("LastTab");
static const QString kLastListKind = QStringLiteral("LastListKind");
static const QString kLastAddress = QStringLiteral("LastAddress");

// Writes the current tab, the checked list kind and that tab's address to the config, then saves
// at once. The address follows the tab: on the shop tab it is the seller name when going by name,
// otherwise the short address; any tab not matched falls to the list box. The kind is -1 when no
// list radio is checked.
void TFmMoltrano::saveLastInputs()
{
    App::Config config;
    QWidget *tab = rtsInput->currentWidget();
    QString address;
    if (tab == rtsShop)
        address = rbDownloadByWW->isChecked() ? edtWW->text() : edtURL->text();
    else if (tab == rtsCate)
        address = edtCatURL->text();
    else if (tab == rtsItemList)
        address = mmoURLList->toPlainText();
    else if (tab == rtsBySTB)
        address = edtSTBURL->text();
    else if (tab == rtsDownloadByFX)
        address = edtFXURL->text();
    else
        address = mmoURList->toPlainText();
    // The radio order here must match the array in restoreLastInputs, since only the index is
    // stored.
    const QRadioButton *radios[] = {rbDTUserName, rbDTShopURL, rbDTCatURL, rbDTItemURL, rbDTSearch, rbDTOther};
    int kind = -1;
    for (int i = 0; i < 6; ++i)
        if (radios[i]->isChecked())
            kind = i;
    config.setText(kDownloadSection, kLastTab, tab->objectName());
    config.setInteger(kDownloadSection, kLastListKind, kind);
    config.setText(kDownloadSection, kLastAddress, address.trimmed());
    config.save();
}

// Restores what saveLastInputs wrote. A missing or unmatched tab name returns early and leaves the
// dialog as built. Any tab other than the list and distribution tabs belongs to the classic set,
// so those tabs are shown first and the selected tab is visible.
void TFmMoltrano::restoreLastInputs()
{
    const App::Config config;
    const QString tabName = config.text(kDownloadSection, kLastTab);
    QWidget *tab = nullptr;
    for (QWidget *w : {rtsShop, rtsCate, rtsItemList, rtsBySTB, rtsDownloadByFX, rtsDown})
        if (w->objectName() == tabName)
            tab = w;
    if (!tab)
        return;
    const QString address = config.text(kDownloadSection, kLastAddress);
    if (tab != rtsDown && tab != rtsDownloadByFX)
        showClassicTabs(true);
    rtsInput->setCurrentWidget(tab);
    QRadioButton *radios[] = {rbDTUserName, rbDTShopURL, rbDTCatURL, rbDTItemURL, rbDTSearch, rbDTOther};
    // An index outside 0..5, such as the -1 stored when no radio was checked, leaves the radios as
    // they are.
    const int kind = config.integer(kDownloadSection, kLastListKind);
    if (kind >= 0 && kind < 6)
        radios[kind]->setChecked(true);
    if (tab == rtsShop) {
        // A seller name was kept when the run went by name.
        if (address.contains(QLatin1String("://")) || address.isEmpty()) {
            // Text containing :// is taken as an address, and empty text also goes here, so the
            // default address mode stays selected.
            edtURL->setText(address);
        } else {
            // Anything else, for example a bare seller name, switches to name mode and fills the
            // name field.
            rbDownloadByWW->setChecked(true);
            edtWW->setText(address);
        }
    } else if (tab == rtsCate) {
        edtCatURL->setText(address);
    } else if (tab == rtsItemList) {
        mmoURLList->setPlainText(address);
    } else if (tab == rtsBySTB) {
        edtSTBURL->setText(address);
    } else if (tab == rtsDownloadByFX) {
        edtFXURL->setText(address);
    } else {
        mmoURList->setPlainText(address);
    }
}

// Connects each control that others depend on to updateDependentControls, then calls
// onListKindChanged once. That call ends with updateDependentControls, so the enabled states are
// right before the first toggle. It must run after the shop, list and options controls exist.
void TFmMoltrano::wireDependencies()
{
    for (QCheckBox *c : {chkOnlyTitleAndURL, chkDoNotDownPic, chkDoNotDownSKU, chkSetSkuQuantity, chkAutoChangeSize,
                         chkNoRepeat})
        connect(c, &QCheckBox::toggled, this, &TFmMoltrano::updateDependentControls);
    // Only rbDownloadByURL needs a connection, since switching the pair toggles it in either
    // direction.
    connect(rbDownloadByURL, &QRadioButton::toggled, this, &TFmMoltrano::updateDependentControls);
    onListKindChanged();
}

// Recomputes every dependent enabled state from the current checks, so it can be called any number
// of times and in any order.
void TFmMoltrano::updateDependentControls()
{
    // Title-and-link-only mode disables every option about item content.
    const bool onlyTitle = chkOnlyTitleAndURL->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{
             chkOrgPrice, chkOnlyFreeShipping, chkDescAddTitle, chkAutoDelRecommend, chkDownCustomArea,
             chkDownloadWirelessDesc, chkOnePic, chkItemPicSep, chkNoSKUItem, chkDoNotDownPic, chkDoNotDownSKU,
             chkSetSkuQuantity, edtSKUCustomValueLen})
        w->setEnabled(!onlyTitle);
    const bool noPic = chkDoNotDownPic->isChecked();
    // Skipping pictures or sales attributes checks the attribute-picture box and locks it;
    // unchecking them unlocks the box but leaves it checked.
    if (noPic || chkDoNotDownSKU->isChecked())
        chkNoSKUPic->setChecked(true);
    chkNoSKUPic->setEnabled(!onlyTitle && !noPic && !chkDoNotDownSKU->isChecked());
    // Picture options need pictures. chkOnePic and chkItemPicSep were also set by the first loop;
    // this later line decides their final state.
    for (QWidget *w : std::initializer_list<QWidget *>{chkChangePicMD5, chkAutoChangeSize, chkHorImg, chkOnePic, chkItemPicSep})
        w->setEnabled(!onlyTitle && !noPic);
    // Each number field follows its checkbox only while that box is enabled: checking auto-size
    // and then no-pictures disables the width field, though the box stays checked.
    edtNewWidth->setEnabled(chkAutoChangeSize->isEnabled() && chkAutoChangeSize->isChecked());
    edtSkuQuantity->setEnabled(chkSetSkuQuantity->isEnabled() && chkSetSkuQuantity->isChecked());
    // The three re-download criteria apply only while the no-repeat filter is on.
    for (QCheckBox *c : {chkfilterTitle, chkFilterPrice, chkFilterFirstImg})
        c->setEnabled(chkNoRepeat->isChecked());
    edtURL->setEnabled(rbDownloadByURL->isChecked());
    edtWW->setEnabled(!rbDownloadByURL->isChecked());

    // The per-line limit only means something for a list of two or more lines.
    int lines = 0;
    // Counts non-blank lines, so a list of one address, a blank line and a second address counts
    // 2.
    for (const QString &l : mmoURList->toPlainText().split(u'\n'))
        lines += l.trimmed().isEmpty() ? 0 : 1;
    // The item-list kind and the other kind never allow a per-line limit.
    const bool listKind = rbDTUserName->isChecked() || rbDTShopURL->isChecked() || rbDTCatURL->isChecked()
                          || rbDTSearch->isChecked();
    const bool perLine = rtsInput->currentWidget() == rtsDown && lines >= 2 && listKind;
    cbbQuantityLimitType->setEnabled(perLine);
    // Without a per-line limit the combo is reset to the total (index 0) as well as disabled.
    if (!perLine)
        cbbQuantityLimitType->setCurrentIndex(0);
}

// Finds the checked list kind, 0..4 in radio order, or NewDownNone when none of those five is
// checked, as when other is chosen. It labels the list for that kind, hides the list box and
// split-save for other, then refreshes the dependent controls.
void TFmMoltrano::onListKindChanged()
{
    int kind = NewDownNone;
    const QRadioButton *radios[] = {rbDTUserName, rbDTShopURL, rbDTCatURL, rbDTItemURL, rbDTSearch};
    for (int i = 0; i < 5; ++i)
        if (radios[i]->isChecked())
            kind = i;
    const bool other = rbDTOther->isChecked();
    lblURList->setText(other ? QStringLiteral("其它网站的宝贝请使用主窗口的其它下载功能。") : listLabel(kind));
    mmoURList->setVisible(!other);
    chkSplitSave->setVisible(!other);
    updateDependentControls();
}

// Shows or hides the five classic input tabs together and sets the toggle tab's caption to the
// opposite action; m_classicShown records the choice. The list and distribution tabs are not
// touched.
void TFmMoltrano::showClassicTabs(bool show)
{
    m_classicShown = show;
    for (QWidget *w : {rtsShop, rtsCate, rtsItemList, rtsBySTB, rtsOther})
        rtsInput->setTabVisible(rtsInput->indexOf(w), show);
    rtsInput->setTabText(rtsInput->indexOf(rtsShowOldDT),
                         show ? QStringLiteral("隐藏经典下载方式") : QStringLiteral("显示经典下载方式"));
}

// The caption comes from the stored keyword settings; the text is green for a white list, red for
// any other type, and plain when there are no keywords.
void TFmMoltrano::updateKeywordCaption()
{
    const KeywordSettings s = loadKeywordSettings();
    btnRejectKeywords->setText(keywordButtonCaption(s));
    QString style;
    if (!s.keywords.isEmpty())
        style = s.type == KeywordWhiteList ? QStringLiteral("color: green") : QStringLiteral("color: red");
    btnRejectKeywords->setStyleSheet(style);
}

// Opens the filter dialog modally; the caption is refreshed afterwards whether it was accepted or
// cancelled, since it reloads the settings through loadKeywordSettings.
void TFmMoltrano::btnRejectKeywordsClick()
{
    TFmDownloadFilter dlg(this);
    dlg.exec();
    updateKeywordCaption();
}

DownloadOptions TFmMoltrano::collectOptions()
{
    // Numeric fields are normalised in place, as the user then sees them.
    edtSKUCustomValueLen->setText(QString::number(numberOr(edtSKUCustomValueLen->text(), 16)));
    edtDItemCount->setText(QString::number(numberOr(edtDItemCount->text(), 1000000)));
    edtSpeedTime->setText(QString::number(numberOr(edtSpeedTime->text(), 0)));
    // Bounded fields: workers 1..16, per-host limit 0..16, spacing 0..8000 ms; a value of 40 from
    // numberOr becomes 16 workers, and the field then shows 16.
    edtWorkers->setText(QString::number(qBound(1, numberOr(edtWorkers->text(), 1), 16)));
    edtHostLimit->setText(QString::number(qBound(0, numberOr(edtHostLimit->text(), 0), 16)));
    edtHostSpacing->setText(QString::number(qBound(0, numberOr(edtHostSpacing->text(), 0), 8000)));

    DownloadOptions o;
    QWidget *tab = rtsInput->currentWidget();
    // isNewDown marks the list tab, whose kind goes into NewDownType.
    o.isNewDown = tab == rtsDown;
    if (tab == rtsShop) {
        o.DownloadType = DownloadShop;
        o.DownloadByWW = rbDownloadByWW->isChecked();
        o.WW = edtWW->text().trimmed();
        // In name mode ShopURL gets a fixed shop address and the name travels in WW, which is
        // filled in both modes.
        o.ShopURL = o.DownloadByWW ? QStringLiteral("https://shop00000000.taobao.com/") : edtURL->text().trimmed();
        o.PageNum_Start = qBound(1, numberOr(edtPageNum_Start->text(), 1), 999999);
        // The shop tab takes its name from edtName, the item-list tab's name field, as the list
        // branch does.
        o.CatName = edtName->text();
    } else if (tab == rtsCate) {
        o.DownloadType = DownloadCategory;
        o.CatURL = o.ShopURL = edtCatURL->text().trimmed();
        o.CatName = edtShopName->text();
    } else if (tab == rtsItemList) {
        o.DownloadType = DownloadItemList;
        o.Items = mmoURLList->toPlainText();
        o.CatName = edtName->text();
    } else if (tab == rtsBySTB) {
        o.DownloadType = DownloadSearch;
        o.CatURL = edtSTBURL->text().trimmed();
        o.CatName = edtSTBName->text().trimmed();
    } else if (tab == rtsDownloadByFX) {
        o.DownloadType = DownloadDistribution;
        o.CatURL = edtFXURL->text().trimmed();
        o.CatName = edtFXName->text().trimmed();
    } else {
        const QRadioButton *radios[] = {rbDTUserName, rbDTShopURL, rbDTCatURL, rbDTItemURL, rbDTSearch};
        for (int i = 0; i < 5; ++i)
            if (radios[i]->isChecked())
                o.NewDownType = i;
        o.URList = mmoURList->toPlainText();
        o.SplitSave = chkSplitSave->isChecked();
        o.CatName = edtName->text();
    }

    o.SpeedTime = edtSpeedTime->text().toInt();
    o.Workers = edtWorkers->text().toInt();
    o.HostLimit = edtHostLimit->text().toInt();
    o.HostSpacing = edtHostSpacing->text().toInt();
    o.DItemCount = edtDItemCount->text().toInt();
    // A disabled combo counts as a total limit (0) whatever index it shows.
    o.DItemCountType = cbbQuantityLimitType->isEnabled() ? cbbQuantityLimitType->currentIndex() : 0;
    o.SKUCustomValueLen = edtSKUCustomValueLen->text().toInt();
    o.OnlyTitleAndURL = chkOnlyTitleAndURL->isChecked();
    o.NoRepeat = chkNoRepeat->isChecked();
    o.RepeatFilterTitle = chkfilterTitle->isChecked();
    o.RepeatFilterPrice = chkFilterPrice->isChecked();
    o.RepeatFilterFirstImg = chkFilterFirstImg->isChecked();
    o.DownloadRepeatItem = chkDownloadRepeatItem->isChecked();
    o.OrgPrice = chkOrgPrice->isChecked();
    o.OnlyFreeShipping = chkOnlyFreeShipping->isChecked();
    o.IERetryWhenException = chkWebRetry->isChecked();
    // The keyword list and its type come from the stored settings, not from a control, so they
    // match what the filter dialog last saved.
    const KeywordSettings kw = loadKeywordSettings();
    o.KeywordsList = kw.keywords;
    o.KeywordType = kw.type;
    o.DescAddTitle = chkDescAddTitle->isChecked();
    o.AutoDelRecommend = chkAutoDelRecommend->isChecked();
    o.DownCustomArea = chkDownCustomArea->isChecked();
    o.DownloadWirelessDesc = chkDownloadWirelessDesc->isChecked();
    o.OnleOnePic = chkOnePic->isChecked();
    o.ItemPicSep = chkItemPicSep->isChecked();
    o.ChangePICMD5 = chkChangePicMD5->isChecked();
    o.AutoChangeImgSize = chkAutoChangeSize->isChecked();
    // Unlike the fields at the top, the width is read through numberOr without being written back,
    // and it is read even when auto-size is off.
    o.NewImgWidth = numberOr(edtNewWidth->text(), 1000);
    o.ImgHorizontal = chkHorImg->isChecked();
    o.NoSKUItem = chkNoSKUItem->isChecked();
    o.DoNotDownPic = chkDoNotDownPic->isChecked();
    o.DoNotDownSKU = chkDoNotDownSKU->isChecked();
    o.DoNotDownSKUPic = chkNoSKUPic->isChecked();
    // The per-attribute quantity is 0 when its box is unchecked; otherwise the field's number is
    // used without being written back.
    o.CustomSKUQuantity = chkSetSkuQuantity->isChecked() ? numberOr(edtSkuQuantity->text(), 102) : 0;
    o.AutoResizeMainPic = chkResizeMainPic->isChecked();
    return o;
}

} // namespace Taobao
