// The chooser buttons of the custom family and the site dialog a table makes,
// run against the fake Rakuten.
#include "../CustomFixtures.h"
#include "app/Database.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "app/ui/JobPanel.h"
#include "download/registry/ui/ChooserButtons.h"
#include "download/sites/custom/SiteThread.h"
#include "download/sites/custom/ui/SiteDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Fixture giving each test a fresh program folder with the site tables and the fake market serving
// the standard pages.
class SiteDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CustomFixtures::shipTables(m_folder.path());
        CustomFixtures::serve(m_market);
    }
    // Loads a site's table. A load failure fails the test with the loader's error text, and a
    // default SiteTable is returned so the test can still go on.
    Custom::SiteTable table(const QString &site)
    {
        QString error;
        const std::optional<Custom::SiteTable> t = Custom::loadTable(site, &error);
        EXPECT_TRUE(t) << error.toStdString();
        return t.value_or(Custom::SiteTable{});
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

// Each button of the custom family must have its own chooser row, and every button must be
// openable.
TEST_F(SiteDialogTest, OneButtonPerSiteInTheTableRows)
{
    const QList<Download::ChooserButton> buttons = Download::customFamilyButtons();
    QMap<int, QString> rows;
    for (const Download::ChooserButton &b : buttons) {
        EXPECT_FALSE(rows.contains(b.row)) << b.row;
        rows.insert(b.row, b.objectName);
        EXPECT_TRUE(b.open);
    }
    // Every row of the chooser but Amazon US, Amazon Japan and 51mytime.
    for (int row = 1; row <= 30; ++row)
        EXPECT_EQ(rows.contains(row), row != 2 && row != 3 && row != 6) << row;
    EXPECT_EQ(rows.value(5), "btnrakuten");
    EXPECT_EQ(rows.value(4), "btnyahoojp");
}

TEST_F(SiteDialogTest, DownloadRunsTheSiteAndRefusesAnAddressTextWithoutOne)
{
    // The scripted prompt, installed by the guard, records messages instead of showing them.
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    Custom::SiteDialog dialog(table("rakuten"));
    auto *memo = dialog.findChild<QPlainTextEdit *>("mmoURList");
    ASSERT_TRUE(memo);
    // The address memo starts filled with the table's sample address.
    EXPECT_EQ(memo->toPlainText(), CustomFixtures::kList);   // the sample address
    auto *download = dialog.findChild<QPushButton *>("btnDownload");
    auto *stop = dialog.findChild<QPushButton *>("btnStop");
    ASSERT_TRUE(download && stop && dialog.findChild<QPushButton *>("btnClose"));
    EXPECT_EQ(dialog.findChild<QWidget *>("rgURLType")->findChildren<QRadioButton *>().size(), 2);
    EXPECT_FALSE(stop->isEnabled());

    // An address without a scheme is refused through the prompt, and no run starts.
    memo->setPlainText("search.rakuten.co.jp");
    download->click();
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("请正确输入要下载商品的分类地址。")});
    EXPECT_FALSE(dialog.panel()->isRunning());

    memo->setPlainText(CustomFixtures::kList);
    download->click();
    // A click starts the run asynchronously in the panel. Download stays disabled until the run
    // ends, and waitForEnd allows up to 60000 ms for that.
    EXPECT_TRUE(dialog.panel()->isRunning());
    EXPECT_FALSE(download->isEnabled());
    ASSERT_TRUE(dialog.panel()->waitForEnd(60000));
    App::PicturePool::instance().waitForIdle(30000);
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(dialog.stored());
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    const QString log = dialog.panel()->logText();
    // Log lines in the panel carry a two-space prefix.
    EXPECT_TRUE(log.contains(QStringLiteral("  线程已开始执行..."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  全部下载完成!"))) << log.toStdString();
}

TEST_F(SiteDialogTest, MemberOptionsReachTheRun)
{
    // runOptions reads the form without starting a run.
    Custom::SiteDialog ali(table("aliexpress"));
    ali.findChild<QLineEdit *>("sleeptime")->setText("1500");
    ali.findChild<QCheckBox *>("PricePiece")->setChecked(true);
    Download::DownItemOptions o = ali.runOptions();
    EXPECT_EQ(o.SpeedTime, 1500);
    // DescOnly is "1" although the test never touched it.
    EXPECT_EQ(o.Fields.value("DescOnly").toString(), "1");
    EXPECT_EQ(o.Fields.value("PricePiece").toString(), "1");
    EXPECT_EQ(o.Fields.value(Custom::kFieldSite).toString(), "aliexpress");

    Custom::SiteDialog belluna(table("belluna"));
    belluna.findChild<QLineEdit *>("NewImgWidth")->setText("wide");
    o = belluna.runOptions();
    // AutoChangeImgSize is on for belluna without the test setting it.
    EXPECT_TRUE(o.AutoChangeImgSize);
    EXPECT_EQ(o.NewImgWidth, 1000);   // unreadable width

    Custom::SiteDialog yiss(table("yiss"));
    yiss.findChild<QCheckBox *>("chkTimeWindow")->setChecked(true);
    o = yiss.runOptions();
    // Ticking the time window fills both the from and to fields.
    EXPECT_FALSE(o.Fields.value(Custom::kFieldFrom).toString().isEmpty());
    EXPECT_FALSE(o.Fields.value(Custom::kFieldTo).toString().isEmpty());

    Custom::SiteDialog xiya(table("xiya"));
    EXPECT_FALSE(xiya.findChild<QPlainTextEdit *>("mmoDesc")->toPlainText().isEmpty());
    // The xiya table offers a single address kind and a prefilled description.
    EXPECT_EQ(xiya.findChild<QWidget *>("rgURLType")->findChildren<QRadioButton *>().size(), 1);
}

TEST_F(SiteDialogTest, MultiSiteExportsItsRunIntoTheCsvFolderAndRepeats)
{
    const QString host = QStringLiteral("www.digikey.cn");
    auto utf8 = [](const QString &t) { return CustomFixtures::page(t, "UTF-8"); };
    m_market.route(host, "/list/1.html",
                   utf8("<div class=\"product-item\"><a href=\"/item/d1\"><p class=\"product-name\">Cap</p></a></div>"));
    m_market.route(host, "/item/d1",
                   utf8("<h1 class=\"product-title\">Capacitor</h1><span class=\"product-code\">d1</span>"
                        "<span class=\"product-price\">0.35</span><img class=\"product-main\" src=\"/img/d1.jpg\">"));
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    m_market.route(host, "/img/d1.jpg", pic);

    Custom::SiteDialog dialog(table("digikey"));
    dialog.findChild<QPlainTextEdit *>("mmoURList")->setPlainText("http://www.digikey.cn/list/1.html");
    dialog.findChild<QCheckBox *>("AutoCSV")->setChecked(true);
    // The CSV folder is CSV/ under the program folder, with a trailing slash.
    EXPECT_EQ(dialog.csvFolder(), m_folder.path() + "/CSV/");
    dialog.findChild<QPushButton *>("btnDownload")->click();
    // The run exports its shop before it ends.
    ASSERT_TRUE(dialog.panel()->waitForEnd(60000));
    const QString log = dialog.panel()->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("下载线程退出."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("正在导出CSV文件，请稍候...("))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("导出CSV文件完成。("))) << log.toStdString();
    const QStringList files = QDir(m_folder.file("CSV")).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(QFileInfo(m_folder.file("CSV/" + files[0])).size(), 100);
    // The repeat timer stays idle because AutoRepeat was never ticked.
    EXPECT_FALSE(dialog.repeatTimer()->isActive());   // no repeat asked
}

TEST_F(SiteDialogTest, RepeatWaitAndKeywordsKeptInTheirFile)
{
    Custom::SiteDialog asonline(table("asonline"));
    // repeatMinutes is 0 while AutoRepeat is off and 120 once it is ticked. The unreadable text
    // "soon" gives 500.
    EXPECT_EQ(asonline.repeatMinutes(), 0);
    asonline.findChild<QCheckBox *>("AutoRepeat")->setChecked(true);
    EXPECT_EQ(asonline.repeatMinutes(), 120);
    asonline.findChild<QLineEdit *>("RepeatMinutes")->setText("soon");
    EXPECT_EQ(asonline.repeatMinutes(), 500);

    // The keywords file is read when the dialog is built.
    m_folder.write("Config/kongfz_keywords.txt", "replica\n");
    {
        Custom::SiteDialog kongfz(table("kongfz"));
        auto *memo = kongfz.findChild<QPlainTextEdit *>("mmoKeywords");
        ASSERT_TRUE(memo);
        EXPECT_EQ(memo->toPlainText(), "replica\n");
        memo->setPlainText("replica\nfake");
        EXPECT_EQ(kongfz.runOptions().Fields.value(Custom::kFieldKeywords).toString(), "replica\nfake");
        // Closing the dialog writes the memo back to the keywords file. The inner scope ends the
        // dialog before the file is read.
        kongfz.close();
    }
    EXPECT_EQ(m_folder.read("Config/kongfz_keywords.txt"), "replica\nfake");
}

TEST_F(SiteDialogTest, CategoryListFillsTheAddressMemo)
{
    // The site's front page lists two category links, each with a count label.
    m_market.route("china.rs-online.com", "/",
                   CustomFixtures::page("<div class=\"catLink\"><a href=\"/web/c/resistors/\" title=\"电阻器\">"
                                        "<span class=\"label\">(1200)</span></a></div>"
                                        "<div class=\"catLink\"><a href=\"/web/c/fuses/\" title=\"保险丝\">"
                                        "<span class=\"label\">(35)</span></a></div>",
                                        "UTF-8"));
    Custom::SiteDialog dialog(table("rsonline"));
    auto *categories = dialog.findChild<QPushButton *>("btnCategories");
    ASSERT_TRUE(categories);
    categories->click();
    ASSERT_TRUE(dialog.panel()->waitForEnd(30000));
    // Each line reads "title label = absolute address", with the address resolved against the
    // host. There is no newline after the last line.
    EXPECT_EQ(dialog.findChild<QPlainTextEdit *>("mmoURList")->toPlainText(),
              QStringLiteral("电阻器 (1200) = http://china.rs-online.com/web/c/resistors/\n"
                             "保险丝 (35) = http://china.rs-online.com/web/c/fuses/"));
    // The rakuten table has no category button.
    EXPECT_EQ(Custom::SiteDialog(table("rakuten")).findChild<QPushButton *>("btnCategories"), nullptr);
}

TEST_F(SiteDialogTest, ResumeContinuesTheSitesUnfinishedRunOnly)
{
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    // A run stopped before its first page was through, its shop still there.
    Download::DownItemOptions o = Custom::SiteDialog(table("rakuten")).runOptions();
    App::RunJournal journal(App::db());
    const qint64 id = journal.begin("custom/rakuten-category", CustomFixtures::kList, Download::TDownItemThr::optionsToJson(o));
    journal.setShop(id, App::ShopStore(App::db()).create(App::NewShop{}).ShopID);
    journal.finish(id, App::RunState::Stopped);

    Custom::SiteDialog kongfz(table("kongfz"));
    // kongfz finds no unfinished run of its own, because the stopped run belongs to rakuten.
    kongfz.findChild<QPushButton *>("btnResume")->click();
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("没有未完成的下载，无需继续。")});
    EXPECT_FALSE(kongfz.panel()->isRunning());

    Custom::SiteDialog dialog(table("rakuten"));
    auto *resume = dialog.findChild<QPushButton *>("btnResume");
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->text(), QStringLiteral("继续上次未完成的下载"));
    // The scripted answers are used in order: the first click is declined and the second is
    // accepted.
    prompt.answers = {false, true};
    resume->click();
    EXPECT_FALSE(dialog.panel()->isRunning());
    resume->click();
    ASSERT_TRUE(dialog.panel()->isRunning());
    EXPECT_FALSE(resume->isEnabled());
    ASSERT_TRUE(dialog.panel()->waitForEnd(60000));
    App::PicturePool::instance().waitForIdle(30000);
    // Three prompts are asked across the two clicks, and the second of them is the resume
    // question.
    EXPECT_EQ(prompt.asked().size(), 3);
    EXPECT_TRUE(prompt.asked()[1].text.startsWith(QStringLiteral("继续上次未完成的下载？")));
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    // No new shop is created; the resumed run fills the shop recorded in the journal.
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 1);   // the run's own shop
    EXPECT_EQ(journal.find(id)->state, "done");
    EXPECT_TRUE(dialog.stored());
    // The log names the journal id being continued.
    EXPECT_TRUE(dialog.panel()->logText().contains(QStringLiteral("继续下载记录 %1 ...").arg(id)));
}
