// The 51mytime dialog offscreen against the fake site: a run started from it
// fills the log and the database, its buttons follow the run, and "停止" stops.
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/Prompt.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "app/ui/JobPanel.h"
#include "download/sites/mytime51/MyTimeFixtures.h"
#include "download/sites/mytime51/ui/FmDown51mytime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets the full site served. Its dialogs are answered by the scripted prompt, which also
// records them. TearDown waits for picture writes before the members, the program folder among
// them, are destroyed.
class FmDown51mytimeTest : public ::testing::Test {
protected:
    void SetUp() override { MyTimeFixtures::serve(m_market); }
    void TearDown() override { App::PicturePool::instance().waitForIdle(30000); }
    // Looks the button up by object name. A missing one fails the test and returns null.
    static QPushButton *button(const QWidget &w, const char *name)
    {
        auto *b = w.findChild<QPushButton *>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // A slow second item, and "停止" once the first item is in: Stop comes while
    // the second is read.
    void stopWhileTheSecondItemIsRead(MyTime::TFmDown51mytime &dlg)
    {
        ::Test::FakeMarket::Response slow = MyTimeFixtures::utf8(MyTimeFixtures::itemPage(MyTimeFixtures::kItems[1]));
        // Keeps the run busy on item 12 for three seconds, so the stop click lands while that item
        // is being read.
        slow.delayMs = 3000;
        m_market.route(MyTimeFixtures::kHost, "/goods.php?id=12", slow);
        dlg.findChild<QLineEdit *>("edtCatURL")->setText(MyTimeFixtures::kCategory);
        auto *panel = dlg.findChild<App::JobPanel *>();
        ASSERT_NE(panel, nullptr);
        // The flag makes the click happen only once. The shared pointer keeps it alive as long as
        // the connection, which ends with dlg.
        auto stopOnce = std::make_shared<bool>(true);
        QObject::connect(panel, &App::JobPanel::jobLine, &dlg, [&dlg, stopOnce](const QString &line) {
            if (*stopOnce && line.endsWith("....成功!")) {
                *stopOnce = false;
                dlg.findChild<QPushButton *>("btnStop")->click();
            }
        });
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    App::ScriptedPrompt m_prompt;
    App::PromptGuard m_guard{&m_prompt};
};

} // namespace

TEST_F(FmDown51mytimeTest, RunFromTheDialogFillsTheLogAndTheButtonsFollowIt)
{
    MyTime::TFmDown51mytime dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "下载51mytime");
    auto *down = button(dlg, "btnDown");
    auto *stop = button(dlg, "btnStop");
    auto *close = button(dlg, "btnClose");
    EXPECT_TRUE(down->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    // No address: nothing starts.
    down->click();
    // One message is shown, and no run or download follows.
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(m_prompt.messages().size(), 1);
    EXPECT_FALSE(dlg.hasDownloaded());

    // Spaces around the address must not stop the run.
    dlg.findChild<QLineEdit *>("edtCatURL")->setText("  " + MyTimeFixtures::kCategory + " ");
    down->click();
    ASSERT_TRUE(dlg.isRunning());
    EXPECT_FALSE(down->isEnabled());
    // While running, only Stop is enabled; Down and Close come back only after the job ends.
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(down->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(dlg.hasDownloaded());

    const QString log = dlg.logText();
    // "hh:mm:ss", a space, the text.
    EXPECT_TRUE(log.contains(QRegularExpression("(^|\n)\\d\\d:\\d\\d:\\d\\d 1 1/1 正在下载 男士手表\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d 下载完毕.\n"))) << log.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopName, "手表");
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops[0].ShopID), 4);
}

TEST_F(FmDown51mytimeTest, StopEndsTheRun)
{
    MyTime::TFmDown51mytime dlg;
    dlg.show();
    stopWhileTheSecondItemIsRead(dlg);
    // An ASSERT inside the helper only returns from the helper, so the test has to check for it
    // and end here.
    if (HasFatalFailure())
        return;
    button(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(60000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains("程序正在终止,请稍候...")) << log.toStdString();
    EXPECT_FALSE(log.contains("下载完毕.")) << log.toStdString();
    // Only the first item, whose success line triggered the stop, is saved.
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 1);
    // No item and no list page after the one under way.
    EXPECT_LE(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 2);
    // Page 2 was never requested.
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/category.php"), 1);

    // A second run after the first has ended makes a shop of its own.
    button(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 2);
}

// "同时下载宝贝数(个)" and "每个网站同时请求数/间隔(毫秒)": the run reads that many
// items at once, and the journal of a stopped run keeps the three for its continuation.
TEST_F(FmDown51mytimeTest, TheWorkerRowGoesWithTheRun)
{
    MyTime::TFmDown51mytime dlg;
    dlg.show();
    auto *workers = dlg.findChild<QLineEdit *>("edtWorkers");
    ASSERT_NE(workers, nullptr);
    // Defaults to one item at a time.
    EXPECT_EQ(workers->text(), "1");
    workers->setText("4");
    dlg.findChild<QLineEdit *>("edtHostLimit")->setText("2");
    dlg.findChild<QLineEdit *>("edtHostSpacing")->setText("soon");   // no number: no spacing
    stopWhileTheSecondItemIsRead(dlg);
    if (HasFatalFailure())
        return;
    button(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.isRunning());
    // The worker field is locked for as long as the run lasts.
    EXPECT_FALSE(workers->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(workers->isEnabled());
    EXPECT_TRUE(dlg.logText().contains("同时下载 4 个宝贝。")) << dlg.logText().toStdString();

    const QList<App::RunEntry> runs = App::RunJournal(App::db()).list();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].state, "stopped");
    const QJsonObject options = QJsonDocument::fromJson(runs[0].options.toUtf8()).object();
    // The journal keeps the options as JSON. "soon" was no number and was stored as 0.
    EXPECT_EQ(options.value("Workers").toInt(), 4) << runs[0].options.toStdString();
    EXPECT_EQ(options.value("HostLimit").toInt(), 2);
    EXPECT_EQ(options.value("HostSpacing").toInt(), 0);
}

TEST_F(FmDown51mytimeTest, ResumeGoesOnWithTheStoppedRun)
{
    MyTime::TFmDown51mytime dlg;
    dlg.show();
    stopWhileTheSecondItemIsRead(dlg);
    if (HasFatalFailure())
        return;
    button(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(60000));
    ASSERT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 1);

    // The scripted prompt will answer yes to the resume question.
    m_prompt.answers = {true};
    auto *resume = button(dlg, "btnResume");
    EXPECT_EQ(resume->text(), QStringLiteral("继续上次未完成的下载"));
    resume->click();
    ASSERT_TRUE(dlg.isRunning());
    ASSERT_TRUE(dlg.waitForJob(60000));
    ASSERT_EQ(m_prompt.asked().size(), 1);
    // The question reports how many items the stopped run saved.
    EXPECT_TRUE(m_prompt.asked()[0].text.contains(QStringLiteral("已保存 1 个宝贝"))) << m_prompt.asked()[0].text.toStdString();
    // The same shop, every item once.
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(shops[0].ShopID), 4);
    // Four distinct ItemIDs among four rows: no item was saved twice.
    EXPECT_EQ(App::db().scalar("SELECT count(DISTINCT ItemID) FROM ItemInfo").toInt(), 4);
    EXPECT_TRUE(dlg.logText().contains("下载完毕.")) << dlg.logText().toStdString();
}
