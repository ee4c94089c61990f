// The download dialog driven offscreen: input checks, option collection, the
// keyword dialog, and a whole run against the fake shop.
#include "../FullShop.h"
#include "../SearchFixtures.h"
#include "../ShopFixtures.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/DownloadSetup.h"
#include "download/taobao/ui/FmDownloadFilter.h"
#include "download/taobao/ui/FmMoltrano.h"

#include <QCheckBox>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Taobao;

namespace {

class FmMoltranoTest : public ::testing::Test {
protected:
    ProgramFolder m_folder;
    App::ScriptedPrompt m_prompt;
    App::PromptGuard m_guard{&m_prompt};
};

// A control of the dialog, found by its name.
template <class W = QWidget>
W *w(const QWidget &dlg, const char *name)
{
    W *c = dlg.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace

// The classic whole-shop tab with the fake shop's address, no account list.
static void askForWholeShop(TFmMoltrano &dlg)
{
    w<QCheckBox>(dlg, "chkWWList")->setChecked(false);
    dlg.showClassicTabs(true);
    w<QTabWidget>(dlg, "rtsInput")->setCurrentWidget(w(dlg, "rtsShop"));
    w<QLineEdit>(dlg, "edtURL")->setText(ShopFixtures::kShop);
}

TEST_F(FmMoltranoTest, InputChecksKeepTheJobFromStarting)
{
    struct Case { std::function<void(TFmMoltrano &)> setUp; const char *message; };
    const Case cases[] = {
        {[](TFmMoltrano &d) { d.showClassicTabs(true); w<QTabWidget>(d, "rtsInput")->setCurrentWidget(w(d, "rtsShop")); w<QLineEdit>(d, "edtURL")->setText("abcde"); },
         "您还没有填写店铺地址"},
        {[](TFmMoltrano &d) { d.showClassicTabs(true); w<QTabWidget>(d, "rtsInput")->setCurrentWidget(w(d, "rtsShop")); w<QLineEdit>(d, "edtURL")->setText("我的小店铺名字"); },
         "店铺地址不是有效的网址，请填写以 https:// 开头的店铺首页地址，例如 https://shop123456.taobao.com/"},
        {[](TFmMoltrano &d) { d.showClassicTabs(true); w<QTabWidget>(d, "rtsInput")->setCurrentWidget(w(d, "rtsShop")); w<QRadioButton>(d, "rbDownloadByWW")->setChecked(true); },
         "您还没有填写旺旺名"},
        {[](TFmMoltrano &d) { d.showClassicTabs(true); w<QTabWidget>(d, "rtsInput")->setCurrentWidget(w(d, "rtsCate")); w<QLineEdit>(d, "edtCatURL")->setText("https://x"); },
         "请先输入资料."},
        {[](TFmMoltrano &) {}, "请先选择下载类型."},
        {[](TFmMoltrano &d) { w<QRadioButton>(d, "rbDTShopURL")->setChecked(true); }, "请先输入下载内容."},
    };
    for (const Case &c : cases) {
        TFmMoltrano dlg;
        c.setUp(dlg);
        dlg.btnDownClick();
        EXPECT_EQ(m_prompt.messages().value(m_prompt.messages().size() - 1), QString::fromUtf8(c.message));
        EXPECT_FALSE(dlg.hasDownloaded()) << c.message;
        EXPECT_FALSE(dlg.isRunning());
    }
}

TEST_F(FmMoltranoTest, ClassicTabsToggleAndOptionDefaults)
{
    TFmMoltrano dlg;
    auto *input = w<QTabWidget>(dlg, "rtsInput");
    const int shopTab = input->indexOf(w(dlg, "rtsShop"));
    EXPECT_FALSE(input->isTabVisible(shopTab));
    EXPECT_TRUE(input->isTabVisible(input->indexOf(w(dlg, "rtsDownloadByFX"))));
    input->setCurrentWidget(w(dlg, "rtsShowOldDT"));
    EXPECT_TRUE(input->isTabVisible(shopTab));
    EXPECT_EQ(input->tabText(input->indexOf(w(dlg, "rtsShowOldDT"))), "隐藏经典下载方式");
    EXPECT_EQ(input->currentWidget(), w(dlg, "rtsDown"));

    // Numbers the user mistyped are normalised in place.
    w<QLineEdit>(dlg, "edtDItemCount")->setText("abc");
    w<QLineEdit>(dlg, "edtSKUCustomValueLen")->setText("x");
    w<QLineEdit>(dlg, "edtNewWidth")->setText("wide");
    DownloadOptions o = dlg.collectOptions();
    EXPECT_EQ(w<QLineEdit>(dlg, "edtDItemCount")->text(), "1000000");
    EXPECT_EQ(o.SKUCustomValueLen, 16);
    EXPECT_EQ(o.NewImgWidth, 1000);
    EXPECT_TRUE(o.isNewDown);
    EXPECT_TRUE(o.SplitSave);
    EXPECT_TRUE(o.IERetryWhenException);
    EXPECT_TRUE(o.DescAddTitle);
    EXPECT_TRUE(o.DownloadWirelessDesc);
    EXPECT_EQ(o.CustomSKUQuantity, 0);
    w<QCheckBox>(dlg, "chkSetSkuQuantity")->setChecked(true);
    w<QLineEdit>(dlg, "edtSkuQuantity")->setText("lots");
    EXPECT_EQ(dlg.collectOptions().CustomSKUQuantity, 102);

    // "不下载图片" ticks and locks the SKU picture box.
    w<QCheckBox>(dlg, "chkDoNotDownPic")->setChecked(true);
    EXPECT_TRUE(w<QCheckBox>(dlg, "chkNoSKUPic")->isChecked());
    EXPECT_FALSE(w<QCheckBox>(dlg, "chkNoSKUPic")->isEnabled());
    EXPECT_FALSE(w<QCheckBox>(dlg, "chkHorImg")->isEnabled());

    // The per-line limit needs a list of two or more lines of a list kind.
    w<QRadioButton>(dlg, "rbDTShopURL")->setChecked(true);
    w<QPlainTextEdit>(dlg, "mmoURList")->setPlainText("https://a.taobao.com\n");
    EXPECT_FALSE(w<QComboBox>(dlg, "cbbQuantityLimitType")->isEnabled());
    w<QPlainTextEdit>(dlg, "mmoURList")->setPlainText("https://a.taobao.com\nhttps://b.taobao.com\n");
    EXPECT_TRUE(w<QComboBox>(dlg, "cbbQuantityLimitType")->isEnabled());
    w<QRadioButton>(dlg, "rbDTItemURL")->setChecked(true);
    EXPECT_FALSE(w<QComboBox>(dlg, "cbbQuantityLimitType")->isEnabled());
}

TEST_F(FmMoltranoTest, KeywordDialogStoresListAndType)
{
    TFmDownloadFilter f;
    w<QRadioButton>(f, "rbWhite")->setChecked(true);
    w<QPlainTextEdit>(f, "mmoKeywords")->setPlainText("  \n   ");
    EXPECT_FALSE(f.btnOKClick());
    EXPECT_EQ(m_prompt.messages().value(0), "选择白名单请至少设置一个关键字! 不然白名单里没有关键字，下载什么呢？");

    w<QRadioButton>(f, "rbBlack")->setChecked(true);
    w<QPlainTextEdit>(f, "mmoKeywords")->setPlainText(" 仿品 \n\n山寨");
    ASSERT_TRUE(f.btnOKClick());
    EXPECT_EQ(QString::fromUtf8(m_folder.read("Config/download_keywords.txt")), "仿品\r\n山寨\r\n");
    const KeywordSettings s = loadKeywordSettings();
    EXPECT_EQ(s.type, KeywordBlackList);
    TFmMoltrano dlg;
    EXPECT_EQ(w<QPushButton>(dlg, "btnRejectKeywords")->text(), "关键字黑名单(2个)");
}

TEST_F(FmMoltranoTest, RunsTheShopAndKeepsTheLog)
{
    ::Test::FakeMarket market;
    ShopFixtures::serveShop(market);
    {
        TFmMoltrano dlg;
        w<QCheckBox>(dlg, "chkWWList")->setChecked(false);
        w<QCheckBox>(dlg, "chkOnlyTitleAndURL")->setChecked(true);
        // The classic shop tab: the list kinds first ask the real browser engine
        // for a list cookie, and tests never leave the loopback.
        dlg.showClassicTabs(true);
        w<QTabWidget>(dlg, "rtsInput")->setCurrentWidget(w(dlg, "rtsShop"));
        w<QLineEdit>(dlg, "edtURL")->setText(ShopFixtures::kShop);
        dlg.btnDownClick();
        EXPECT_TRUE(dlg.hasDownloaded());
        EXPECT_EQ(w<QTabWidget>(dlg, "rtsMain")->currentWidget(), w(dlg, "tsDownLog"));
        EXPECT_FALSE(w<QPushButton>(dlg, "btnDown")->isEnabled());
        ASSERT_TRUE(dlg.waitForJob(60000));
        EXPECT_TRUE(w<QPushButton>(dlg, "btnDown")->isEnabled());
        EXPECT_TRUE(dlg.logText().contains(QRegularExpression(
            "\\d{8} \\d\\d:\\d\\d:\\d\\d:  程序执行完毕，共下载 7 个宝贝, 成功 6 个，失败 0 个")))
            << dlg.logText().toStdString();
        // The progress beside the log ends full, with the run's counts.
        EXPECT_GT(w<QProgressBar>(dlg, "pbDown")->maximum(), 0);
        EXPECT_EQ(w<QProgressBar>(dlg, "pbDown")->value(), w<QProgressBar>(dlg, "pbDown")->maximum());
        EXPECT_TRUE(w<QLabel>(dlg, "lblCounters")->text().startsWith(QStringLiteral("宝贝 7/7，成功 6 个，失败 0 个")))
            << w<QLabel>(dlg, "lblCounters")->text().toStdString();
        dlg.btnCloseClick();
    }
    {
        // The next dialog opens on the kind and address of the last run.
        TFmMoltrano next;
        EXPECT_EQ(w<QTabWidget>(next, "rtsInput")->currentWidget(), w(next, "rtsShop"));
        EXPECT_EQ(w<QLineEdit>(next, "edtURL")->text(), ShopFixtures::kShop);
    }
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops[0].ShopID), 6);
    EXPECT_TRUE(QString::fromUtf8(m_folder.read("DLog.log")).contains("正在读取店铺资料,请稍候..."));
}

TEST_F(FmMoltranoTest, StopAndCloseEndARunWhoseItemPageHangs)
{
    ::Test::FakeMarket market;
    ShopFixtures::serveShop(market);
    ::Test::FakeMarket::Response hang;
    hang.hang = true;
    market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", hang);
    for (const bool close : {false, true}) {
        market.clearRequests();
        auto *dlg = new TFmMoltrano;
        w<QCheckBox>(*dlg, "chkWWList")->setChecked(false);
        dlg->showClassicTabs(true);
        w<QTabWidget>(*dlg, "rtsInput")->setCurrentWidget(w(*dlg, "rtsShop"));
        w<QLineEdit>(*dlg, "edtURL")->setText(ShopFixtures::kShop);
        dlg->show();
        w<QPushButton>(*dlg, "btnDown")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::itemHits(market) > 0; }, 30000));
        if (close) {
            // Closing asks first; 否 keeps the run going.
            // (The start before was offered the stopped run of the first round, and said no.)
            const qsizetype before = m_prompt.asked().size();
            m_prompt.answers = {false, true};
            dlg->btnCloseClick();
            ASSERT_EQ(m_prompt.asked().size(), before + 1);
            EXPECT_EQ(m_prompt.asked()[before].kind, "question");
            EXPECT_TRUE(m_prompt.asked()[before].text.contains("停止下载")) << m_prompt.asked()[before].text.toStdString();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_TRUE(dlg->isRunning());
            // 是: closing neither waits for the job nor leaves it reporting to a dead dialog.
            dlg->btnCloseClick();
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_FALSE(dlg->isRunning());
            delete dlg;
        } else {
            w<QPushButton>(*dlg, "btnPause")->click();
            EXPECT_TRUE(dlg->logText().contains("下载已暂停")) << dlg->logText().toStdString();
            w<QPushButton>(*dlg, "btnPause")->click();
            EXPECT_TRUE(dlg->logText().contains("继续下载")) << dlg->logText().toStdString();
            w<QPushButton>(*dlg, "btnStop")->click();
            ASSERT_TRUE(dlg->waitForJob(5000));
            EXPECT_TRUE(dlg->logText().contains("下载已停止，本次共保存了 0 个宝贝。")) << dlg->logText().toStdString();
            EXPECT_TRUE(dlg->logText().contains("...已停止，本宝贝未保存")) << dlg->logText().toStdString();
            EXPECT_TRUE(dlg->logText().contains("成功 0 个，失败 0 个")) << dlg->logText().toStdString();
            // The bar shows how far the stopped run got, beside the counts that say so.
            EXPECT_TRUE(w<QLabel>(*dlg, "lblCounters")->text().startsWith("宝贝 1/6")) << w<QLabel>(*dlg, "lblCounters")->text().toStdString();
            EXPECT_EQ(w<QProgressBar>(*dlg, "pbDown")->maximum(), 6);
            EXPECT_EQ(w<QProgressBar>(*dlg, "pbDown")->value(), 1);
            delete dlg;
        }
    }
    // The released job ends on its own: the run's page list is the last file it writes.
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 2);
    for (const App::TShop &shop : shops)
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_folder.file("Log/" + shop.ShopID + ".txt")); }, 5000));
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from ItemInfo")).toInt(), 0);
}

TEST_F(FmMoltranoTest, CopiesRealisticItemsForTheMainWindow)
{
    ::Test::FakeMarket market;
    ShopFixtures::serveShop(market);
    FullShop::serve(market);
    {
        TFmMoltrano dlg;
        askForWholeShop(dlg);
        w<QPushButton>(dlg, "btnDown")->click();
        ASSERT_TRUE(dlg.waitForJob(60000));
        EXPECT_TRUE(dlg.logText().contains("程序执行完毕，共下载 4 个宝贝, 成功 4 个，失败 0 个")) << dlg.logText().toStdString();
        ASSERT_TRUE(Taobao::PicturePool::instance().waitForIdle(30000));
        dlg.btnCloseClick();
    }
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    FullShop::expectListedInMainWindow(shops[0].ShopID);
    FullShop::expectPicturesOnDisk(m_folder.file("data/" + shops[0].ShopID));
}

TEST_F(FmMoltranoTest, OffersToContinueAStoppedRunOfTheSameShop)
{
    ::Test::FakeMarket market;
    ShopFixtures::serveShop(market);
    ::Test::FakeMarket::Response hang;
    hang.hang = true;
    market.route("item.taobao.com", "/item.htm?id=1003&rn=abc", hang);
    TFmMoltrano dlg;
    askForWholeShop(dlg);
    dlg.btnDownClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::targetHits(market, "/item.htm?id=1003&rn=abc") > 0; }, 30000));
    dlg.btnStopClick();
    ASSERT_TRUE(dlg.waitForJob(5000));
    EXPECT_TRUE(m_prompt.asked().isEmpty());

    ShopFixtures::serveShop(market);
    market.clearRequests();
    m_prompt.answers = {true};
    dlg.btnDownClick();
    ASSERT_TRUE(dlg.waitForJob(60000));
    ASSERT_EQ(m_prompt.asked().size(), 1);
    EXPECT_TRUE(m_prompt.asked()[0].text.startsWith("继续上次未完成的下载")) << m_prompt.asked()[0].text.toStdString();
    EXPECT_TRUE(dlg.logText().contains("沿用上次已保存的宝贝 2 个")) << dlg.logText().toStdString();
    EXPECT_EQ(ShopFixtures::itemHits(market), 4) << dlg.logText().toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops[0].ShopID), 6);

    // Done now: starting the same shop again asks nothing and makes a new shop.
    dlg.btnDownClick();
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_EQ(m_prompt.asked().size(), 1);
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 2);
}

TEST_F(FmMoltranoTest, OffersOnlyARunThatCanGoFurther)
{
    struct Case {
        const char *name;
        std::function<void(::Test::FakeMarket &)> fault;
        bool stop;                                     // stopped once the hanging item is asked for
        std::function<void()> meanwhile = [] {};       // what the seller did before starting again
    };
    ::Test::FakeMarket::Response hang;
    hang.hang = true;
    const Case cases[] = {
        // Done except for an item the site no longer has: nothing a second run could get.
        {"item gone", [](::Test::FakeMarket &m) { m.route("item.taobao.com", "/item.htm?id=1003&rn=abc",
                                                          ::Test::FakeMarket::html("", 404)); },
         false},
        // Stopped, then its shop deleted: "是" would only start over.
        {"shop deleted", [&](::Test::FakeMarket &m) { m.route("item.taobao.com", "/item.htm?id=1003&rn=abc", hang); },
         true, [] { App::ShopStore(App::db()).remove(App::ShopStore(App::db()).list().value(0).ShopID); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ::Test::FakeMarket market;
        ShopFixtures::serveShop(market);
        c.fault(market);
        TFmMoltrano dlg;
        askForWholeShop(dlg);
        dlg.btnDownClick();
        if (c.stop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::targetHits(market, "/item.htm?id=1003&rn=abc") > 0; },
                                        30000));
            dlg.btnStopClick();
        }
        ASSERT_TRUE(dlg.waitForJob(60000));
        c.meanwhile();

        ShopFixtures::serveShop(market);
        const qsizetype asked = m_prompt.asked().size();
        dlg.btnDownClick();
        ASSERT_TRUE(dlg.waitForJob(60000));
        EXPECT_EQ(m_prompt.asked().size(), asked) << m_prompt.asked().value(asked).text.toStdString();
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        ASSERT_FALSE(shops.isEmpty());
        EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops.last().ShopID), 6) << dlg.logText().toStdString();
    }
}

TEST_F(FmMoltranoTest, NothingMovesWhenARunStartsAndTheStatusLineIsNeverCovered)
{
    ::Test::FakeMarket market;
    ShopFixtures::serveShop(market);
    ::Test::FakeMarket::Response hang;
    hang.hang = true;
    market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", hang);
    TFmMoltrano dlg;
    askForWholeShop(dlg);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QList<QPushButton *> buttons{w<QPushButton>(dlg, "btnDown"), w<QPushButton>(dlg, "btnStop"), w<QPushButton>(dlg, "btnMinimize"), w<QPushButton>(dlg, "btnClose")};
    const auto places = [&] {
        QList<QRect> out{dlg.geometry()};
        for (QPushButton *b : buttons)
            out << b->geometry();
        return out;
    };
    const QList<QRect> idle = places();
    // The status line is as wide as the dialog, and no button sits on it.
    const auto statusFree = [&] {
        const QRect status(w<QLabel>(dlg, "lblStatus")->mapTo(&dlg, QPoint(0, 0)), w<QLabel>(dlg, "lblStatus")->size());
        EXPECT_GE(status.width(), dlg.width() * 3 / 4);
        for (QPushButton *b : dlg.findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
            if (b->isVisible())
                EXPECT_FALSE(status.intersects(b->geometry())) << b->text().toStdString();
    };
    statusFree();

    w<QPushButton>(dlg, "btnDown")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::itemHits(market) > 0; }, 30000));
    QTest::qWait(50);
    EXPECT_TRUE(w<QPushButton>(dlg, "btnPause")->isVisible());
    EXPECT_TRUE(w<QPushButton>(dlg, "btnCopyLog")->isVisible());
    EXPECT_EQ(places(), idle);
    statusFree();

    w<QPushButton>(dlg, "btnStop")->click();
    ASSERT_TRUE(dlg.waitForJob(5000));
    EXPECT_FALSE(w<QPushButton>(dlg, "btnPause")->isVisible());
    EXPECT_EQ(places(), idle);
    // The whole dialog fits a 1366x768 screen above a task bar, title bar included.
    EXPECT_LE(dlg.frameGeometry().height(), 768 - 40);
    EXPECT_LE(dlg.minimumSizeHint().height(), 768 - 40 - 48);
}

TEST_F(FmMoltranoTest, SearchAndDistributionTabsRunTheirWalks)
{
    using namespace SearchFixtures;
    ::Test::FakeMarket market;
    market.route("s.taobao.com", "/search?q=dlg", utf8(searchPage(1, "1/1", 2901, 2902)));
    market.route(kFxHost, fxPageTarget(1), utf8(fxResultPage(1, 1, 5, 6)));
    serveFxProducts(market, 5, 6);
    struct Case {
        const char *tab, *url, *name;
        QString address;
    };
    const Case cases[] = {
        {"rtsBySTB", "edtSTBURL", "edtSTBName", QStringLiteral("https://s.taobao.com/search?q=dlg")},
        {"rtsDownloadByFX", "edtFXURL", "edtFXName", kFxSearch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        TFmMoltrano dlg;
        w<QCheckBox>(dlg, "chkWWList")->setChecked(false);
        w<QCheckBox>(dlg, "chkOnlyTitleAndURL")->setChecked(true);   // the distribution walk reads its products anyway
        w<QCheckBox>(dlg, "chkDoNotDownPic")->setChecked(true);
        dlg.showClassicTabs(true);
        w<QTabWidget>(dlg, "rtsInput")->setCurrentWidget(w(dlg, c.tab));
        w<QLineEdit>(dlg, c.url)->setText(c.address);
        w<QLineEdit>(dlg, c.name)->setText(QString::fromLatin1(c.tab));
        dlg.btnDownClick();
        ASSERT_TRUE(dlg.waitForJob(60000));
        EXPECT_TRUE(dlg.logText().contains("下载完成.共下载 2 个，成功 2 个，失败 0 个。")) << dlg.logText().toStdString();
        EXPECT_FALSE(dlg.logText().contains("暂不可用"));
        dlg.btnCloseClick();
    }
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 2);
    for (const App::TShop &shop : shops)
        EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shop.ShopID), 2) << shop.ShopName.toStdString();
}
