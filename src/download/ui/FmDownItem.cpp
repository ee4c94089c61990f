#include "FmDownItem.h"

#include "BrowserJob.h"
#include "WorkerFields.h"
#include "app/FixCharSet.h"
#include "app/Job.h"
#include "app/ui/JobPanel.h"
#include "app/Prompt.h"
#include "download/ContinueRun.h"
#include "download/DownItemOptions.h"
#include "download/registry/Marketplaces.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Download {

namespace {

int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

const QString kHome1688 = QStringLiteral("https://www.1688.com/");

} // namespace

struct TFmDownItem::MarketTab {
    Marketplace::DialogTab tab;
    QList<DownItemKind> kinds;
    QString marketId;   // empty: the platform cannot be downloaded yet
};

namespace {

// One tab per registered marketplace that asks for one, then the planned
// ones, in the order of their places.
QList<TFmDownItem::MarketTab> dialogTabs()
{
    QList<TFmDownItem::MarketTab> found;
    for (const Marketplace *m : marketplaces()) {
        const Marketplace::DialogTab tab = m->dialogTab();
        if (!tab.caption.isEmpty())
            found.append({tab, m->jobKinds(), m->id()});
    }
    for (const PlannedTab &planned : plannedTabs())
        if (std::none_of(found.cbegin(), found.cend(),
                         [&](const TFmDownItem::MarketTab &s) { return s.tab.shopType == planned.tab.shopType; }))
            found.append({planned.tab, planned.kinds, {}});
    std::stable_sort(found.begin(), found.end(), [](const TFmDownItem::MarketTab &a, const TFmDownItem::MarketTab &b) {
        return a.tab.shopType < b.tab.shopType;
    });
    return found;
}

} // namespace

TFmDownItem::TFmDownItem(int DType, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmDownItem"));
    if (parent)
        setWindowTitle(parent->window()->windowTitle());
    auto *l = new QVBoxLayout(this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pgcDownType"));
    for (const MarketTab &page : dialogTabs())
        m_tabs->addTab(buildMarketTab(page), page.tab.caption);
    m_browserTab = buildBrowserTab();
    m_tabs->addTab(m_browserTab, QStringLiteral("网页"));
    l->addWidget(m_tabs, 1);
    l->addWidget(buildOptions());

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(kMaxLogLines - 1);
    const auto stamped = [](const QString &text) {
        return QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
    };
    m_panel->setOwnLineFormat(stamped);
    m_panel->setJobLineFormat([stamped](const QString &line) { return stamped(App::FixCharSet(line)); });
    m_panel->setStopLine(QStringLiteral("正在停止，请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::Release);
    // A hand-over under way waits no longer.
    m_panel->setOnStop([this] {
        if (m_proxy)
            m_proxy->shutDown();
    });
    m_down = button("btnDown", QStringLiteral("下载"));
    QPushButton *stopButton = m_panel->stopButton();
    m_panel->bottomRow()->removeWidget(stopButton);
    buttons->addWidget(stopButton);
    m_pause = button("btnPause", QStringLiteral("暂停"));
    QPushButton *minimize = button("btnMinimize", QStringLiteral("最小化"));
    QPushButton *clear = button("btnClear", QStringLiteral("清空"));
    QPushButton *close = button("btnClose", QStringLiteral("关闭"));
    buttons->addStretch(1);
    m_resume = button("btnResume", QStringLiteral("继续上次未完成的下载"));
    // 继续 shows only while a page waits for the user: its place stays, so
    // the buttons after it never move.
    QSizePolicy keep = m_pause->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_pause->setSizePolicy(keep);
    l->addLayout(buttons);
    l->addWidget(m_panel, 1);

    connect(m_down, &QPushButton::clicked, this, &TFmDownItem::btnDownClick);
    connect(m_resume, &QPushButton::clicked, this, &TFmDownItem::btnResumeClick);
    connect(m_panel, &App::JobPanel::ended, this, &TFmDownItem::jobEnded);
    connect(m_pause, &QPushButton::clicked, this, &TFmDownItem::btnPauseClick);
    connect(minimize, &QPushButton::clicked, this, [this] {
        if (parentWidget())
            parentWidget()->window()->showMinimized();
    });
    connect(clear, &QPushButton::clicked, m_panel, &App::JobPanel::clearLog);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        // The browser page takes the whole window; the others leave room for the options.
        const bool web = m_tabs->currentWidget() == m_browserTab;
        findChild<QWidget *>(QStringLiteral("pnlOptions"))->setVisible(!web);
        if (web)
            showMaximized();
        else if (isMaximized())
            showNormal();
        updateKindControls();
    });

    for (int i = 0; i < m_tabs->count(); ++i) {
        const int shopType = m_tabs->widget(i)->property("shopType").toInt();
        if (m_tabs->widget(i)->property("hiddenUnlessAsked").toBool())
            m_tabs->setTabVisible(i, DType == shopType);
        if (shopType == DType)
            m_tabs->setCurrentIndex(i);
    }
    setIdle(true);
    updateKindControls();
    resize(760, 560);
}

TFmDownItem::~TFmDownItem()
{
    // Here, while the proxy the stop hook shuts down is still there.
    m_panel->releaseJob();
}

QWidget *TFmDownItem::buildMarketTab(const MarketTab &page)
{
    auto *w = new QWidget(this);
    w->setObjectName(page.tab.tabName);
    w->setProperty("shopType", page.tab.shopType);
    w->setProperty("marketId", page.marketId);
    w->setProperty("hiddenUnlessAsked", page.tab.hiddenUnlessAsked);
    w->setProperty("addressKind", page.tab.addressKind);
    w->setProperty("countKind", page.tab.countKind);
    QStringList fieldNames;
    for (const Marketplace::DialogField &f : page.tab.fields)
        fieldNames << f.name;
    w->setProperty("fieldNames", fieldNames);
    auto *l = new QVBoxLayout(w);
    auto *kinds = new QHBoxLayout;
    auto *group = new QButtonGroup(w);
    group->setObjectName(page.tab.kindsName);
    int id = 0;
    for (const DownItemKind &kind : page.kinds) {
        auto *rb = new QRadioButton(kind.caption, w);
        group->addButton(rb, id++);
        kinds->addWidget(rb);
    }
    if (group->button(0))
        group->button(0)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &TFmDownItem::updateKindControls);
    kinds->addStretch(1);
    l->addLayout(kinds);
    if (!page.tab.hint.isEmpty())
        l->addWidget(new QLabel(page.tab.hint, w));
    auto *memo = new QPlainTextEdit(w);
    memo->setObjectName(page.tab.listName);
    l->addWidget(memo, 1);
    if (page.tab.offersSplitSave) {
        auto *multi = new QCheckBox(QStringLiteral("分开保存"), w);
        multi->setObjectName(QStringLiteral("chkMultiSave"));
        l->addWidget(multi);
    }
    if (!page.tab.fields.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const Marketplace::DialogField &f : page.tab.fields) {
            if (f.isCheckBox) {
                auto *box = new QCheckBox(f.label, w);
                box->setObjectName(f.name);
                box->setChecked(f.checked);
                row->addWidget(box);
            } else {
                row->addWidget(new QLabel(f.label, w));
                auto *edit = new QLineEdit(f.value, w);
                edit->setObjectName(f.name);
                row->addWidget(edit);
            }
        }
        row->addStretch(1);
        l->addLayout(row);
    }
    return w;
}

QWidget *TFmDownItem::buildBrowserTab()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("tsCurPage"));
    auto *l = new QVBoxLayout(w);
    auto *row = new QHBoxLayout;
    auto *url = new QLineEdit(kHome1688, w);
    url->setObjectName(QStringLiteral("edtWebURL"));
    auto *open = new QPushButton(QStringLiteral("打开"), w);
    open->setObjectName(QStringLiteral("btnWebOpen"));
    auto *refresh = new QPushButton(QStringLiteral("刷新"), w);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    auto *home = new QPushButton(QStringLiteral("打开阿里"), w);
    home->setObjectName(QStringLiteral("btnTaobao"));
    auto *stop = new QPushButton(QStringLiteral("停止打开"), w);
    stop->setObjectName(QStringLiteral("btnWebStop"));
    auto *debug = new QCheckBox(QStringLiteral("调试"), w);
    debug->setObjectName(QStringLiteral("chkDebugWB"));
    row->addWidget(url, 1);
    for (QWidget *b : std::initializer_list<QWidget *>{open, refresh, home, stop, debug})
        row->addWidget(b);
    l->addLayout(row);

    m_engine = std::make_unique<Web::EngineBrowser>();
    m_view = new QWebEngineView(w);
    m_view->setObjectName(QStringLiteral("wb"));
    m_view->setPage(m_engine->page());
    l->addWidget(m_view, 1);

    Web::EngineBrowser *engine = m_engine.get();
    connect(open, &QPushButton::clicked, this, [engine, url] { engine->navigate(QUrl::fromUserInput(url->text().trimmed())); });
    connect(home, &QPushButton::clicked, this, [engine] { engine->navigate(QUrl(kHome1688)); });
    connect(stop, &QPushButton::clicked, this, [engine] { engine->stop(); });
    connect(refresh, &QPushButton::clicked, this, [engine] { engine->reload(); });
    // The engine's debug lines show addresses and the cookie names, never
    // cookie values.
    connect(debug, &QCheckBox::toggled, this, [engine](bool on) { engine->setDebug(on); });
    connect(engine, &Web::EngineBrowser::urlChanged, this, [url](const QUrl &u) { url->setText(u.toString()); });
    connect(engine, &Web::EngineBrowser::logLine, this, &TFmDownItem::Log);
    connect(engine, &Web::EngineBrowser::userActionRequested, this, [this](const QString &message) {
        m_pause->setText(QStringLiteral("继续"));
        m_pause->setVisible(true);
        m_pause->setEnabled(true);
        m_tabs->setCurrentWidget(m_browserTab);
        App::showMessage(message);
    });
    return w;
}

QWidget *TFmDownItem::buildOptions()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("pnlOptions"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto check = [w](const char *name, const QString &caption) {
        auto *c = new QCheckBox(caption, w);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto edit = [w](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, w);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(90);
        return e;
    };
    auto *row1 = new QHBoxLayout;
    m_onlyTitle = check("chkOnlyTitleAndURL", QStringLiteral("仅下载标题与宝贝链接(速度最快)"));
    row1->addWidget(m_onlyTitle);
    row1->addWidget(new QLabel(QStringLiteral("下载间隔时间(ms)"), w));
    row1->addWidget(edit("edtSleepTime", QStringLiteral("0")));
    auto *countLabel = new QLabel(QStringLiteral("下载数量:"), w);
    countLabel->setObjectName(QStringLiteral("lblDownItemCount"));
    row1->addWidget(countLabel);
    m_itemCount = edit("edtDownItemCount", QStringLiteral("100000"));
    row1->addWidget(m_itemCount);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(check("chkAutoChangeSize", QStringLiteral("主图片尺寸宽度最大设为:")));
    row2->addWidget(edit("edtNewWidth", QStringLiteral("600")));
    row2->addWidget(check("chkDownloadCustomAreaDesc", QStringLiteral("下载自定义区域宝贝描述")));
    row2->addWidget(check("chkOnlyOnePic", QStringLiteral("只下载第一张主图")));
    row2->addStretch(1);
    l->addLayout(row1);
    l->addLayout(row2);
    l->addWidget(new WorkerFields(w));
    return w;
}

int TFmDownItem::activeShopType() const
{
    return m_tabs->currentWidget()->property("shopType").toInt();
}

void TFmDownItem::updateKindControls()
{
    const int shopType = activeShopType();
    const QButtonGroup *group = shopType ? m_tabs->currentWidget()->findChild<QButtonGroup *>() : nullptr;
    const int kind = group ? group->checkedId() : -1;
    // Item addresses have no list title: the title-only mode makes no sense there.
    QWidget *tab = m_tabs->currentWidget();
    const bool itemAddresses = shopType && kind >= 0 && kind == tab->property("addressKind").toInt();
    if (itemAddresses)
        m_onlyTitle->setChecked(false);
    m_onlyTitle->setEnabled(!itemAddresses);
    const bool search = shopType && kind >= 0 && kind == tab->property("countKind").toInt();
    m_itemCount->setVisible(search);
    findChild<QWidget *>(QStringLiteral("lblDownItemCount"))->setVisible(search);
}

DownItemOptions TFmDownItem::collectOptions() const
{
    DownItemOptions o;
    loadCookieSettings(o);
    QWidget *tab = m_tabs->currentWidget();
    o.ShopType = activeShopType();
    if (const QButtonGroup *group = tab->findChild<QButtonGroup *>())
        o.DownType = group->checkedId();
    if (const QPlainTextEdit *memo = tab->findChild<QPlainTextEdit *>())
        o.URLStr = memo->toPlainText().trimmed();
    auto checked = [this](const char *name) {
        const QCheckBox *c = findChild<QCheckBox *>(QString::fromLatin1(name));
        return c && c->isChecked();
    };
    auto text = [this](const char *name) {
        const QLineEdit *e = findChild<QLineEdit *>(QString::fromLatin1(name));
        return e ? e->text() : QString();
    };
    o.OnlyTitleAndURL = checked("chkOnlyTitleAndURL");
    o.MultiSave = checked("chkMultiSave");
    o.DownItemCount = numberOr(text("edtDownItemCount"), 100000);
    o.SpeedTime = numberOr(text("edtSleepTime"), 0);
    o.AutoChangeImgSize = checked("chkAutoChangeSize");
    o.NewImgWidth = numberOr(text("edtNewWidth"), 1000);
    o.DownloadCustomAreaDesc = checked("chkDownloadCustomAreaDesc");
    o.OnleOnePic = checked("chkOnlyOnePic");
    findChild<WorkerFields *>()->fill(o);
    for (const QString &name : tab->property("fieldNames").toStringList()) {
        if (const QCheckBox *box = tab->findChild<QCheckBox *>(name))
            o.Fields.insert(name, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (const QLineEdit *edit = tab->findChild<QLineEdit *>(name))
            o.Fields.insert(name, edit->text());
    }
    return o;
}

void TFmDownItem::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // FormShow: empty memos and the hint lines.
    for (QPlainTextEdit *memo : findChildren<QPlainTextEdit *>())
        memo->clear();
    for (const QString &line : {QStringLiteral("阿里巴巴提示:"),
                                QStringLiteral("下载阿里巴巴商品偶尔会有限IP的现象，被限后下载的数据会不正确。"),
                                QStringLiteral("解决方法有以下二种："),
                                QStringLiteral("1.手工打开任意一个阿里巴巴商品页面,然后手工输入验证码,再继续下载。"),
                                QStringLiteral("2.自行更换IP再继续。")})
        Log(line);
}

void TFmDownItem::Log(const QString &text)
{
    m_panel->log(text);
}

QString TFmDownItem::logText() const
{
    return m_panel->logText();
}

bool TFmDownItem::isRunning() const
{
    return m_panel->isRunning();
}

void TFmDownItem::setIdle(bool idle)
{
    m_down->setEnabled(idle);
    m_resume->setEnabled(idle);
    m_pause->setVisible(false);
    m_pause->setText(QStringLiteral("暂停"));
}

void TFmDownItem::btnDownClick()
{
    if (isRunning())
        return;
    DownItemOptions o = collectOptions();
    if (addressLines(o.URLStr).isEmpty()) {
        App::showMessage(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    const Marketplace *market = marketplace(m_tabs->currentWidget()->property("marketId").toString());
    if (!market) {
        App::showMessage(QStringLiteral("该平台的下载暂不可用。"));
        return;
    }
    if (const QString refusal = market->checkOptions(o); !refusal.isEmpty()) {
        App::showMessage(refusal);
        return;
    }
    // A person sits at this dialog: restricted pages wait for "继续".
    o.InteractiveBrowser = true;
    startJob([market, &o](Web::Browser *browser) { return market->crawl(o, browser); });
}

void TFmDownItem::btnResumeClick()
{
    if (isRunning())
        return;
    const Marketplace *market = marketplace(m_tabs->currentWidget()->property("marketId").toString());
    if (!market || !market->resumable()) {
        App::showMessage(QStringLiteral("没有未完成的下载，无需继续。"));
        return;
    }
    // Every job kind of the tab's marketplace ("1688/shop", "1688/items", ...).
    startJob([market](Web::Browser *browser) { return continueLastRun(*market, market->id() + QLatin1Char('/'), browser); });
}

void TFmDownItem::startJob(const MakeBrowserJob &make)
{
    std::shared_ptr<Web::BrowserProxy> proxy = startBrowserJob(m_panel, m_engine.get(), make);
    if (!proxy)
        return;
    m_proxy = std::move(proxy);
    m_downloaded = true;
    setResult(QDialog::Accepted);
    Log(QStringLiteral("下载线程已启动，正准备下载..."));
    setIdle(false);
}

void TFmDownItem::btnPauseClick()
{
    if (m_proxy && m_proxy->isWaitingForUser()) {
        m_proxy->continueFromUser();
        m_pause->setVisible(false);
        m_tabs->setCurrentIndex(0);
    }
}

void TFmDownItem::jobEnded()
{
    Log(QStringLiteral("下载线程结束."));
    setIdle(true);
    if (m_proxy)
        m_proxy->shutDown();
}

bool TFmDownItem::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

void TFmDownItem::reject()
{
    close();
}

void TFmDownItem::closeEvent(QCloseEvent *e)
{
    const bool wasRunning = isRunning();
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    if (wasRunning)
        setIdle(true);
    e->accept();
    done(m_downloaded ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace Download
