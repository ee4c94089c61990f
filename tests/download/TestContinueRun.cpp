// "继续上次未完成的下载" of the dialogs without a window: a run stopped
// half-way and continued through the button's function gives the rows of an
// uninterrupted run; what the journal offers and what it does not.
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/ContinueRun.h"
#include "download/sites/custom/CustomFixtures.h"
#include "download/sites/custom/CustomMarket.h"
#include "download/sites/custom/SiteThread.h"

#include <gtest/gtest.h>

namespace {

// Ships the custom site tables into the folder and serves the fake site. The guard routes every
// question to m_prompt, which answers from m_prompt.answers.
class ContinueRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CustomFixtures::shipTables(m_folder.path());
        CustomFixtures::serve(m_market);
    }

    // A category download of the fixture list on site "rakuten", with its data and log folders
    // made under the program folder.
    static Download::DownItemOptions rakuten()
    {
        Download::DownItemOptions o;
        o.DownType = Custom::KindCategory;
        o.URLStr = CustomFixtures::kList;
        o.Fields.insert(Custom::kFieldSite, QStringLiteral("rakuten"));
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }
    // Runs the job here; `stopAt` (a log line's start) stops it there.
    static void run(App::Job &job, const QString &stopAt = {})
    {
        if (auto *site = qobject_cast<Custom::SiteThread *>(&job))
            site->setSleep([](int) {});
        // The direct connection calls stop() in the job's own thread as the line is emitted,
        // before the next item is stored.
        QObject::connect(&job, &App::Job::logLine, &job, [&job, stopAt](const QString &line) {
            if (!stopAt.isEmpty() && line.startsWith(stopAt))
                job.stop();
        }, Qt::DirectConnection);
        job.runHere();
        // Waits up to 30000 ms for picture downloads so the rows compared are complete.
        App::PicturePool::instance().waitForIdle(30000);
    }
    // Every row as stored, its shop's key made neutral.
    static QList<QVariantMap> rows()
    {
        QList<QVariantMap> all;
        App::ItemStore store(App::db());
        for (const App::TShop &shop : App::ShopStore(App::db()).list())
            for (QVariantMap row : store.rows(store.idsOfShop(shop.ShopID))) {
                // The row id and the shop's own id differ between runs, so they are dropped or
                // replaced to let two runs compare equal.
                row.remove(QStringLiteral("id"));
                for (auto v = row.begin(); v != row.end(); ++v)
                    if (v->typeId() == QMetaType::QString)
                        *v = v->toString().replace(shop.ShopID, QStringLiteral("SHOP"));
                all << row;
            }
        return all;
    }
    static void forgetEverything()
    {
        // Empties items, shops, the run journal and missing-picture records so the next run starts
        // as on an empty database.
        for (const char *table : {"ItemInfo", "ShopInfo", "DownloadRun", "ItemPicMissing"})
            App::db().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    App::ScriptedPrompt m_prompt;
    // Declared after m_prompt, so it is built after it and destroyed before it.
    App::PromptGuard m_guard{&m_prompt};
};

} // namespace

TEST_F(ContinueRunTest, StoppedRunContinuedGivesTheRowsOfAnUninterruptedOne)
{
    {
        // The scope ends the job before its rows are read.
        Custom::SiteThread whole(rakuten());
        run(whole);
    }
    const QList<QVariantMap> uninterrupted = rows();
    ASSERT_EQ(uninterrupted.size(), 3);
    forgetEverything();

    qint64 runId = 0;
    {
        Custom::SiteThread half(rakuten());
        run(half, QStringLiteral("正在下载 (2) ==>"));
        EXPECT_TRUE(half.isStopped());
        runId = half.runId();
    }
    ASSERT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 1);

    // One scripted answer, yes, accepts the continue question.
    m_prompt.answers = {true};
    const std::unique_ptr<App::Job> job =
        Download::continueLastRun(Custom::CustomMarket(), Custom::SiteThread::runKindPrefix("rakuten"), nullptr);
    ASSERT_TRUE(job);
    ASSERT_EQ(m_prompt.asked().size(), 1);
    // The question names the stopped run's id and ends with the one item already saved.
    EXPECT_TRUE(m_prompt.asked()[0].text.startsWith(QStringLiteral("继续上次未完成的下载？\n（记录 %1，开始于 ").arg(runId)))
        << m_prompt.asked()[0].text.toStdString();
    EXPECT_TRUE(m_prompt.asked()[0].text.endsWith(QStringLiteral("已保存 1 个宝贝）")));
    run(*job);
    EXPECT_EQ(job->ending(), App::Job::Ending::AllDone);
    // The continued run gives the same three rows in the same single shop, and the journal marks
    // the run done.
    EXPECT_EQ(rows(), uninterrupted);
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 1);
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
    // Nothing is left to continue.
    EXPECT_FALSE(Download::continueLastRun(Custom::CustomMarket(), Custom::SiteThread::runKindPrefix("rakuten"), nullptr));
    EXPECT_EQ(m_prompt.messages(), QStringList{QStringLiteral("没有未完成的下载，无需继续。")});
}

TEST_F(ContinueRunTest, OnlyARunOfTheSiteThatGetsFurtherIsOffered)
{
    // One shop is shared by every case that links a shop.
    const App::TShop shop = App::ShopStore(App::db()).create(App::NewShop{}, QDateTime::currentDateTime());
    App::RunJournal journal(App::db());
    const QString options = Download::TDownItemThr::optionsToJson(rakuten());
    // kind, its shop, its list read through, its state; whether "是" is asked for.
    struct Case {
        const char *kind;
        bool shop;
        bool listDone;
        QStringView state;
        bool offered;
    };
    // Only stopped or crashed runs of this site that have a shop and an unfinished list are
    // offered.
    const Case cases[] = {
        {"custom/rakuten-category", true, false, App::RunState::Stopped, true},
        {"custom/rakuten-items", true, false, App::RunState::Crashed, true},
        {"custom/rakuten-category", true, false, App::RunState::Done, false},
        {"custom/rakuten-category", false, false, App::RunState::Stopped, false},   // it would start over
        {"custom/rakuten-category", true, true, App::RunState::Failed, false},      // nothing left
        {"custom/yahoojp-category", true, false, App::RunState::Stopped, false},    // another site
        {"amazon/us-list", true, false, App::RunState::Stopped, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The journal is emptied each time so only this case's run is a candidate.
        App::db().exec("DELETE FROM DownloadRun");
        const qint64 id = journal.begin(QString::fromLatin1(c.kind), CustomFixtures::kList, options);
        if (c.shop)
            journal.setShop(id, shop.ShopID);
        if (c.listDone)
            journal.listDone(id);
        journal.finish(id, c.state);
        // The answer is no, so even an offered run is declined and the call returns null. Each
        // call adds exactly one prompt, either a question or a message.
        m_prompt.answers = {false};
        const int asked = int(m_prompt.asked().size());
        EXPECT_FALSE(Download::continueLastRun(Custom::CustomMarket(), Custom::SiteThread::runKindPrefix("rakuten"), nullptr));
        ASSERT_EQ(m_prompt.asked().size(), asked + 1);
        const App::ScriptedPrompt::Asked last = m_prompt.asked().last();
        EXPECT_EQ(last.kind, c.offered ? "question" : "message");
        if (c.offered)
            EXPECT_EQ(last.text, Download::continueQuestion(*journal.find(id)));
        else
            EXPECT_EQ(last.text, QStringLiteral("没有未完成的下载，无需继续。"));
    }
}
