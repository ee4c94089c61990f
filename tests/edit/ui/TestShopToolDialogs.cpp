// The comparison and shop merge dialogs driven like a user: scripted answers,
// real database.
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ShopData.h"
#include "app/ShopStore.h"
#include "edit/ui/TFmItemCompare.h"
#include "edit/ui/TFmShopMerger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

// Each test gets a fresh database and a scripted prompt. The guard is declared after the prompt,
// so it routes the dialogs' messages and questions to the prompt and is torn down before it.
struct ShopDialogs : ::testing::Test {
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard{&prompt};

    // Three shops created a month apart, with A the oldest. Shop number s holds items s and s+1,
    // so A has 0 and 1, B has 1 and 2, and C has 2 and 3, each with URL u<n>.
    ShopDialogs()
    {
        const char *ids[] = {"A", "B", "C"};
        for (int s = 0; s < 3; ++s) {
            const QString id = QString::fromLatin1(ids[s]);
            ShopData::addShop(id, QStringLiteral("店") + id, 0,
                              {{"CreateTime", QDateTime(QDate(2024, 1 + s, 1), QTime(8, 0))}});
            for (int n = s; n < s + 2; ++n)
                ShopData::addItem(id, QStringLiteral("宝贝%1").arg(n), 1,
                                  {{"ItemID", QString::number(n)}, {"ItemURL", QStringLiteral("u%1").arg(n)}});
        }
    }
    // A missing widget is reported as a test failure that names it, and null is returned.
    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to reach the dialog's handlers.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

} // namespace

// Comparing A against B: B gains item 2 (u2) and lacks item 0 (u0), and the status counts two
// items checked.
TEST_F(ShopDialogs, CompareOffersOnlyLaterShopsAndAddsItsLines)
{
    TFmItemCompare dlg(App::ShopStore(App::db()).list());
    auto *start = child<QPushButton>(&dlg, "btnStart");
    start->click();
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("请先选择要进行比较的店铺."));

    auto *shop1 = child<QComboBox>(&dlg, "cbbShop1");
    auto *shop2 = child<QComboBox>(&dlg, "cbbShop2");
    choose(shop1, 2);   // the latest download: nothing after it
    EXPECT_EQ(shop2->count(), 0);
    choose(shop1, 0);
    // Picking A offers only the two later shops, B and C.
    EXPECT_EQ(shop2->count(), 2);
    EXPECT_TRUE(child<QLabel>(&dlg, "lblShop1Info")->text().startsWith(QStringLiteral("店铺名称：店A\r\n宝贝数量：2")));
    choose(shop2, 0);   // B
    start->click();
    EXPECT_EQ(child<QPlainTextEdit>(&dlg, "mmoNew")->toPlainText(), QStringLiteral("u2=宝贝2"));
    EXPECT_EQ(child<QPlainTextEdit>(&dlg, "mmoOff")->toPlainText(), QStringLiteral("u0=宝贝0"));
    EXPECT_EQ(dlg.statusText(), QStringLiteral("执行完毕，共检测2条数据，新增1条，下架1条."));
    child<QCheckBox>(&dlg, "chkOnlyshowurl")->setChecked(true);
    start->click();
    // With only-URL output, the new list is followed by its bare URLs.
    EXPECT_EQ(child<QPlainTextEdit>(&dlg, "mmoNew")->toPlainText(), QStringLiteral("u2=宝贝2\nu2"));
}

// Merging A and C folds A's two items into C and removes A. Then C is deleted with its items,
// while B stays as it was.
TEST_F(ShopDialogs, MergerAsksMergesDownwardAndDeletes)
{
    TFmShopMerger dlg;
    auto *lv = child<QTreeWidget>(&dlg, "lv");
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    EXPECT_EQ(lv->topLevelItem(1)->text(0), QStringLiteral("2、 店B"));
    EXPECT_EQ(lv->topLevelItem(1)->text(1), QStringLiteral("2"));
    const auto check = [&](QList<int> rows) {
        for (int r : rows)
            lv->topLevelItem(r)->setCheckState(0, Qt::Checked);
    };
    check({0});
    child<QPushButton>(&dlg, "btnMerger")->click();
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("勾选的店铺数量小于两个，无需合并!"));

    // Clears every check before the next selection.
    child<QPushButton>(&dlg, "btnSelectNull")->click();
    check({0, 2});
    // The next confirmation is answered no, so nothing may change.
    prompt.answers = {false};
    child<QPushButton>(&dlg, "btnShopMerger2")->click();
    EXPECT_EQ(prompt.asked().last().text, QStringLiteral("您确认要将所选的 2 个店铺合并到一起吗？"));
    EXPECT_EQ(ShopData::shopRows("A"), 1);
    EXPECT_FALSE(dlg.changedShops());

    prompt.answers = {true};
    child<QPushButton>(&dlg, "btnShopMerger2")->click();
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("合并完成!"));
    EXPECT_EQ(ShopData::shopRows("A"), 0);
    EXPECT_EQ(ShopData::itemRows("C"), 4);
    EXPECT_TRUE(dlg.changedShops());
    ASSERT_EQ(lv->topLevelItemCount(), 2);   // refilled, unchecked
    EXPECT_EQ(lv->topLevelItem(1)->checkState(0), Qt::Unchecked);

    child<QPushButton>(&dlg, "btnDelShop")->click();
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("您未勾选任何店铺!"));
    // Row 1 is now C, since the merge removed A.
    check({1});
    prompt.answers = {true};
    child<QPushButton>(&dlg, "btnDelShop")->click();
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("执行完成."));
    EXPECT_EQ(dlg.statusText(), QStringLiteral("删除 2、 店C 完成!"));
    EXPECT_EQ(ShopData::shopRows("C") + ShopData::itemRows("C"), 0);
    EXPECT_EQ(ShopData::itemRows("B"), 2);
}
