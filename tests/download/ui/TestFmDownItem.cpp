// The other marketplaces' download dialog, offscreen: its tabs and job kinds,
// the start check, a whole 1688 shop copied from the dialog, the log memo.
#include "app/Database.h"
#include "app/Prompt.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/PicturePool.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/markets/1688/AliFixtures.h"
#include "download/markets/jd/JdFixtures.h"
#include "download/markets/aliEn/AliEnFixtures.h"
#include "download/markets/paipai/PaiPaiFixtures.h"
#include "download/DownItemOptions.h"
#include "download/DownItemThr.h"
#include "download/registry/Marketplaces.h"
#include "download/ui/FmDownItem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using Download::TFmDownItem;

namespace {

// Each test gets its own ProgramFolder and a scripted prompt; m_guard is declared after m_prompt
// because members are built in declaration order, so the guard receives an already built prompt
// and is destroyed before it.
class FmDownItemTest : public ::testing::Test {
protected:
    // Finds a descendant by objectName. A missing one is recorded as a non-fatal failure naming it
    // and null is still returned, so a test that cannot go on without it checks it with ASSERT, as
    // the resume test does.
    template <class T>
    static T *child(const QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    ProgramFolder m_folder;
    App::ScriptedPrompt m_prompt;
    App::PromptGuard m_guard{&m_prompt};
};

} // namespace

// Built with 1, the dialog opens on the first tab with the PaiPai tab hidden and the hints already
// in the log; built with 2, the PaiPai tab is shown and current.
TEST_F(FmDownItemTest, TabsKindsAndHints)
{
    TFmDownItem dlg(1);
    dlg.show();
    auto *tabs = child<QTabWidget>(dlg, "pgcDownType");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), "下载阿里巴巴商品");
    EXPECT_FALSE(tabs->isTabVisible(1));   // PaiPai only when asked for
    EXPECT_TRUE(dlg.logText().contains("阿里巴巴提示:"));
    EXPECT_TRUE(dlg.logText().contains("2.自行更换IP再继续。"));

    QStringList captions;
    for (QAbstractButton *b : child<QButtonGroup>(dlg, "rgAliDType")->buttons())
        captions << b->text();
    EXPECT_EQ(captions, QStringList({"按整店下载", "按分类地址", "按宝贝地址"}));

    // Item addresses: no title-only mode.
    auto *onlyTitle = child<QCheckBox>(dlg, "chkOnlyTitleAndURL");
    // The box is checked first so the test sees that choosing the third kind clears it, not merely
    // disables it.
    onlyTitle->setChecked(true);
    child<QButtonGroup>(dlg, "rgAliDType")->button(2)->click();
    EXPECT_FALSE(onlyTitle->isChecked());
    EXPECT_FALSE(onlyTitle->isEnabled());
    // Going back to the second kind enables the box again; only isEnabled is tested, not whether
    // the old check returns.
    child<QButtonGroup>(dlg, "rgAliDType")->button(1)->click();
    EXPECT_TRUE(onlyTitle->isEnabled());

    // Never shown: tab visibility and the current index are read from a hidden dialog.
    TFmDownItem paipai(2);
    auto *ppTabs = child<QTabWidget>(paipai, "pgcDownType");
    EXPECT_TRUE(ppTabs->isTabVisible(1));
    EXPECT_EQ(ppTabs->currentIndex(), 1);
}

// The tabs come from the registry: a marketplace's tab, names and job kinds
// are what it supplies; a platform still to come keeps its tab, which cannot
// download; a marketplace with a dialog of its own has no tab here.
TEST_F(FmDownItemTest, TabsComeFromTheRegisteredMarketplaces)
{
    // With 4 the dialog opens on the JD tab; the expected list fixes both which tabs exist and
    // their order, with tsCurPage last.
    TFmDownItem dlg(4);
    auto *tabs = child<QTabWidget>(dlg, "pgcDownType");
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->widget(i)->objectName();
    EXPECT_EQ(names, QStringList({"tsDownAli", "tsDownPaiPai", "tsAliEN", "tsJD", "tsCurPage"}));
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tsJD");

    const Download::Marketplace *ali = Download::marketplace("1688");
    ASSERT_NE(ali, nullptr);
    EXPECT_EQ(tabs->widget(0)->property("marketId").toString(), "1688");
    QStringList captions;
    // The group is found by the name the registry supplies, and its captions must equal the
    // registry's job kinds one for one and in order.
    for (QAbstractButton *b : child<QButtonGroup>(dlg, ali->dialogTab().kindsName.toLatin1().constData())->buttons())
        captions << b->text();
    QStringList kindCaptions;
    for (const Download::DownItemKind &k : ali->jobKinds())
        kindCaptions << k.caption;
    EXPECT_EQ(captions, kindCaptions);
    EXPECT_NE(child<QPlainTextEdit>(dlg, "mmoAliURLList"), nullptr);
    // taobao is expected to have an empty tab caption, matching its absence from the tab names
    // checked above.
    EXPECT_TRUE(Download::marketplace("taobao")->dialogTab().caption.isEmpty());

    // A tab's own fields reach the run by name, for its marketplace alone.
    child<QLineEdit>(dlg, "edtJDPicDir")->setText("n5");
    // Only the JD tab is current, so only its two fields appear; chkCorrectJDStyle was never
    // touched and is still reported as "1".
    EXPECT_EQ(dlg.collectOptions().Fields,
              QVariantMap({{"edtJDPicDir", "n5"}, {"chkCorrectJDStyle", "1"}}));
    // On the first tab the map is empty: fields of a tab that is not current never reach the
    // options.
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(dlg.collectOptions().Fields.isEmpty());
    tabs->setCurrentIndex(3);

    EXPECT_EQ(tabs->widget(3)->property("marketId").toString(), "jd");

    // Every platform tab belongs to a registered marketplace: none says it cannot download.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() != "tsCurPage")   // the browser page
            EXPECT_FALSE(tabs->widget(i)->property("marketId").toString().isEmpty()) << i;
}

// With the address memo empty, the click must raise just that one message and leave no job, no
// download flag and no shop record.
TEST_F(FmDownItemTest, EmptyAddressListStartsNothing)
{
    TFmDownItem dlg(1);
    dlg.show();
    child<QPushButton>(dlg, "btnDown")->click();
    EXPECT_EQ(m_prompt.messages(), QStringList({"您还未填入要下载的分类或宝贝地址."}));
    EXPECT_FALSE(dlg.hasDownloaded());
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

// Copies the fixture 1688 shop through the fake market: the buttons swap while the job runs, the
// log reports 3 of 3, and one shop with ShopType 200 and ItemCount 3 is stored.
TEST_F(FmDownItemTest, CopiesAWholeShop)
{
    ::Test::FakeMarket market;
    AliFixtures::serveShop(market);
    TFmDownItem dlg(1);
    dlg.show();
    // Blank lines around the address must not count as addresses: the run still ends with exactly
    // one shop.
    child<QPlainTextEdit>(dlg, "mmoAliURLList")->setPlainText("\n" + AliFixtures::kShop + "\n");
    child<QPushButton>(dlg, "btnDown")->click();
    // Checked straight after the click, before waiting, so they show the buttons while the job is
    // under way.
    EXPECT_FALSE(child<QPushButton>(dlg, "btnDown")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dlg, "btnStop")->isEnabled());
    // Waits up to 120000 ms; ASSERT ends the test on a timeout so the checks below never run on an
    // unfinished job.
    ASSERT_TRUE(dlg.waitForJob(120000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains("  下载线程已启动，正准备下载...")) << log.toStdString();
    EXPECT_TRUE(log.contains("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith("下载线程结束."));
    EXPECT_TRUE(child<QPushButton>(dlg, "btnDown")->isEnabled());
    EXPECT_TRUE(dlg.hasDownloaded());
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopType, 200);
    EXPECT_EQ(shops[0].ItemCount, 3);
}

TEST_F(FmDownItemTest, CopiesAJdShopWithItsFields)
{
    ::Test::FakeMarket market;
    JdFixtures::serveAll(market);
    TFmDownItem dlg(4);
    dlg.show();
    child<QPlainTextEdit>(dlg, "mmoJDUrlList")->setPlainText(JdFixtures::kShop);
    // Unchecked so the stored description keeps its "<style>.c1" start, which the last line
    // checks; that is what shows the box reached the job.
    child<QCheckBox>(dlg, "chkCorrectJDStyle")->setChecked(false);
    child<QPushButton>(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(120000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")) << log.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopType, 401);
    EXPECT_EQ(shops[0].ItemCount, 3);
    // The tab's own box reached the run: the style sheet stays as it came.
    EXPECT_TRUE(App::db().scalar("SELECT description FROM ItemInfo LIMIT 1").toString().startsWith("<style>.c1"));
}

// Built with 2, the dialog starts on the PaiPai tab; the search-results kind with a count of 1
// must stop after one item and store one shop of ShopType 302.
TEST_F(FmDownItemTest, PaiPaiSearchFromItsTab)
{
    ::Test::FakeMarket market;
    PaiPaiFixtures::serveShop(market);
    TFmDownItem dlg(2);
    dlg.show();
    auto *kinds = child<QButtonGroup>(dlg, "rgPPDType");
    QStringList captions;
    for (QAbstractButton *b : kinds->buttons())
        captions << b->text();
    EXPECT_EQ(captions, QStringList({"按整店下载", "按分类地址", "按宝贝地址", "按搜索结果"}));
    // The item count is asked for search results only.
    auto *count = child<QLineEdit>(dlg, "edtDownItemCount");
    // isVisible() relies on dlg.show() above: a widget in a window that was never shown is never
    // visible.
    EXPECT_FALSE(count->isVisible());
    kinds->button(3)->click();
    EXPECT_TRUE(count->isVisible());
    count->setText("1");
    child<QPlainTextEdit>(dlg, "mmoPPURLList")->setPlainText(PaiPaiFixtures::kSearch);
    child<QPushButton>(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(120000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains(".....已达到设定下载的数量(1)，程序停止!")) << log.toStdString();
    EXPECT_TRUE(log.contains("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。")) << log.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopType, 302);
}

// Built with 3, the dialog starts on the Alibaba English tab; the run stores one shop of ShopType
// 210 with 3 items.
TEST_F(FmDownItemTest, AlibabaEnglishShopFromItsTab)
{
    ::Test::FakeMarket market;
    AliEnFixtures::serveShop(market);
    TFmDownItem dlg(3);
    dlg.show();
    auto *tabs = child<QTabWidget>(dlg, "pgcDownType");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tsAliEN");
    child<QPlainTextEdit>(dlg, "mmoAlienURLList")->setPlainText(AliEnFixtures::kShop);
    // The worker count is bounded as the command line bounds it, and reaches the job.
    auto *workers = child<QLineEdit>(dlg, "edtWorkers");
    EXPECT_EQ(workers->text(), "1");
    workers->setText("99");
    // collectOptions() is read without starting a run, so the clamp of 99 down to 16 is checked on
    // its own; 4 is in range and is echoed in the log.
    EXPECT_EQ(dlg.collectOptions().Workers, 16);
    workers->setText("4");
    child<QPushButton>(dlg, "btnDown")->click();
    ASSERT_TRUE(dlg.waitForJob(120000));
    const QString log = dlg.logText();
    EXPECT_TRUE(log.contains("同时下载 4 个宝贝。")) << log.toStdString();
    EXPECT_TRUE(log.contains("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")) << log.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopType, 210);
    EXPECT_EQ(shops[0].ItemCount, 3);
}

// Filling the memo to exactly kMaxLogLines blocks keeps every line; one more Log clears it and
// leaves only the new line.
TEST_F(FmDownItemTest, LogMemoStartsAfreshAtItsLimit)
{
    TFmDownItem dlg(1);
    auto *memo = child<QPlainTextEdit>(dlg, "mmoLog");
    for (int i = 0; i < TFmDownItem::kMaxLogLines; ++i)
        dlg.Log(QString::number(i));
    EXPECT_EQ(memo->blockCount(), TFmDownItem::kMaxLogLines);
    dlg.Log("next");
    EXPECT_EQ(memo->blockCount(), 1);
    // Log puts text in front of each message; only the two spaces that end it are pinned here.
    EXPECT_TRUE(dlg.logText().endsWith("  next"));
}

// Stages a stopped 1688 run in the journal, then checks that resume refuses it from the JD tab
// and, from the 1688 tab, asks first and continues only on a yes.
TEST_F(FmDownItemTest, ResumeContinuesTheTabsMarketplaceRunOnly)
{
    ::Test::FakeMarket market;
    AliFixtures::serveShop(market);
    // A 1688 shop run stopped before its list was read, its shop still there.
    Download::DownItemOptions o;
    {
        // Scoped so that only its collected options outlive the first dialog and it takes no part
        // in the run below.
        TFmDownItem first(1);
        first.show();
        child<QPlainTextEdit>(first, "mmoAliURLList")->setPlainText(AliFixtures::kShop);
        o = first.collectOptions();
    }
    // The options must pass the 1688 check, so a later refusal can only come from the tab choice.
    ASSERT_TRUE(Download::marketplace(QStringLiteral("1688"))->checkOptions(o).isEmpty());
    App::RunJournal journal(App::db());
    // The record carries the kind "1688/shop", the shop address and the options as JSON; it is
    // linked to a newly created shop and marked Stopped.
    const qint64 id = journal.begin("1688/shop", AliFixtures::kShop, Download::TDownItemThr::optionsToJson(o));
    journal.setShop(id, App::ShopStore(App::db()).create(App::NewShop{}).ShopID);
    journal.finish(id, App::RunState::Stopped);

    TFmDownItem dlg(4);   // JD's tab: the 1688 run is not its own
    dlg.show();
    auto *resume = child<QPushButton>(dlg, "btnResume");
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->text(), QStringLiteral("继续上次未完成的下载"));
    resume->click();
    // messages() holds only this line: the resume from the JD tab shows a message and asks no
    // question.
    EXPECT_EQ(m_prompt.messages(), QStringList{QStringLiteral("没有未完成的下载，无需继续。")});
    EXPECT_FALSE(dlg.isRunning());

    auto *tabs = child<QTabWidget>(dlg, "pgcDownType");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->property("marketId").toString() == QStringLiteral("1688"))
            tabs->setCurrentIndex(i);
    // The two scripted answers are used in order by the next two clicks: no, then yes.
    m_prompt.answers = {false, true};
    resume->click();   // "否": nothing starts
    EXPECT_FALSE(dlg.isRunning());
    resume->click();
    ASSERT_TRUE(dlg.isRunning());
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dlg, "btnDown")->isEnabled());
    ASSERT_TRUE(dlg.waitForJob(120000));
    App::PicturePool::instance().waitForIdle(30000);
    // asked() holds the earlier message and both questions, three entries; the third is the one
    // answered yes and names the journal id.
    ASSERT_EQ(m_prompt.asked().size(), 3);
    EXPECT_TRUE(m_prompt.asked()[2].text.startsWith(QStringLiteral("继续上次未完成的下载？\n（记录 %1，").arg(id)));
    EXPECT_TRUE(resume->isEnabled());
    EXPECT_TRUE(dlg.hasDownloaded());
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    // Still one shop: the run used the shop linked to the record rather than making another.
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 1);   // the run's own shop
    // The resumed run leaves its record in state "done".
    EXPECT_EQ(journal.find(id)->state, "done");
}
