// The fission dialog: its settings and keyword files kept, its run against a
// fake search page, the log's lines.
#include "app/Config.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "app/WordList.h"
#include "app/ui/JobPanel.h"
#include "edit/ui/TFmItemFission.h"
#include "support/FakeMarket.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace Edit;

// One shop with two items, of which only the second is checked, so the run skips the first and
// searches for the second. The fake search page returns two results and one is blocked by the
// blacklist, so exactly one new item is added and the table ends at three rows.
TEST(FissionDialog, KeepsItsSettingsAndRunsOverTheListAsItWas)
{
    ProgramFolder folder;
    // Written before the dialog exists, so the dialog loads it into its blacklist box when it is
    // built, as checked below.
    ASSERT_TRUE(App::writeWordList(QString::fromLatin1(App::kFissionBlackList), {QStringLiteral("二手")}));
    ShopData::addShop("S", QStringLiteral("店"));
    const qint64 a = ShopData::addItem("S", QStringLiteral("一"));
    const qint64 b = ShopData::addItem("S", QStringLiteral("二"));
    ::Test::FakeMarket market;
    // Two results from the same seller: 二手裙 holds the blacklisted word and must be dropped, and 新裙
    // must be added.
    market.route(QStringLiteral("s.taobao.com"), QStringLiteral("/search"),
                 ::Test::FakeMarket::html(QStringLiteral("{\"nid\":\"1\",\"title\":\"二手裙\",\"user_id\":\"2\"},"
                                                         "{\"nid\":\"2\",\"title\":\"新裙\",\"user_id\":\"2\"}")
                                              .toUtf8()));
    {
        // Each pair is an item id and whether that item is checked.
        TFmItemFission dlg({{a, false}, {b, true}});
        const auto find = [&](const char *name) { return dlg.findChild<QWidget *>(QString::fromLatin1(name)); };
        EXPECT_EQ(static_cast<QLineEdit *>(find("leMaxCount"))->text(), QStringLiteral("100"));
        EXPECT_EQ(static_cast<QPlainTextEdit *>(find("mmoBlackList"))->toPlainText(), QStringLiteral("二手"));
        EXPECT_FALSE(find("btnStop")->isEnabled());
        EXPECT_FALSE(find("edtNewBrandName")->isEnabled());
        static_cast<QCheckBox *>(find("chkBlackList"))->setChecked(true);
        static_cast<QLineEdit *>(find("leMaxCount"))->setText(QStringLiteral("abc"));   // unparsable: 100
        static_cast<QRadioButton *>(find("rbBrand3"))->setChecked(true);
        EXPECT_TRUE(find("edtNewBrandName")->isEnabled());
        static_cast<QLineEdit *>(find("edtNewBrandName"))->setText(QStringLiteral("自有"));
        // A blank line and padded words: the file written for this box keeps them exactly, as the
        // last check shows.
        static_cast<QPlainTextEdit *>(find("mmoWriteList"))->setPlainText(QStringLiteral("裙\n\n 衣 "));
        EXPECT_EQ(dlg.options().maxCount, 100);
        EXPECT_TRUE(dlg.options().whiteList.isEmpty());   // its box is off

        static_cast<QPushButton *>(find("btnStartFission"))->click();
        // The start button stays disabled while the run is going, so a second run cannot begin
        // inside the first.
        EXPECT_FALSE(find("btnStartFission")->isEnabled());
        ASSERT_TRUE(dlg.panel()->waitForEnd(30000));
        const QString log = dlg.panel()->logText();
        EXPECT_TRUE(log.contains(QStringLiteral(":  程序开始执行...")));
        EXPECT_TRUE(log.contains(QStringLiteral(":  第 1 个宝贝没有勾选，程序跳过该宝贝...")));
        EXPECT_TRUE(log.contains(QStringLiteral("新标题包含黑名单关键字 二手 ,弃用。(二手裙)")));
        EXPECT_TRUE(log.contains(QStringLiteral("2->1. 新裙  ....增加成功。")));
        EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral(":  线程退出. 回软件主界面刷新后可以看到裂变出来的新宝贝！")));
        // The two original items plus the one result that passed the blacklist.
        EXPECT_EQ(ShopData::itemRows("S"), 3);
        static_cast<QPushButton *>(find("btnClose"))->click();
    }
    // Read after the dialog is destroyed: the settings changed above, including the fallback count
    // of 100, must have been saved by then.
    const App::Config cfg;
    EXPECT_EQ(cfg.integer(QStringLiteral("Fission"), QStringLiteral("MaxCount")), 100);
    EXPECT_TRUE(cfg.flag(QStringLiteral("Fission"), QStringLiteral("EnableBlackList")));
    EXPECT_EQ(cfg.integer(QStringLiteral("Fission"), QStringLiteral("rgBrand")), 3);
    EXPECT_EQ(cfg.text(QStringLiteral("Fission"), QStringLiteral("NewBrandName")), QStringLiteral("自有"));
    EXPECT_EQ(App::readWordList(QString::fromLatin1(App::kFissionWriteList)), (QStringList{"裙", "", " 衣 "}));
}
