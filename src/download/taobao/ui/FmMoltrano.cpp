#include "FmMoltrano.h"

#include "FmDownloadFilter.h"
#include "download/taobao/WangwangAccounts.h"
#include "app/AppPath.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/PicturePool.h"
#include "app/Prompt.h"
#include "app/RunJournal.h"
#include "download/taobao/RunOptions.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/FetchPolicy.h"
#include "download/taobao/MarketHosts.h"
#include "download/taobao/ReadShop.h"
#include "web/BrowserHandOver.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace Taobao {


static QLineEdit *field(const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    return e;
}

TFmMoltrano::TFmMoltrano(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("下载宝贝--复制淘宝/天猫商品"));
    // Title bar and buttons above the task bar, whatever the screen.
    const QRect free = screen() ? screen()->availableGeometry() : QRect(0, 0, 900, 728);
    resize(std::min(900, free.width() - 16), std::min(680, free.height() - 48));
    auto *layout = new QVBoxLayout(this);
    rtsMain = new QTabWidget(this);
    layout->addWidget(rtsMain);

    // Settings page: the job-kind tabs above the options.
    tsSettings = new QWidget;
    auto *sl = new QVBoxLayout(tsSettings);
    rtsInput = new QTabWidget(tsSettings);
    rtsShop = buildShopTab();
    rtsCate = buildCateTab();
    rtsItemList = buildItemListTab();
    rtsBySTB = buildSearchTab();
    rtsDownloadByFX = buildFxTab();
    rtsDown = buildListTab();
    rtsOther = new QWidget;
    auto *ol = new QVBoxLayout(rtsOther);
    ol->addWidget(new QLabel(QStringLiteral("其它网站的宝贝请使用主窗口的其它下载功能。"), rtsOther));
    rtsShowOldDT = new QWidget;
    rtsShop->setObjectName(QStringLiteral("rtsShop"));
    rtsCate->setObjectName(QStringLiteral("rtsCate"));
    rtsItemList->setObjectName(QStringLiteral("rtsItemList"));
    rtsBySTB->setObjectName(QStringLiteral("rtsBySTB"));
    rtsDownloadByFX->setObjectName(QStringLiteral("rtsDownloadByFX"));
    rtsDown->setObjectName(QStringLiteral("rtsDown"));
    rtsInput->addTab(rtsShop, QStringLiteral("整店下载"));
    rtsInput->addTab(rtsCate, QStringLiteral("分类下载"));
    rtsInput->addTab(rtsItemList, QStringLiteral("单个下载"));
    rtsInput->addTab(rtsBySTB, QStringLiteral("搜索下载"));
    rtsInput->addTab(rtsDownloadByFX, QStringLiteral("分销平台"));
    rtsInput->addTab(rtsDown, QStringLiteral("复制/下载店铺宝贝"));
    rtsInput->addTab(rtsOther, QStringLiteral("下载其它"));
    rtsInput->addTab(rtsShowOldDT, QStringLiteral("显示经典下载方式"));
    sl->addWidget(rtsInput);
    sl->addWidget(buildOptions());
    rtsMain->addTab(tsSettings, QStringLiteral("下载设置"));

    tsDownLog = new QWidget;
    auto *ll = new QVBoxLayout(tsDownLog);
    mmoLog = new QPlainTextEdit(tsDownLog);
    mmoLog->setReadOnly(true);
    ll->addWidget(mmoLog);
    auto *progressRow = new QHBoxLayout;
    pbDown = new QProgressBar(tsDownLog);
    pbDown->setRange(0, 1);
    pbDown->setValue(0);
    pbDown->setTextVisible(true);
    lblCounters = new QLabel(tsDownLog);
    lblCounters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressRow->addWidget(pbDown, 1);
    progressRow->addWidget(lblCounters, 2);
    ll->addLayout(progressRow);
    rtsMain->addTab(tsDownLog, QStringLiteral("下载进度"));
    rtsWeb = buildBrowserTab();
    rtsMain->addTab(rtsWeb, QStringLiteral("淘宝网页"));

    auto *buttons = new QHBoxLayout;
    btnDown = new QPushButton(QStringLiteral("开始下载"), this);
    btnPause = new QPushButton(QStringLiteral("暂停"), this);
    btnStop = new QPushButton(QStringLiteral("停止"), this);
    btnCopyLog = new QPushButton(QStringLiteral("复制日志"), this);
    btnMinimize = new QPushButton(QStringLiteral("最小化"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // A long status text must not widen the dialog; on its own line the
    // buttons never cover it.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height());
    layout->addWidget(lblStatus);
    buttons->addStretch(1);
    for (QPushButton *b : {btnDown, btnPause, btnStop, btnCopyLog, btnMinimize, btnClose})
        buttons->addWidget(b);
    // 暂停 shows only while running and 复制日志 only on the log tab: their
    // places stay, so no button moves under the mouse when a run starts.
    for (QPushButton *b : {btnPause, btnCopyLog}) {
        QSizePolicy keep = b->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
    }
    layout->addLayout(buttons);

    connect(btnDown, &QPushButton::clicked, this, &TFmMoltrano::btnDownClick);
    connect(btnPause, &QPushButton::clicked, this, &TFmMoltrano::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TFmMoltrano::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmMoltrano::btnCloseClick);
    connect(btnCopyLog, &QPushButton::clicked, this, &TFmMoltrano::btnCopyLogClick);
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (parentWidget())
            parentWidget()->window()->showMinimized();
    });
    connect(rtsMain, &QTabWidget::currentChanged, this,
            [this] { btnCopyLog->setVisible(rtsMain->currentWidget() == tsDownLog); });
    connect(rtsInput, &QTabWidget::currentChanged, this, [this](int index) {
        if (rtsInput->widget(index) == rtsShowOldDT) {
            showClassicTabs(!m_classicShown);
            rtsInput->setCurrentWidget(rtsDown);
        }
        updateDependentControls();
    });

    tmrWWList = new QTimer(this);
    tmrWWList->setSingleShot(true);
    tmrWWList->setInterval(200);
    connect(tmrWWList, &QTimer::timeout, this, &TFmMoltrano::tmrWWListTimer);
    tmrProgress = new QTimer(this);
    tmrProgress->setInterval(300);
    connect(tmrProgress, &QTimer::timeout, this, &TFmMoltrano::updateProgress);

    wireDependencies();
    setIdle(true);
    btnCopyLog->setVisible(false);
    // FormCreate.
    chkDescAddTitle->setChecked(true);
    showClassicTabs(false);
    rtsInput->setCurrentWidget(rtsDown);
    updateKeywordCaption();
    restoreLastInputs();
}

// Keys of the [download] section for the last run's kind and address.
static const QString kDownloadSection = QStringLiteral("download");
static const QString kLastTab = QStringLiteral("LastTab");
static const QString kLastListKind = QStringLiteral("LastListKind");
static const QString kLastAddress = QStringLiteral("LastAddress");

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
    const int kind = config.integer(kDownloadSection, kLastListKind);
    if (kind >= 0 && kind < 6)
        radios[kind]->setChecked(true);
    if (tab == rtsShop) {
        // A seller name was kept when the run went by name.
        if (address.contains(QLatin1String("://")) || address.isEmpty()) {
            edtURL->setText(address);
        } else {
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

void TFmMoltrano::updateProgress()
{
    if (!m_job)
        return;
    const TReadShop::LiveCounters c = m_job->live();
    const int pictures = App::PicturePool::instance().running();
    // A shop page's count may be short of what its list pages show.
    const int total = c.total > 0 ? qMax(c.total, c.done) : 0;
    if (total > 0) {
        pbDown->setRange(0, total);
        pbDown->setValue(c.done);
    } else if (isRunning()) {
        pbDown->setRange(0, 0);   // busy: how many is not known yet
    }
    lblCounters->setText(QStringLiteral("宝贝 %1/%2，成功 %3 个，失败 %4 个，图片下载中 %5 张")
                             .arg(c.done)
                             .arg(total > 0 ? QString::number(total) : QStringLiteral("?"))
                             .arg(c.saved)
                             .arg(c.failed)
                             .arg(pictures));
}

TFmMoltrano::~TFmMoltrano()
{
    releaseJob();
}

void TFmMoltrano::releaseJob()
{
    if (!m_job)
        return;
    if (m_job->isFinished()) {
        delete m_job;
    } else {
        // The run ends after its current step (Stop aborts what waits on the
        // network); nobody waits for it here. Its browser proxy, shut down,
        // stays alive as long as the job that holds it.
        m_job->stop();
        if (m_job->isPaused())
            m_job->resume();
        if (m_proxy)
            m_proxy->shutDown();
        connect(m_job, &App::Job::finished, m_job, [proxy = m_proxy] {});
        m_job->releaseWhenFinished();
    }
    m_job = nullptr;
}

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
    connect(btnImport, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("导入宝贝地址"), QString(), QStringLiteral("文本文件(*.txt);;所有文件(*)"));
        QFile file(f);
        if (!f.isEmpty() && file.open(QIODevice::ReadOnly))
            mmoURLList->setPlainText(QString::fromUtf8(file.readAll()));
    });
    connect(btnChooseURL, &QPushButton::clicked, this, [] { App::showMessage(QStringLiteral("功能正在开发中...")); });
    return w;
}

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
    connect(mmoURList, &QPlainTextEdit::textChanged, this, &TFmMoltrano::updateDependentControls);
    return w;
}

QWidget *TFmMoltrano::buildOptions()
{
    auto *box = new QGroupBox(QStringLiteral("下载选项"));
    auto *g = new QGridLayout(box);
    int row = 0;
    auto addRow = [&](QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr) {
        g->addWidget(a, row, 0);
        if (b)
            g->addWidget(b, row, 1);
        if (c)
            g->addWidget(c, row, 2);
        ++row;
    };
    auto check = [&](const char *caption, bool on = false) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), box);
        c->setChecked(on);
        return c;
    };
    edtSpeedTime = field(QStringLiteral("0"), box);
    addRow(new QLabel(QStringLiteral("放慢下载速度,间隔(毫秒)： "), box), edtSpeedTime);
    edtDItemCount = field(QStringLiteral("100000"), box);
    cbbQuantityLimitType = new QComboBox(box);
    cbbQuantityLimitType->addItems({QStringLiteral("总共"), QStringLiteral("每行链接")});
    addRow(new QLabel(QStringLiteral("下载宝贝数量(个)： "), box), edtDItemCount, cbbQuantityLimitType);
    edtSKUCustomValueLen = field(QStringLiteral("0"), box);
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
    chkResizeMainPic = check("宝贝主图尺寸强制改为600*600");
    chkResizeMainPic->setVisible(false);
    g->addWidget(chkResizeMainPic, row++, 0);

    connect(btnRejectKeywords, &QPushButton::clicked, this, &TFmMoltrano::btnRejectKeywordsClick);
    connect(btnRefreshWW, &QPushButton::clicked, this, &TFmMoltrano::tmrWWListTimer);
    auto *scroll = new QScrollArea;
    scroll->setWidget(box);
    scroll->setWidgetResizable(true);
    return scroll;
}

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

    Web::EngineBrowser *engine = m_engine.get();
    connect(btnHome, &QPushButton::clicked, this, [engine] { engine->navigate(QUrl(Market::kHomePage)); });
    connect(btnGo, &QPushButton::clicked, this, [this, engine] {
        engine->navigate(QUrl::fromUserInput(edtWebURL->text().trimmed()));
    });
    connect(btnStopWeb, &QPushButton::clicked, this, [engine] { engine->stop(); });
    connect(btnRefresh, &QPushButton::clicked, this, [engine] { engine->reload(); });
    connect(chkDebugWB, &QCheckBox::toggled, this, [engine](bool on) { engine->setDebug(on); });
    connect(engine, &Web::EngineBrowser::urlChanged, this, [this](const QUrl &u) { edtWebURL->setText(u.toString()); });
    connect(engine, &Web::EngineBrowser::statusText, this, [this, engine](const QString &text) {
        webLog(text);
        if (text.contains(QStringLiteral("正在下载图片"))) {
            engine->stop();
            webLog(QStringLiteral("停止加载！"));
        }
    });
    // The engine's own words (net::ERR_...) are for the page log under the browser.
    connect(engine, &Web::EngineBrowser::logLine, this, &TFmMoltrano::webLog);
    connect(engine, &Web::EngineBrowser::userActionRequested, this, [this](const QString &message) {
        btnPause->setText(QStringLiteral("继续"));
        btnPause->setVisible(true);
        btnPause->setEnabled(true);
        rtsMain->setCurrentWidget(rtsWeb);
        App::showMessage(message.isEmpty() ? fetchPolicy().handOverMessage() : message);
    });
    return w;
}

void TFmMoltrano::webLog(const QString &text)
{
    if (mmoWebLog->blockCount() > 200)
        mmoWebLog->clear();
    mmoWebLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + u' ' + text);
}

void TFmMoltrano::wireDependencies()
{
    for (QCheckBox *c : {chkOnlyTitleAndURL, chkDoNotDownPic, chkDoNotDownSKU, chkSetSkuQuantity, chkAutoChangeSize,
                         chkNoRepeat})
        connect(c, &QCheckBox::toggled, this, &TFmMoltrano::updateDependentControls);
    connect(rbDownloadByURL, &QRadioButton::toggled, this, &TFmMoltrano::updateDependentControls);
    onListKindChanged();
}

void TFmMoltrano::updateDependentControls()
{
    const bool onlyTitle = chkOnlyTitleAndURL->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{
             chkOrgPrice, chkOnlyFreeShipping, chkDescAddTitle, chkAutoDelRecommend, chkDownCustomArea,
             chkDownloadWirelessDesc, chkOnePic, chkItemPicSep, chkNoSKUItem, chkDoNotDownPic, chkDoNotDownSKU,
             chkSetSkuQuantity, edtSKUCustomValueLen})
        w->setEnabled(!onlyTitle);
    const bool noPic = chkDoNotDownPic->isChecked();
    if (noPic || chkDoNotDownSKU->isChecked())
        chkNoSKUPic->setChecked(true);
    chkNoSKUPic->setEnabled(!onlyTitle && !noPic && !chkDoNotDownSKU->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{chkChangePicMD5, chkAutoChangeSize, chkHorImg, chkOnePic, chkItemPicSep})
        w->setEnabled(!onlyTitle && !noPic);
    edtNewWidth->setEnabled(chkAutoChangeSize->isEnabled() && chkAutoChangeSize->isChecked());
    edtSkuQuantity->setEnabled(chkSetSkuQuantity->isEnabled() && chkSetSkuQuantity->isChecked());
    for (QCheckBox *c : {chkfilterTitle, chkFilterPrice, chkFilterFirstImg})
        c->setEnabled(chkNoRepeat->isChecked());
    edtURL->setEnabled(rbDownloadByURL->isChecked());
    edtWW->setEnabled(!rbDownloadByURL->isChecked());

    // The per-line limit only means something for a list of two or more lines.
    int lines = 0;
    for (const QString &l : mmoURList->toPlainText().split(u'\n'))
        lines += l.trimmed().isEmpty() ? 0 : 1;
    const bool listKind = rbDTUserName->isChecked() || rbDTShopURL->isChecked() || rbDTCatURL->isChecked()
                          || rbDTSearch->isChecked();
    const bool perLine = rtsInput->currentWidget() == rtsDown && lines >= 2 && listKind;
    cbbQuantityLimitType->setEnabled(perLine);
    if (!perLine)
        cbbQuantityLimitType->setCurrentIndex(0);
}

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

void TFmMoltrano::showClassicTabs(bool show)
{
    m_classicShown = show;
    for (QWidget *w : {rtsShop, rtsCate, rtsItemList, rtsBySTB, rtsOther})
        rtsInput->setTabVisible(rtsInput->indexOf(w), show);
    rtsInput->setTabText(rtsInput->indexOf(rtsShowOldDT),
                         show ? QStringLiteral("隐藏经典下载方式") : QStringLiteral("显示经典下载方式"));
}

void TFmMoltrano::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (parentWidget() && !parentWidget()->window()->windowTitle().isEmpty())
        setWindowTitle(parentWidget()->window()->windowTitle());
    chkChangePicMD5->setChecked(false);
    updateKeywordCaption();
    if (chkWWList->isChecked())
        tmrWWList->start();
}

void TFmMoltrano::updateKeywordCaption()
{
    const KeywordSettings s = loadKeywordSettings();
    btnRejectKeywords->setText(keywordButtonCaption(s));
    QString style;
    if (!s.keywords.isEmpty())
        style = s.type == KeywordWhiteList ? QStringLiteral("color: green") : QStringLiteral("color: red");
    btnRejectKeywords->setStyleSheet(style);
}

void TFmMoltrano::btnRejectKeywordsClick()
{
    TFmDownloadFilter dlg(this);
    dlg.exec();
    updateKeywordCaption();
}

void TFmMoltrano::Log(const QString &text)
{
    if (mmoLog->blockCount() > kLogMemoMaxLines)
        mmoLog->clear();
    mmoLog->appendPlainText(downloadLogLine(text));
}

QString TFmMoltrano::logText() const { return mmoLog->toPlainText(); }

DownloadOptions TFmMoltrano::collectOptions()
{
    // Numeric fields are normalised in place, as the user then sees them.
    edtSKUCustomValueLen->setText(QString::number(numberOr(edtSKUCustomValueLen->text(), 16)));
    edtDItemCount->setText(QString::number(numberOr(edtDItemCount->text(), 1000000)));
    edtSpeedTime->setText(QString::number(numberOr(edtSpeedTime->text(), 0)));

    DownloadOptions o;
    QWidget *tab = rtsInput->currentWidget();
    o.isNewDown = tab == rtsDown;
    if (tab == rtsShop) {
        o.DownloadType = DownloadShop;
        o.DownloadByWW = rbDownloadByWW->isChecked();
        o.WW = edtWW->text().trimmed();
        o.ShopURL = o.DownloadByWW ? QStringLiteral("https://shop00000000.taobao.com/") : edtURL->text().trimmed();
        o.PageNum_Start = qBound(1, numberOr(edtPageNum_Start->text(), 1), 999999);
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
    o.DItemCount = edtDItemCount->text().toInt();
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
    o.NewImgWidth = numberOr(edtNewWidth->text(), 1000);
    o.ImgHorizontal = chkHorImg->isChecked();
    o.NoSKUItem = chkNoSKUItem->isChecked();
    o.DoNotDownPic = chkDoNotDownPic->isChecked();
    o.DoNotDownSKU = chkDoNotDownSKU->isChecked();
    o.DoNotDownSKUPic = chkNoSKUPic->isChecked();
    o.CustomSKUQuantity = chkSetSkuQuantity->isChecked() ? numberOr(edtSkuQuantity->text(), 102) : 0;
    o.AutoResizeMainPic = chkResizeMainPic->isChecked();
    return o;
}

bool TFmMoltrano::isRunning() const { return m_job && !m_job->isFinished(); }

void TFmMoltrano::btnDownClick()
{
    if (isRunning() || m_awaitingLogin)
        return;
    DownloadOptions o = collectOptions();
    const QString problem = checkStartInputs(o);
    if (!problem.isEmpty()) {
        App::showMessage(problem);
        return;
    }
    completeRunOptions(o);
    if (o.DownloadType == DownloadShop && !o.isNewDown && o.CatName.startsWith(QStringLiteral("分类_")))
        o.CatName.clear();
    m_downloaded = true;

    if (chkWWList->isChecked() && cbbWWName->currentIndex() >= 0) {
        // The run starts once the address is there (loginUrlRead).
        m_awaitingLogin = std::make_unique<DownloadOptions>(o);
        btnDown->setEnabled(false);
        accounts()->requestLoginUrl(cbbWWName->currentText());
        return;
    }
    startRun(o);
}

void TFmMoltrano::loginUrlRead(const QString &, const QString &url)
{
    if (!m_awaitingLogin)
        return;
    DownloadOptions o = *m_awaitingLogin;
    m_awaitingLogin.reset();
    o.LoginURL = url;   // empty on failure: the run starts without login
    startRun(o);
}

void TFmMoltrano::startRun(DownloadOptions o)
{
    const Web::EngineBrowser::KeptCookies kept = m_engine->keptCookies();
    o.TBCookie = kept.browser;
    o.CatCookie = kept.list;
    o.ItemCookie = kept.item;

    // An unfinished run of the same job: the user may take it up instead of starting over.
    qint64 resumeId = 0;
    try {
        App::RunJournal journal(App::db());
        journal.markCrashed();
        // Only a run that would get further is offered: "是" never means starting over.
        const auto run = journal.lastUnfinished(runKind(o), runAddresses(o));
        if (run && TReadShop::canContinue(*run)) {
            if (App::askYesNo(QStringLiteral("继续上次未完成的下载？\n（记录 %1，开始于 %2，已保存 %3 个宝贝）\n"
                                             "选“否”将重新下载到新的店铺。")
                                  .arg(run->id)
                                  .arg(run->started)
                                  .arg(run->saved)))
                resumeId = run->id;
        }
    } catch (const App::DbError &) {
        // Without the journal the run simply starts afresh; it says so in its log.
    }

    delete m_job;
    m_proxy = std::make_shared<Web::BrowserProxy>(m_engine.get());
    m_job = new TReadShop(o);
    m_job->setResume(resumeId);
    m_job->setBrowser(m_proxy.get());
    connect(m_job, &App::Job::logLine, this, [this](const QString &line) { Log(App::FixCharSet(line)); },
            Qt::QueuedConnection);
    connect(m_job, &App::Job::finished, this, &TFmMoltrano::jobEnded, Qt::QueuedConnection);
    saveLastInputs();
    m_job->start();
    setIdle(false);
    pbDown->setRange(0, 0);
    lblCounters->clear();
    tmrProgress->start();
    rtsMain->setCurrentWidget(tsDownLog);
}

void TFmMoltrano::setIdle(bool idle)
{
    btnDown->setEnabled(idle && !m_readingAccounts);
    btnStop->setEnabled(!idle);
    btnPause->setEnabled(!idle);
    btnPause->setVisible(!idle);
    btnPause->setText(QStringLiteral("暂停"));
}

void TFmMoltrano::btnPauseClick()
{
    if (m_proxy && m_proxy->isWaitingForUser()) {
        m_proxy->continueFromUser();
        btnPause->setText(QStringLiteral("暂停"));
        rtsMain->setCurrentWidget(tsDownLog);
        return;
    }
    if (!isRunning())
        return;
    if (m_job->isPaused()) {
        m_job->resume();
        btnPause->setText(QStringLiteral("暂停"));
        Log(QStringLiteral("继续下载..."));
    } else {
        m_job->pause();
        btnPause->setText(QStringLiteral("继续"));
        Log(QStringLiteral("下载已暂停，点“继续”接着下载。"));
    }
}

void TFmMoltrano::btnStopClick()
{
    if (!isRunning())
        return;
    Log(QStringLiteral("正在终止程序..."));
    m_job->stop();
    if (m_job->isPaused())
        m_job->resume();
    // A hand-over under way (page load or the user) waits no longer; the job
    // then sees the stop. The next run gets a new proxy.
    if (m_proxy)
        m_proxy->shutDown();
}

void TFmMoltrano::jobEnded()
{
    QCoreApplication::sendPostedEvents(this);   // log lines queued before the end
    tmrProgress->stop();
    updateProgress();
    // A run that went to its end is full; a stopped one shows how far it got.
    const bool stopped = m_job && m_job->isStopped();
    if (pbDown->maximum() == 0)
        pbDown->setRange(0, 1);
    if (!stopped)
        pbDown->setValue(pbDown->maximum());
    else if (pbDown->value() < 0)
        pbDown->setValue(0);
    setIdle(true);
    if (m_proxy)
        m_proxy->shutDown();
}

bool TFmMoltrano::waitForJob(int msecs)
{
    QElapsedTimer t;
    t.start();
    // Running, or ended but its end not yet handled here.
    while (isRunning() || (m_job && !btnDown->isEnabled())) {
        if (t.elapsed() > msecs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    return true;
}

void TFmMoltrano::btnCopyLogClick() { QApplication::clipboard()->setText(mmoLog->toPlainText()); }

void TFmMoltrano::btnCloseClick() { close(); }

void TFmMoltrano::reject() { close(); }

void TFmMoltrano::saveLogOnClose()
{
    const QString text = mmoLog->toPlainText();
    if (text.size() <= 20)
        return;
    QFile f(App::appFile(QStringLiteral("DLog.log")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

void TFmMoltrano::closeEvent(QCloseEvent *e)
{
    if (isRunning() && !App::askYesNo(QStringLiteral("正在下载宝贝，关闭窗口将停止下载。确定要停止下载并关闭窗口吗？"))) {
        e->ignore();
        return;
    }
    if (isRunning()) {
        QCoreApplication::sendPostedEvents(this);   // the log lines so far
        releaseJob();
        setIdle(true);
    }
    saveLogOnClose();
    e->accept();
    done(m_downloaded ? QDialog::Accepted : QDialog::Rejected);
}

WangwangAccounts *TFmMoltrano::accounts()
{
    if (!m_accounts) {
        m_accounts = std::make_unique<WangwangAccounts>();
        connect(m_accounts.get(), &WangwangAccounts::listRead, this, [this](const Web::AccountList::List &list) {
            cbbWWName->addItems(list.entries);
            for (const QString &line : list.logLines)
                Log(line);
            lblStatus->setText(list.status);
            lblStatus->setToolTip(list.status);
            m_readingAccounts = false;
            btnDown->setEnabled(!isRunning() && !m_awaitingLogin);
        });
        connect(m_accounts.get(), &WangwangAccounts::loginUrlRead, this, &TFmMoltrano::loginUrlRead);
    }
    return m_accounts.get();
}

void TFmMoltrano::tmrWWListTimer()
{
    // Reads the accounts only while the list is still empty.
    if (cbbWWName->count() > 0 || m_readingAccounts)
        return;
    m_readingAccounts = true;
    btnDown->setEnabled(false);
    const QString busy = QStringLiteral("正在获取已登录的旺旺账号列表，请稍候...");
    lblStatus->setText(busy);
    lblStatus->setToolTip(busy);
    Log(busy);
    accounts()->read();   // the accounts come to listRead
}

} // namespace Taobao
