// The Amazon dialog offscreen: its controls per site and the run they make, a
// run from the dialog against the fake Amazon with "停止", and the seller's
// login in the embedded browser (the real engine) feeding "使用登录方式下载".
#include "app/Database.h"
#include "app/PicturePool.h"
#include "app/Prompt.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "app/ui/JobPanel.h"
#include "download/ContinueRun.h"
#include "download/DownItemOptions.h"
#include "download/sites/amazon/AmazonFixtures.h"
#include "download/sites/amazon/DownloadThread.h"
#include "download/sites/amazon/ui/FmAmazonDownload.h"
#include "support/EngineAtMarket.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using Amazon::TFmCustomDownload_amazon2014;

namespace {

// Looks a widget up by objectName; a missing one records a non-fatal failure naming it and the
// null pointer is still returned.
template <class T>
T *child(const QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Counts ItemInfo rows in App::db(), which is where a finished run's products are checked.
int rows()
{
    return App::db().scalar("SELECT count(*) FROM ItemInfo").toInt();
}

class FmAmazonTest : public ::testing::Test {
protected:
    // Waits up to 30 s for PicturePool to go idle before the members below, the program folder
    // among them, are destroyed.
    void TearDown() override { App::PicturePool::instance().waitForIdle(30000); }

    // Members are built in order, so m_guard gets the address of an m_prompt that already exists
    // and is destroyed before it; the dialog's messages and questions end up in m_prompt, as
    // messages() and asked() show.
    ProgramFolder m_folder;
    App::ScriptedPrompt m_prompt;
    App::PromptGuard m_guard{&m_prompt};
};

} // namespace

TEST_F(FmAmazonTest, ControlsBySiteMakeTheRun)
{
    TFmCustomDownload_amazon2014 us(Amazon::Site::Us);
    us.show();
    EXPECT_EQ(us.windowTitle(), "下载 www.amazon.com");
    QStringList kinds;
    for (QAbstractButton *b : child<QButtonGroup>(us, "rgURLType")->buttons())
        kinds << b->text();
    EXPECT_EQ(kinds, QStringList({"按分类地址下载", "按商品地址下载"}));
    EXPECT_TRUE(child<QPlainTextEdit>(us, "mmoURList")->toPlainText().startsWith("https://www.amazon.com/"));
    EXPECT_TRUE(child<QCheckBox>(us, "chkOnlyKindle")->isVisible());
    EXPECT_TRUE(child<QCheckBox>(us, "chkLogin")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(us, "edtItemWait")->isVisible());
    EXPECT_EQ(child<QTabWidget>(us, "pgcMain")->tabText(1), "网页");
    // US defaults as strings: Kindle-only "0", description "1", login "0", no-repeat "0", with
    // DownSite "us".
    EXPECT_EQ(us.collectOptions().Fields,
              QVariantMap({{"DownSite", "us"}, {"chkOnlyKindle", "0"}, {"chkDownDesc", "1"}, {"chkLogin", "0"}, {"chkNotrepeat", "0"}}));
    // Toggling all four boxes flips every flag, so the expected map below is the inverse of the
    // defaults.
    for (const char *name : {"chkOnlyKindle", "chkDownDesc", "chkLogin", "chkNotrepeat"})
        child<QCheckBox>(us, name)->toggle();
    // The button with id Amazon::KindItems sets DownType to that same value.
    child<QButtonGroup>(us, "rgURLType")->button(Amazon::KindItems)->click();
    const Download::DownItemOptions o = us.collectOptions();
    EXPECT_EQ(o.DownType, Amazon::KindItems);
    EXPECT_EQ(o.Fields,
              QVariantMap({{"DownSite", "us"}, {"chkOnlyKindle", "1"}, {"chkDownDesc", "0"}, {"chkLogin", "1"}, {"chkNotrepeat", "1"}}));
    // The US site's products may be read several at once.
    EXPECT_EQ(o.Workers, 1);
    // The worker row shows on the US site; worker count, host limit and host spacing are taken as
    // typed (6, 3, 250).
    auto *workers = child<QLineEdit>(us, "edtWorkers");
    EXPECT_TRUE(workers->isVisible());
    workers->setText("6");
    child<QLineEdit>(us, "edtHostLimit")->setText("3");
    child<QLineEdit>(us, "edtHostSpacing")->setText("250");
    const Download::DownItemOptions many = us.collectOptions();
    EXPECT_EQ(many.Workers, 6);
    EXPECT_EQ(many.HostLimit, 3);
    EXPECT_EQ(many.HostSpacing, 250);
    // A count above the limit is capped: 40 typed gives 16 workers.
    workers->setText("40");
    EXPECT_EQ(us.collectOptions().Workers, 16);

    // The Japanese dialog hides the Kindle and login boxes and shows the item wait instead,
    // defaulting to 5000 ms.
    TFmCustomDownload_amazon2014 jp(Amazon::Site::Jp);
    jp.show();
    EXPECT_EQ(jp.windowTitle(), "下载 www.amazon.co.jp");
    EXPECT_FALSE(child<QCheckBox>(jp, "chkOnlyKindle")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(jp, "chkLogin")->isVisible());
    auto *wait = child<QLineEdit>(jp, "edtItemWait");
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(jp.collectOptions().Fields.value("ItemWaitMs"), "5000");
    wait->setText("250");
    EXPECT_EQ(jp.collectOptions().Fields.value("ItemWaitMs"), "250");
    // Text that is not a number falls back to the 5000 default rather than being kept.
    wait->setText("soon");
    EXPECT_EQ(jp.collectOptions().Fields.value("ItemWaitMs"), "5000");
    // With the login box hidden, its key is left out of Fields entirely, not sent as "0".
    EXPECT_FALSE(jp.collectOptions().Fields.contains("chkLogin"));
    // The Japanese site's products wait their turn: no worker row, one at a time.
    EXPECT_FALSE(child<QLineEdit>(jp, "edtWorkers")->isVisible());
    // Text typed into the hidden worker field is ignored: 4 typed, Workers stays 1.
    child<QLineEdit>(jp, "edtWorkers")->setText("4");
    EXPECT_EQ(jp.collectOptions().Workers, 1);

    // No address: nothing starts.
    child<QPlainTextEdit>(jp, "mmoURList")->setPlainText("  ");
    // A list of only spaces counts as no address: no run starts and a single message is shown.
    child<QPushButton>(jp, "btnDownload")->click();
    EXPECT_FALSE(jp.isRunning());
    EXPECT_EQ(m_prompt.messages(), QStringList{"请正确输入要下载商品的分类地址。"});
}

// The fake market serves the Amazon fixtures; the item list has a blank line between its two
// addresses.
TEST_F(FmAmazonTest, RunFromTheDialogShowsItsLogAndStopStops)
{
    ::Test::FakeMarket market;
    AmazonFixtures::serve(market);
    TFmCustomDownload_amazon2014 dlg(Amazon::Site::Us);
    dlg.show();
    auto *down = child<QPushButton>(dlg, "btnDownload");
    auto *stop = child<QPushButton>(dlg, "btnStop");
    child<QButtonGroup>(dlg, "rgURLType")->button(Amazon::KindItems)->click();
    child<QPlainTextEdit>(dlg, "mmoURList")->setPlainText("https://www.amazon.com/dp/B000000002\n\nhttps://www.amazon.com/dp/B0HARD0001");
    down->click();
    // While a job runs, download is disabled and stop enabled; after waitForJob the two swap back.
    ASSERT_TRUE(dlg.isRunning());
    EXPECT_FALSE(down->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(down->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(dlg.hasDownloaded());
    const QString log = dlg.logText();
    // "mm-dd hh:mm:ss", two spaces, the text.
    EXPECT_TRUE(log.contains(QRegularExpression("\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  线程已开始执行...\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains("正在下载第1个商品地址...")) << log.toStdString();
    EXPECT_TRUE(log.contains("全部下载完成!")) << log.toStdString();
    // Four rows: the wall clock and its three formats, as the trailing note says.
    EXPECT_EQ(rows(), 4);   // the wall clock and three formats

    // "停止" after the first product of a list run: the walk goes no further.
    App::db().exec("DELETE FROM ItemInfo");
    market.clearRequests();
    // A slow product page: "停止" comes while it is read.
    ::Test::FakeMarket::Response slow = AmazonFixtures::utf8(AmazonFixtures::product("B0HARD0001", "Clocks", "$25.00", 1));
    // A 3000 ms delay keeps the product page loading long enough for the stop click to land while
    // it is read.
    slow.delayMs = 3000;
    market.route(AmazonFixtures::kUs, "/dp/B0HARD0001", slow);
    child<QButtonGroup>(dlg, "rgURLType")->button(Amazon::KindList)->click();
    child<QPlainTextEdit>(dlg, "mmoURList")->setPlainText(AmazonFixtures::kSearch);
    // The panel's jobLine signal fires per log line; the first "正在下载 (1) ==> " line clicks stop,
    // and &dlg as context ties the connection to the dialog's lifetime.
    QObject::connect(dlg.findChild<App::JobPanel *>(), &App::JobPanel::jobLine, &dlg, [stop](const QString &line) {
        if (line.contains("正在下载 (1) ==> "))
            stop->click();
    });
    down->click();
    ASSERT_TRUE(dlg.waitForJob(60000));
    const QString all = dlg.logText();
    // Slicing from the last "线程已开始执行..." keeps only the second run's log, since the first run's
    // lines are still in logText.
    const QString stopped = all.mid(all.lastIndexOf("线程已开始执行..."));
    EXPECT_TRUE(stopped.contains("程序正在终止,请稍候...")) << stopped.toStdString();
    // Stopping means the list's page 2 and the second entry's product are never requested, and the
    // product being read when stop came is not stored.
    EXPECT_EQ(market.hits(AmazonFixtures::kUs, "/s?k=clock&page=2"), 0);
    EXPECT_EQ(market.hits(AmazonFixtures::kUs, "/dp/B000000002"), 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(stopped.contains("全部下载完成!\n")) << stopped.toStdString();
}

// A stopped "amazon/jp-list" journal entry with a shop attached is the only unfinished run.
TEST_F(FmAmazonTest, ResumeOffersTheUnfinishedRunOfItsOwnSite)
{
    TFmCustomDownload_amazon2014 jp(Amazon::Site::Jp);
    const Download::DownItemOptions o = jp.collectOptions();
    App::RunJournal journal(App::db());
    const qint64 id = journal.begin("amazon/jp-list", o.URLStr, Download::TDownItemThr::optionsToJson(o));
    journal.setShop(id, App::ShopStore(App::db()).create(App::NewShop{}).ShopID);
    journal.finish(id, App::RunState::Stopped);

    // The US dialog finds no unfinished run of its own site and says so.
    TFmCustomDownload_amazon2014 us(Amazon::Site::Us);
    child<QPushButton>(us, "btnResume")->click();
    EXPECT_EQ(m_prompt.messages(), QStringList{QStringLiteral("没有未完成的下载，无需继续。")});
    // The scripted answer false declines the offer, so nothing runs or downloads.
    m_prompt.answers = {false};
    child<QPushButton>(jp, "btnResume")->click();
    // asked() also holds the US message shown earlier, so the Japanese question is its second
    // entry and must match continueQuestion for that journal row.
    ASSERT_EQ(m_prompt.asked().size(), 2);
    EXPECT_EQ(m_prompt.asked()[1].text, Download::continueQuestion(*journal.find(id)));
    EXPECT_FALSE(jp.isRunning());
    EXPECT_FALSE(jp.hasDownloaded());
}

// The seller opens Amazon in the dialog's browser ("打开AMAZON") and logs in;
// with "使用登录方式下载" the list pages are read in that browser, with the
// session the login left, and the products directly.
TEST_F(FmAmazonTest, ListPagesAreReadWhereTheSellerLoggedIn)
{
    ::Test::EngineAtMarket at;
    ::Test::FakeMarket &market = at.market();
    AmazonFixtures::serve(market);
    ::Test::FakeMarket::Response home = AmazonFixtures::utf8("<html><body>Hello, seller</body></html>");
    // Visiting "/" sets the x-main cookie that stands for the seller's login.
    home.headers = {{"Set-Cookie", "x-main=seller1; Path=/"}};
    market.route(AmazonFixtures::kUs, "/", home);
    ::Test::FakeMarket::Response signIn = AmazonFixtures::utf8("<html><body>Sign in</body></html>");
    // The browser hands over its document, which a browser has made well-formed.
    signIn.browserBody = QStringLiteral("<html><body><span class=\"pagnCur\">1</span><div>%1</body></html>")
                             .arg(AmazonFixtures::listEntry("B000000002", "Wall Clock"))
                             .toUtf8();
    market.route(AmazonFixtures::kUs, "/s?k=clock", signIn);
    ASSERT_TRUE(at.settle());

    TFmCustomDownload_amazon2014 dlg(Amazon::Site::Us);
    dlg.show();
    child<QPushButton>(dlg, "btnOpenLogin")->click();
    // The status bar says when the page is there.
    auto *status = child<QStatusBar>(dlg, "sbWeb");
    // Waits up to 30 s for the web status bar to start with "完成 ".
    ASSERT_TRUE(QTest::qWaitFor([status] { return status->currentMessage().startsWith("完成 "); }, 30000))
        << status->currentMessage().toStdString();
    EXPECT_EQ(child<QLineEdit>(dlg, "edtwburl")->text(), "https://www.amazon.com/");

    child<QCheckBox>(dlg, "chkLogin")->setChecked(true);
    child<QPlainTextEdit>(dlg, "mmoURList")->setPlainText(AmazonFixtures::kSearch);
    child<QPushButton>(dlg, "btnDownload")->click();
    ASSERT_TRUE(dlg.waitForJob(90000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains("开始下载链接..." + AmazonFixtures::kSearch)) << log.toStdString();
    EXPECT_EQ(rows(), 1) << log.toStdString();

    // List requests without the QtWebEngine user agent count as direct; browser requests count
    // only if they carry the login cookie.
    int inBrowser = 0, direct = 0;
    for (const ::Test::FakeMarket::Request &r : market.requests()) {
        if (r.target != "/s?k=clock")
            continue;
        if (!r.headers.value("user-agent").contains("QtWebEngine"))
            ++direct;
        else if (r.headers.value("cookie").contains("x-main=seller1"))
            ++inBrowser;
    }
    // One list read in the logged-in browser, none direct, and the product page fetched once
    // outside it.
    EXPECT_EQ(inBrowser, 1);
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(market.hits(AmazonFixtures::kUs, "/dp/B000000002"), 1);
}
