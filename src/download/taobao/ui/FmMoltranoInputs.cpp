// The input tabs of each job kind, the options box and the browser page of
// the download dialog: what the controls are and where they sit.
#include "FmMoltrano.h"

#include "app/Prompt.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/FetchPolicy.h"
#include "download/taobao/MarketHosts.h"
#include "web/engine/EngineBrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Taobao {

// Makes a line edit with the given starting text, parented to the given widget so Qt deletes it
// with that widget; every text field in these tabs is made through it.
static QLineEdit *field(const QString &text, QWidget *parent)
{
    return new QLineEdit(text, parent);
}

// Sets each listed control's object name to its member name as written, so it can be found by
// name, for example by tests. Every pointer in the table is dereferenced, so this must run after
// all the build methods, including buildBrowserTab (which creates wb, chkDebugWB, edtWebURL and
// mmoWebLog).
void TFmMoltrano::nameControls()
{
    // Every control answers to its own name.
#define KARVELO_NAMED(w) {w, #w}
    // KARVELO_NAMED pairs each pointer with its own spelling through the # stringizing operator;
    // the macro is undefined right after the table so it stays local to this method.
    const std::pair<QObject *, const char *> names[] = {
        KARVELO_NAMED(rbDownloadByURL), KARVELO_NAMED(rbDownloadByWW), KARVELO_NAMED(edtURL),
        KARVELO_NAMED(edtWW), KARVELO_NAMED(edtPageNum_Start), KARVELO_NAMED(edtCatURL),
        KARVELO_NAMED(edtShopName), KARVELO_NAMED(mmoURLList), KARVELO_NAMED(edtName),
        KARVELO_NAMED(edtSTBURL), KARVELO_NAMED(edtSTBName), KARVELO_NAMED(edtFXURL), KARVELO_NAMED(edtFXName),
        KARVELO_NAMED(rbDTUserName), KARVELO_NAMED(rbDTShopURL), KARVELO_NAMED(rbDTCatURL),
        KARVELO_NAMED(rbDTItemURL), KARVELO_NAMED(rbDTSearch), KARVELO_NAMED(rbDTOther),
        KARVELO_NAMED(lblURList), KARVELO_NAMED(mmoURList), KARVELO_NAMED(chkSplitSave),
        KARVELO_NAMED(edtSpeedTime), KARVELO_NAMED(edtWorkers), KARVELO_NAMED(edtHostLimit),
        KARVELO_NAMED(edtHostSpacing), KARVELO_NAMED(edtDItemCount), KARVELO_NAMED(edtSKUCustomValueLen),
        KARVELO_NAMED(cbbQuantityLimitType), KARVELO_NAMED(chkOnlyTitleAndURL), KARVELO_NAMED(chkNoRepeat),
        KARVELO_NAMED(chkfilterTitle), KARVELO_NAMED(chkFilterPrice), KARVELO_NAMED(chkFilterFirstImg),
        KARVELO_NAMED(chkDownloadRepeatItem), KARVELO_NAMED(chkOrgPrice), KARVELO_NAMED(chkOnlyFreeShipping),
        KARVELO_NAMED(chkWebRetry), KARVELO_NAMED(chkWWList), KARVELO_NAMED(chkDescAddTitle),
        KARVELO_NAMED(chkAutoDelRecommend), KARVELO_NAMED(chkDownCustomArea),
        KARVELO_NAMED(chkDownloadWirelessDesc), KARVELO_NAMED(chkOnePic), KARVELO_NAMED(chkItemPicSep),
        KARVELO_NAMED(chkChangePicMD5), KARVELO_NAMED(chkAutoChangeSize), KARVELO_NAMED(chkHorImg),
        KARVELO_NAMED(chkNoSKUItem), KARVELO_NAMED(chkDoNotDownPic), KARVELO_NAMED(chkDoNotDownSKU),
        KARVELO_NAMED(chkNoSKUPic), KARVELO_NAMED(chkSetSkuQuantity), KARVELO_NAMED(chkResizeMainPic),
        KARVELO_NAMED(chkDebugWB), KARVELO_NAMED(edtNewWidth), KARVELO_NAMED(edtSkuQuantity),
        KARVELO_NAMED(cbbWWName), KARVELO_NAMED(btnRejectKeywords), KARVELO_NAMED(btnRefreshWW),
        KARVELO_NAMED(btnChooseURL), KARVELO_NAMED(edtWebURL), KARVELO_NAMED(mmoWebLog), KARVELO_NAMED(wb),
    };
#undef KARVELO_NAMED
    // The names are plain ASCII identifiers, so fromLatin1 turns them into the same text.
    for (const auto &[w, name] : names)
        w->setObjectName(QString::fromLatin1(name));
}

// Builds the shop tab from two radio buttons, one for a short shop address and one for a seller
// name, each paired with its own field. The address mode is checked here, so one mode is always
// selected, and updateDependentControls enables only the field of the checked mode. The start page
// begins at 1; collectOptions bounds it to 1..999999.
QWidget *TFmMoltrano::buildShopTab()
{
    auto *w = new QWidget;
    auto *f = new QFormLayout(w);
    rbDownloadByURL = new QRadioButton(QStringLiteral("按店铺短地址下载"), w);
    rbDownloadByWW = new QRadioButton(QStringLiteral("按卖家名称下载"), w);
    rbDownloadByURL->setChecked(true);
    edtURL = field({}, w);
    edtWW = field({}, w);
    edtPageNum_Start = field(QStringLiteral("1"), w);
    f->addRow(rbDownloadByURL, edtURL);
    f->addRow(rbDownloadByWW, edtWW);
    f->addRow(QStringLiteral("从第几页开始："), edtPageNum_Start);
    return w;
}

// Holds a category or in-shop search address and a download name; collectOptions copies the
// trimmed address into both CatURL and ShopURL.
QWidget *TFmMoltrano::buildCateTab()
{
    auto *w = new QWidget;
    auto *f = new QFormLayout(w);
    edtCatURL = field({}, w);
    edtShopName = field({}, w);
    f->addRow(QStringLiteral("店内分类或搜索地址："), edtCatURL);
    f->addRow(QStringLiteral("下载名称："), edtShopName);
    return w;
}

// Builds the item-list tab: a multi-line box of item addresses over a row with the name field and
// the import, clear and choose buttons. The row layout gets its parent when it is added to l.
QWidget *TFmMoltrano::buildItemListTab()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    mmoURLList = new QPlainTextEdit(w);
    edtName = field({}, w);
    auto *row = new QHBoxLayout;
    auto *btnImport = new QPushButton(QStringLiteral("导入"), w);
    auto *btnClear = new QPushButton(QStringLiteral("清空"), w);
    btnChooseURL = new QPushButton(QStringLiteral("打开网页筛选宝贝链接"), w);
    row->addWidget(new QLabel(QStringLiteral("下载名称："), w));
    row->addWidget(edtName, 1);
    row->addWidget(btnImport);
    row->addWidget(btnClear);
    row->addWidget(btnChooseURL);
    l->addWidget(mmoURLList);
    l->addLayout(row);
    connect(btnClear, &QPushButton::clicked, mmoURLList, &QPlainTextEdit::clear);
    // Import replaces the box's text rather than appending to it, using the whole chosen file read
    // as UTF-8.
    connect(btnImport, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("导入宝贝地址"), QString(), QStringLiteral("文本文件(*.txt);;所有文件(*)"));
        QFile file(f);
        // A cancelled dialog gives an empty name, and because && short-circuits, open is then
        // never tried; a file that cannot be opened also leaves the box as it was.
        if (!f.isEmpty() && file.open(QIODevice::ReadOnly))
            mmoURLList->setPlainText(QString::fromUtf8(file.readAll()));
    });
    // The choose-links button only shows a message; it opens no page.
    connect(btnChooseURL, &QPushButton::clicked, this, [] { App::showMessage(QStringLiteral("功能正在开发中...")); });
    return w;
}

// Holds a search-result address and a name; collectOptions trims both and maps this tab to
// DownloadSearch.
QWidget *TFmMoltrano::buildSearchTab()
{
    auto *w = new QWidget;
    auto *f = new QFormLayout(w);
    edtSTBURL = field({}, w);
    edtSTBName = field({}, w);
    f->addRow(QStringLiteral("搜索结果地址："), edtSTBURL);
    f->addRow(QStringLiteral("下载名称："), edtSTBName);
    return w;
}

// The same pair of fields as the search tab; collectOptions maps this tab to DownloadDistribution.
QWidget *TFmMoltrano::buildFxTab()
{
    auto *w = new QWidget;
    auto *f = new QFormLayout(w);
    edtFXURL = field({}, w);
    edtFXName = field({}, w);
    f->addRow(QStringLiteral("请输入搜索结果页面地址"), edtFXURL);
    f->addRow(QStringLiteral("下载名称(随便写,方便你记住的)"), edtFXName);
    return w;
}

// Builds the list tab, where one radio choice sets the kind of every line in the list box. All six
// radios share the group box, so Qt's auto-exclusive buttons allow only one to be checked. None is
// checked here, so until restoreLastInputs or the user picks one, onListKindChanged finds no kind.
QWidget *TFmMoltrano::buildListTab()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *group = new QGroupBox(QStringLiteral("下载方式(淘宝或天猫)"), w);
    auto *gl = new QHBoxLayout(group);
    rbDTUserName = new QRadioButton(QStringLiteral("淘宝账号名称"), group);
    rbDTShopURL = new QRadioButton(QStringLiteral("店铺首页短地址"), group);
    rbDTCatURL = new QRadioButton(QStringLiteral("店内分类/搜索地址"), group);
    rbDTItemURL = new QRadioButton(QStringLiteral("宝贝地址列表"), group);
    rbDTSearch = new QRadioButton(QStringLiteral("综合搜索结果地址"), group);
    rbDTOther = new QRadioButton(QStringLiteral("下载其它"), group);
    for (QRadioButton *r : {rbDTUserName, rbDTShopURL, rbDTCatURL, rbDTItemURL, rbDTSearch, rbDTOther}) {
        gl->addWidget(r);
        // Switching from one radio to another emits toggled on both, so the handler can run twice
        // per switch; it rebuilds everything from the current state each time, so the outcome is
        // the same.
        connect(r, &QRadioButton::toggled, this, &TFmMoltrano::onListKindChanged);
    }
    l->addWidget(group);
    lblURList = new QLabel(w);
    mmoURList = new QPlainTextEdit(w);
    chkSplitSave = new QCheckBox(QStringLiteral("分开保存"), w);
    chkSplitSave->setChecked(true);
    l->addWidget(lblURList);
    l->addWidget(mmoURList);
    l->addWidget(chkSplitSave);
    // Each edit of the list recounts its non-blank lines, which decides whether the per-line
    // quantity limit may be chosen.
    connect(mmoURList, &QPlainTextEdit::textChanged, this, &TFmMoltrano::updateDependentControls);
    return w;
}

// Builds the options box as a three-column grid inside a scroll area. addRow puts up to three
// widgets in the next row and moves the shared row counter on; check makes a checkbox with a
// caption and a starting state. The starting values set here are what collectOptions reads unless
// the user changes them.
QWidget *TFmMoltrano::buildOptions()
{
    auto *box = new QGroupBox(QStringLiteral("下载选项"));
    auto *g = new QGridLayout(box);
    int row = 0;
    // Captures row by reference, so every call advances the same counter.
    auto addRow = [&](QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr) {
        g->addWidget(a, row, 0);
        if (b)
            g->addWidget(b, row, 1);
        if (c)
            g->addWidget(c, row, 2);
        ++row;
    };
    // Captions are UTF-8 literals decoded with fromUtf8; box is the parent, so each checkbox
    // belongs to the group box.
    auto check = [&](const char *caption, bool on = false) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), box);
        c->setChecked(on);
        return c;
    };
    edtSpeedTime = field(QStringLiteral("0"), box);
    addRow(new QLabel(QStringLiteral("放慢下载速度,间隔(毫秒)： "), box), edtSpeedTime);
    // More than one: each site host is then asked politely (limit, spacing, slowing down when told).
    edtWorkers = field(QStringLiteral("1"), box);
    addRow(new QLabel(QStringLiteral("同时下载宝贝数(个)： "), box), edtWorkers);
    // Per-host request limit and spacing share one row; collectOptions bounds them to 0..16 and
    // 0..8000 ms.
    edtHostLimit = field(QStringLiteral("0"), box);
    edtHostSpacing = field(QStringLiteral("0"), box);
    addRow(new QLabel(QStringLiteral("每个网站同时请求数/间隔(毫秒)： "), box), edtHostLimit, edtHostSpacing);
    edtDItemCount = field(QStringLiteral("100000"), box);
    // The combo's index becomes DItemCountType (0 for a total, 1 for each link line);
    // updateDependentControls enables it only when a per-line limit makes sense.
    cbbQuantityLimitType = new QComboBox(box);
    cbbQuantityLimitType->addItems({QStringLiteral("总共"), QStringLiteral("每行链接")});
    addRow(new QLabel(QStringLiteral("下载宝贝数量(个)： "), box), edtDItemCount, cbbQuantityLimitType);
    edtSKUCustomValueLen = field(QStringLiteral("0"), box);
    // A maximum length of 3 keeps the typed value to three characters at most before
    // collectOptions rewrites it.
    edtSKUCustomValueLen->setMaxLength(3);
    addRow(new QLabel(QStringLiteral("sku自定义名称最大长度： "), box), edtSKUCustomValueLen);
    chkOnlyTitleAndURL = check("仅下载标题与宝贝链接(速度最快)");
    addRow(chkOnlyTitleAndURL);
    chkNoRepeat = check("过滤已经下载过的宝贝,以下内容有变则重下载: ");
    chkfilterTitle = check("宝贝标题");
    chkFilterPrice = check("宝贝价格");
    chkFilterFirstImg = check("第一张主图");
    addRow(chkNoRepeat, chkfilterTitle, chkFilterPrice);
    addRow(chkFilterFirstImg);
    chkDownloadRepeatItem = check("下载重复显示的宝贝");
    chkOrgPrice = check("使用宝贝原价(非折后价)");
    chkOnlyFreeShipping = check("只下载包邮商品");
    addRow(chkDownloadRepeatItem, chkOrgPrice, chkOnlyFreeShipping);
    chkWebRetry = check("下载异常时使用IE方式重试", true);
    chkWWList = check("遇到需要登录的地址使用该账号：", true);
    cbbWWName = new QComboBox(box);
    btnRefreshWW = new QPushButton(QStringLiteral("刷新列表"), box);
    addRow(chkWebRetry);
    // The refresh button runs tmrWWListTimer, the timer's handler, at once.
    addRow(chkWWList, cbbWWName, btnRefreshWW);
    btnRejectKeywords = new QPushButton(QStringLiteral("下载时标题过滤关键词设置"), box);
    addRow(btnRejectKeywords);
    chkDescAddTitle = check("如宝贝详情没有文字,自动在最后追加宝贝标题", true);
    chkAutoDelRecommend = check("自动删除描述里的宝贝推荐与促销模块", true);
    chkDownCustomArea = check("下载描述自定义区域内容");
    addRow(chkDescAddTitle, chkAutoDelRecommend, chkDownCustomArea);
    chkDownloadWirelessDesc = check("下载手机端详情", true);
    chkOnePic = check("只下载第一张主图");
    chkItemPicSep = check("宝贝主图分文件夹保存");
    addRow(chkDownloadWirelessDesc, chkOnePic, chkItemPicSep);
    chkChangePicMD5 = check("改变主图MD5值");
    chkAutoChangeSize = check("主图片尺寸宽度最大设为:");
    // The width starts at 600, and collectOptions reads it whether or not the resize box is
    // checked.
    edtNewWidth = field(QStringLiteral("600"), box);
    addRow(chkChangePicMD5, chkAutoChangeSize, edtNewWidth);
    chkHorImg = check("主图水平翻转(避开盗图提示)");
    chkNoSKUItem = check("不下载带销售属性的宝贝");
    chkDoNotDownPic = check("不下载图片");
    addRow(chkHorImg, chkNoSKUItem, chkDoNotDownPic);
    chkDoNotDownSKU = check("不下载销售属性");
    chkNoSKUPic = check("不下载销售属性图片");
    addRow(chkDoNotDownSKU, chkNoSKUPic);
    chkSetSkuQuantity = check("指定每个销售属性下的宝贝数量:");
    edtSkuQuantity = field(QStringLiteral("100"), box);
    addRow(chkSetSkuQuantity, edtSkuQuantity);
    // The forced-resize box is built unchecked and hidden but still placed on its own row, so
    // collectOptions can read it into AutoResizeMainPic.
    chkResizeMainPic = check("宝贝主图尺寸强制改为600*600");
    chkResizeMainPic->setVisible(false);
    g->addWidget(chkResizeMainPic, row++, 0);

    connect(btnRejectKeywords, &QPushButton::clicked, this, &TFmMoltrano::btnRejectKeywordsClick);
    connect(btnRefreshWW, &QPushButton::clicked, this, &TFmMoltrano::tmrWWListTimer);
    // The scroll area, not the group box, is returned for the caller to place; setWidgetResizable
    // lets the box stretch to the area's width.
    auto *scroll = new QScrollArea;
    scroll->setWidget(box);
    scroll->setWidgetResizable(true);
    return scroll;
}

// Builds the browser page from a toolbar row, a web view and a short page log. It creates
// m_engine, replacing any engine made before, and the view shows the engine's page, so navigation
// done through the engine appears here.
QWidget *TFmMoltrano::buildBrowserTab()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *row = new QHBoxLayout;
    auto *btnHome = new QPushButton(QStringLiteral("打开淘宝网"), w);
    edtWebURL = field({}, w);
    auto *btnGo = new QPushButton(QStringLiteral("打开"), w);
    auto *btnStopWeb = new QPushButton(QStringLiteral("停止打开"), w);
    auto *btnRefresh = new QPushButton(QStringLiteral("刷新"), w);
    chkDebugWB = new QCheckBox(QStringLiteral("调试"), w);
    row->addWidget(btnHome);
    row->addWidget(edtWebURL, 1);
    for (QWidget *b : std::initializer_list<QWidget *>{btnGo, btnStopWeb, btnRefresh, chkDebugWB})
        row->addWidget(b);
    l->addLayout(row);

    m_engine = std::make_unique<Web::EngineBrowser>();
    m_engine->setMarketPolicy(&fetchPolicy());
    wb = new QWebEngineView(w);
    wb->setPage(m_engine->page());
    l->addWidget(wb, 1);
    mmoWebLog = new QPlainTextEdit(w);
    mmoWebLog->setReadOnly(true);
    mmoWebLog->setMaximumHeight(90);
    l->addWidget(mmoWebLog);

    // The lambdas capture the raw engine pointer and use this as their context object, so they are
    // disconnected once the dialog is destroyed.
    Web::EngineBrowser *engine = m_engine.get();
    connect(btnHome, &QPushButton::clicked, this, [engine] { engine->navigate(QUrl(Market::kHomePage)); });
    connect(btnGo, &QPushButton::clicked, this, [this, engine] {
        engine->navigate(QUrl::fromUserInput(edtWebURL->text().trimmed()));
    });
    connect(btnStopWeb, &QPushButton::clicked, this, [engine] { engine->stop(); });
    connect(btnRefresh, &QPushButton::clicked, this, [engine] { engine->reload(); });
    connect(chkDebugWB, &QCheckBox::toggled, this, [engine](bool on) { engine->setDebug(on); });
    connect(engine, &Web::EngineBrowser::urlChanged, this, [this](const QUrl &u) { edtWebURL->setText(u.toString()); });
    // Every status line goes to the page log; once one reports that images are being downloaded,
    // loading is stopped and the page is kept without its remaining pictures.
    connect(engine, &Web::EngineBrowser::statusText, this, [this, engine](const QString &text) {
        webLog(text);
        if (text.contains(QStringLiteral("正在下载图片"))) {
            engine->stop();
            webLog(QStringLiteral("停止加载！"));
        }
    });
    // The engine's own words (net::ERR_...) are for the page log under the browser.
    connect(engine, &Web::EngineBrowser::logLine, this, &TFmMoltrano::webLog);
    // When the engine asks the user to act on the page, the pause button becomes a visible,
    // enabled continue button and the browser page is brought forward; an empty message falls back
    // to the fetch policy's hand-over text.
    connect(engine, &Web::EngineBrowser::userActionRequested, this, [this](const QString &message) {
        btnPause->setText(QStringLiteral("继续"));
        btnPause->setVisible(true);
        btnPause->setEnabled(true);
        rtsMain->setCurrentWidget(rtsWeb);
        App::showMessage(message.isEmpty() ? fetchPolicy().handOverMessage() : message);
    });
    return w;
}

// Appends one line stamped yyyyMMddhhmmss. Once the log holds more than 200 lines it is cleared
// completely before the next line, so older lines go all at once: the entry after the 201st line
// starts a fresh log.
void TFmMoltrano::webLog(const QString &text)
{
    if (mmoWebLog->blockCount() > 200)
        mmoWebLog->clear();
    mmoWebLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + u' ' + text);
}

} // namespace Taobao
