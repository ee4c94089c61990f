// `karvelo-cli download`: the Taobao/Tmall download job of the download
// dialog, headless, with the same log lines on standard output.
#include "CliCommand.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/ReadShop.h"
#include "web/NetSettings.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic_int g_interrupts{0};

void onInterrupt(int)
{
    if (g_interrupts.fetch_add(1) >= 1)
        _exit(130);   // a second Ctrl-C does not wait for the current item
}

const char kUsage[] =
    "usage: karvelo-cli [--program-dir DIR] download KIND [options]\n"
    "kinds (one):\n"
    "  --shop URL                 whole shop by its address (--start-page N)\n"
    "  --seller NAME              whole shop found by the seller's name (--start-page N)\n"
    "  --category URL             in-shop category or in-shop search address (--name LABEL)\n"
    "  --items FILE               item addresses, one a line (--name LABEL)\n"
    "  --search URL / --fx URL    search result / distribution platform pages (--name LABEL)\n"
    "  --list FILE --list-kind seller|shop|category|item|search\n"
    "                             list-driven job; --no-split-save keeps one shop for the list\n"
    "options (dialog defaults in brackets):\n"
    "  --speed MS                 pause after every saved item [0]\n"
    "  --max-items N              stop after N saved items [100000]; --per-line counts per list line\n"
    "  --sku-name-len N           maximum length of custom SKU value names, 0 unlimited [0]\n"
    "  --only-title-url           store only title, address, list picture and price\n"
    "  --no-repeat [--repeat-title] [--repeat-price] [--repeat-first-img]\n"
    "                             skip items stored before unless a watched field changed\n"
    "  --download-repeat          also download an item shown twice in one run\n"
    "  --org-price                keep the list price, not the promotion price\n"
    "  --only-free-shipping       skip items without free shipping\n"
    "  --no-browser-retry         no browser hand-over after failed fetches [on]\n"
    "  --keywords FILE            title keywords, one a line [Config/download_keywords.txt]\n"
    "  --keyword-type black|white [qzConfig.ini download/keywordtype]\n"
    "  --no-desc-title            do not append the title to a description without text\n"
    "  --keep-recommend           keep recommendation modules in the description\n"
    "  --custom-area              add the shop's custom description area\n"
    "  --no-wireless-desc         do not fetch the mobile description\n"
    "  --one-pic                  only the first main picture\n"
    "  --pic-folders              one picture folder per item\n"
    "  --change-md5               re-encode main pictures so their digest changes\n"
    "  --max-width N              shrink main pictures wider than N\n"
    "  --mirror                   mirror main pictures\n"
    "  --no-sku-item              skip items that have SKUs\n"
    "  --no-pic / --no-sku / --no-sku-pic\n"
    "  --sku-quantity N           fixed stock for every SKU\n"
    "  --resize-main-pic          request 600x600 main pictures\n"
    "  --login-file               log in with the address kept in login.txt\n"
    "  --no-browser               never hand pages to the browser engine (offscreen otherwise;\n"
    "                             a page that needs a person counts as a failed fetch)\n";

// The real browser engine, offscreen, started only when a page first needs it
// (starting it costs seconds). No person can act on an offscreen page: a page
// that still needs one ends its fetch as failed, with a line saying why.
class HeadlessBrowser final : public Web::Browser
{
public:
    explicit HeadlessBrowser(std::function<void(const QString &)> log) : m_log(std::move(log)) {}
    ~HeadlessBrowser() override
    {
        if (m_proxy)
            m_proxy->shutDown();
    }

    void navigate(const QString &url) override { proxy()->navigate(url); }
    bool waitForLoad(int timeoutMs) override { return proxy()->waitForLoad(timeoutMs); }
    QString documentHtml() override { return proxy()->documentHtml(); }
    QString cookie() override { return proxy()->cookie(); }
    QString currentUrl() override { return proxy()->currentUrl(); }
    void stop() override { proxy()->stop(); }
    void reload() override { proxy()->reload(); }
    void setBusy(bool busy) override { proxy()->setBusy(busy); }
    bool waitForUser(const QString &) override
    {
        m_log(QStringLiteral("该网页需要登录或输入验证码，命令行下无人处理，按读取失败计：") + proxy()->currentUrl());
        return false;
    }

private:
    Web::BrowserProxy *proxy()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_proxy) {
            // The engine lives on the main thread, which runs the event loop.
            auto make = [this] {
                m_engine = std::make_unique<Web::EngineBrowser>();
                m_proxy = std::make_unique<Web::BrowserProxy>(m_engine.get());
            };
            if (QThread::currentThread() == qApp->thread())
                make();
            else
                QMetaObject::invokeMethod(qApp, make, Qt::BlockingQueuedConnection);
        }
        return m_proxy.get();
    }

    std::function<void(const QString &)> m_log;
    QMutex m_mutex;
    std::unique_ptr<Web::EngineBrowser> m_engine;
    std::unique_ptr<Web::BrowserProxy> m_proxy;
};

struct Parsed {
    Taobao::DownloadOptions o;
    bool ok = true;
    QString error;
    bool loginFile = false;
    bool noBrowser = false;
    QString keywordsFile;
    QString keywordType;
    int kinds = 0;
};

QString readFile(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(f.readAll()) : QString();
}

Parsed parse(const QStringList &args)
{
    Parsed p;
    Taobao::DownloadOptions &o = p.o;
    auto fail = [&](const QString &e) { p.ok = false; p.error = e; };
    for (int i = 0; i < args.size() && p.ok; ++i) {
        const QString a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                fail(a + QStringLiteral(" needs a value"));
                return {};
            }
            return args[++i];
        };
        auto number = [&]() -> int {
            const QString v = value();
            bool ok = false;
            const int n = v.toInt(&ok);
            if (p.ok && !ok)
                fail(a + QStringLiteral(" needs a number"));
            return n;
        };
        auto file = [&]() -> QString {
            const QString path = value();
            bool ok = false;
            const QString text = readFile(path, &ok);
            if (p.ok && !ok)
                fail(QStringLiteral("cannot read ") + path);
            return text;
        };
        if (a == QLatin1String("--shop")) {
            o.DownloadType = Taobao::DownloadShop;
            o.ShopURL = value();
            ++p.kinds;
        } else if (a == QLatin1String("--seller")) {
            o.DownloadType = Taobao::DownloadShop;
            o.DownloadByWW = true;
            o.WW = value();
            o.ShopURL = QStringLiteral("https://shop00000000.taobao.com/");   // replaced by the search result
            ++p.kinds;
        } else if (a == QLatin1String("--category")) {
            o.DownloadType = Taobao::DownloadCategory;
            o.ShopURL = o.CatURL = value();
            ++p.kinds;
        } else if (a == QLatin1String("--search") || a == QLatin1String("--fx")) {
            o.DownloadType = a == QLatin1String("--search") ? Taobao::DownloadSearch : Taobao::DownloadDistribution;
            o.CatURL = value();
            ++p.kinds;
        } else if (a == QLatin1String("--items")) {
            o.DownloadType = Taobao::DownloadItemList;
            o.Items = file();
            ++p.kinds;
        } else if (a == QLatin1String("--list")) {
            o.isNewDown = true;
            o.URList = file();
            ++p.kinds;
        } else if (a == QLatin1String("--list-kind")) {
            static const QStringList kinds{"seller", "shop", "category", "item", "search"};
            o.NewDownType = int(kinds.indexOf(value()));
            if (p.ok && o.NewDownType < 0)
                fail(QStringLiteral("--list-kind: seller, shop, category, item or search"));
        } else if (a == QLatin1String("--name")) {
            o.CatName = value();
        } else if (a == QLatin1String("--start-page")) {
            o.PageNum_Start = number();
        } else if (a == QLatin1String("--no-split-save")) {
            o.SplitSave = false;
        } else if (a == QLatin1String("--speed")) {
            o.SpeedTime = number();
        } else if (a == QLatin1String("--max-items")) {
            o.DItemCount = number();
        } else if (a == QLatin1String("--per-line")) {
            o.DItemCountType = 1;
        } else if (a == QLatin1String("--sku-name-len")) {
            o.SKUCustomValueLen = number();
        } else if (a == QLatin1String("--only-title-url")) {
            o.OnlyTitleAndURL = true;
        } else if (a == QLatin1String("--no-repeat")) {
            o.NoRepeat = true;
        } else if (a == QLatin1String("--repeat-title")) {
            o.RepeatFilterTitle = true;
        } else if (a == QLatin1String("--repeat-price")) {
            o.RepeatFilterPrice = true;
        } else if (a == QLatin1String("--repeat-first-img")) {
            o.RepeatFilterFirstImg = true;
        } else if (a == QLatin1String("--download-repeat")) {
            o.DownloadRepeatItem = true;
        } else if (a == QLatin1String("--org-price")) {
            o.OrgPrice = true;
        } else if (a == QLatin1String("--only-free-shipping")) {
            o.OnlyFreeShipping = true;
        } else if (a == QLatin1String("--no-browser-retry")) {
            o.IERetryWhenException = false;
        } else if (a == QLatin1String("--keywords")) {
            p.keywordsFile = value();
        } else if (a == QLatin1String("--keyword-type")) {
            p.keywordType = value();
            if (p.ok && p.keywordType != QLatin1String("black") && p.keywordType != QLatin1String("white"))
                fail(QStringLiteral("--keyword-type: black or white"));
        } else if (a == QLatin1String("--no-desc-title")) {
            o.DescAddTitle = false;
        } else if (a == QLatin1String("--keep-recommend")) {
            o.AutoDelRecommend = false;
        } else if (a == QLatin1String("--custom-area")) {
            o.DownCustomArea = true;
        } else if (a == QLatin1String("--no-wireless-desc")) {
            o.DownloadWirelessDesc = false;
        } else if (a == QLatin1String("--one-pic")) {
            o.OnleOnePic = true;
        } else if (a == QLatin1String("--pic-folders")) {
            o.ItemPicSep = true;
        } else if (a == QLatin1String("--change-md5")) {
            o.ChangePICMD5 = true;
        } else if (a == QLatin1String("--max-width")) {
            o.AutoChangeImgSize = true;
            o.NewImgWidth = number();
        } else if (a == QLatin1String("--mirror")) {
            o.ImgHorizontal = true;
        } else if (a == QLatin1String("--no-sku-item")) {
            o.NoSKUItem = true;
        } else if (a == QLatin1String("--no-pic")) {
            o.DoNotDownPic = o.DoNotDownSKUPic = true;
        } else if (a == QLatin1String("--no-sku")) {
            o.DoNotDownSKU = o.DoNotDownSKUPic = true;
        } else if (a == QLatin1String("--no-sku-pic")) {
            o.DoNotDownSKUPic = true;
        } else if (a == QLatin1String("--sku-quantity")) {
            o.CustomSKUQuantity = number();
        } else if (a == QLatin1String("--resize-main-pic")) {
            o.AutoResizeMainPic = true;
        } else if (a == QLatin1String("--login-file")) {
            p.loginFile = true;
        } else if (a == QLatin1String("--no-browser")) {
            p.noBrowser = true;
        } else {
            fail(QStringLiteral("unknown option ") + a);
        }
    }
    if (p.ok && p.kinds != 1)
        fail(QStringLiteral("give exactly one of --shop, --seller, --category, --items, --list"));
    if (p.ok && o.isNewDown && o.NewDownType < 0)
        fail(QStringLiteral("--list needs --list-kind"));
    return p;
}

int runDownload(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    Parsed p = parse(args);
    if (!p.ok) {
        err << p.error << "\n\n" << kUsage;
        return 2;
    }
    if (!Cli::openProgramDatabase())
        return 1;
    Web::initNetSettings();

    Taobao::DownloadOptions &o = p.o;
    // The list label is optional here: a blank one gets the dialog's default name.
    if (o.DownloadType != Taobao::DownloadShop && !o.isNewDown && o.CatName.trimmed().isEmpty())
        o.CatName = QStringLiteral("分类_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString problem = Taobao::checkStartInputs(o);
    if (!problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    if ((o.isNewDown && o.NewDownType == Taobao::NewDownSearch)
        || (!o.isNewDown && (o.DownloadType == Taobao::DownloadSearch || o.DownloadType == Taobao::DownloadDistribution))) {
        err << "search result and distribution platform walks are not available in this build\n";
        return 1;
    }
    Taobao::KeywordSettings kw = Taobao::loadKeywordSettings();
    if (!p.keywordsFile.isEmpty()) {
        bool ok = false;
        kw.keywords = readFile(p.keywordsFile, &ok).split(u'\n');
        if (!ok) {
            err << "cannot read " << p.keywordsFile << '\n';
            return 1;
        }
        for (QString &k : kw.keywords)
            k = k.trimmed();
        kw.keywords.removeAll(QString());
    }
    if (!p.keywordType.isEmpty())
        kw.type = p.keywordType == QLatin1String("white") ? Taobao::KeywordWhiteList : Taobao::KeywordBlackList;
    if (const QString e = Taobao::checkKeywordSettings(kw, true); !e.isEmpty()) {
        err << e << '\n';
        return 1;
    }
    o.KeywordsList = kw.keywords;
    o.KeywordType = kw.type;
    if (p.loginFile) {
        o.LoginURL = Taobao::loginUrlFromFile();
        if (o.LoginURL.isEmpty())
            err << "login.txt is missing or empty: the run starts without login\n";
    }
    Taobao::completeRunOptions(o);
    o.InteractiveBrowser = false;

    Taobao::TReadShop job(o);
    std::unique_ptr<HeadlessBrowser> browser;
    if (!p.noBrowser) {
        browser = std::make_unique<HeadlessBrowser>([&job](const QString &line) {
            QMetaObject::invokeMethod(&job, [&job, line] { emit job.logLine(line); }, Qt::QueuedConnection);
        });
        job.setBrowser(browser.get());
    }
    const bool tty = isatty(fileno(stderr));
    qint64 seen = 0;
    auto clearProgress = [&] {
        if (tty)
            err << "\r\x1b[K" << Qt::flush;
    };
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
        clearProgress();
        out << Taobao::downloadLogLine(line) << '\n' << Qt::flush;
    }, Qt::QueuedConnection);
    QObject::connect(&job, &App::Job::progress, &job, [&](qint64 done, qint64) { seen = done; }, Qt::QueuedConnection);
    QObject::connect(&job, &App::Job::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    std::signal(SIGINT, onInterrupt);
    QTimer poll;
    bool stopAsked = false;
    QObject::connect(&poll, &QTimer::timeout, &job, [&] {
        if (g_interrupts.load() > 0 && !stopAsked) {
            stopAsked = true;
            clearProgress();
            out << Taobao::downloadLogLine(QStringLiteral("正在终止程序...")) << '\n' << Qt::flush;
            job.stop();
        }
        if (tty)
            err << "\r\x1b[K" << "宝贝 " << seen << " | 图片下载中 " << Taobao::PicturePool::instance().running()
                << Qt::flush;
    });
    poll.start(200);
    job.start();
    QCoreApplication::exec();
    job.wait();
    poll.stop();
    QCoreApplication::processEvents();   // the last queued log lines
    // Pictures may still be on their way; the files must be complete before exit.
    if (Taobao::PicturePool::instance().running() > 0)
        Taobao::PicturePool::instance().waitForIdle();
    clearProgress();
    std::signal(SIGINT, SIG_DFL);
    return job.failure().isEmpty() ? 0 : 1;
}

const Cli::Registrar reg({QStringLiteral("download"),
                          QStringLiteral("download a Taobao/Tmall shop, seller, category, item list or list file"),
                          runDownload});

} // namespace
