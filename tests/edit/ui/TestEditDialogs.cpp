// The batch edit dialogs driven like a user: scripted answers, real database,
// settings files in a throw-away program folder.
#include "app/Config.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ShopData.h"
#include "app/WordList.h"
#include "edit/ui/EditRunner.h"
#include "edit/ui/TFmBatchEdit.h"
#include "edit/ui/TFmEditDesc.h"
#include "edit/ui/TFmEditItemTitle.h"
#include "edit/ui/TFmEditItemTitle_DelKeywords.h"
#include "edit/ui/TFmPrice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

const QString kShop = QStringLiteral("20240101000000000");

// Each test gets its own program folder, a scripted prompt installed through the guard, and shop
// kShop. ids collects the added items in order for the dialogs.
struct DialogFixture : ::testing::Test {
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    // Members are built in declaration order, so prompt exists before guard takes its address. The
    // guard is also destroyed first.
    App::PromptGuard guard{&prompt};
    QList<qint64> ids;

    DialogFixture() { ShopData::addShop(kShop, QStringLiteral("店")); }
    qint64 add(const QString &title, double price = 10, const QVariantMap &more = {})
    {
        ids << ShopData::addItem(kShop, title, price, more);
        return ids.last();
    }
    QVariantMap row(qint64 id) { return App::ItemStore(App::db()).row(id); }

    // Looks a widget up by object name and records a failure if none is found. The null pointer is
    // still returned, and callers use it directly.
    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Clicks a button and waits for the run it starts.
    static void click(QWidget *dialog, EditRunner *runner, const char *name)
    {
        child<QPushButton>(dialog, name)->click();
        ASSERT_TRUE(runner->waitForJob(30000));
    }
};

} // namespace

TEST_F(DialogFixture, TitleDialogAsksRunsAndLogs)
{
    const qint64 a = add(QStringLiteral("连衣裙2024"));
    TFmEditItemTitle dlg(ids);
    dlg.show();

    // Each question consumes the next answer. false declines, so no edit happens, yet the run
    // still finishes for waitForJob.
    prompt.answers = {false};
    click(&dlg, dlg.runner(), "btnDelNum");
    EXPECT_EQ(row(a).value("title").toString(), QStringLiteral("连衣裙2024"));   // "no" changes nothing
    EXPECT_EQ(prompt.asked().last().text, QStringLiteral("您确认要批量删除选中的所有宝贝标题中的数字吗？"));

    prompt.answers = {true};
    click(&dlg, dlg.runner(), "btnDelNum");
    EXPECT_EQ(row(a).value("title").toString(), QStringLiteral("连衣裙"));
    // The log line shows a 0-based item number, the old and new title, and the outcome.
    EXPECT_TRUE(dlg.runner()->logText().contains(QStringLiteral("0. \"连衣裙2024\" --> \"连衣裙\" ...成功!")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("执行完毕。请到主界面刷新查看。"));

    // A limit that is not a number edits nothing and clears the field.
    child<QLineEdit>(&dlg, "edtTitleLength")->setText(QStringLiteral("六十"));
    child<QPushButton>(&dlg, "btnDelLast")->click();
    EXPECT_FALSE(dlg.runner()->isRunning());
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("输入字度数据不正确，请重新输入。"));
    EXPECT_TRUE(child<QLineEdit>(&dlg, "edtTitleLength")->text().isEmpty());
}

TEST_F(DialogFixture, TitleDialogWithoutItems)
{
    // With no items, the dialog's only prompt is a message, with no confirming question before it.
    TFmEditItemTitle dlg({});
    dlg.show();
    child<QPushButton>(&dlg, "btnDelLetter")->click();
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("没有可编辑的宝贝。")});
    EXPECT_TRUE(prompt.asked().size() == 1);   // no question before it
}

TEST_F(DialogFixture, KeywordDialogKeepsItsListAndRecordsMatches)
{
    // The keyword list is written beforehand so the dialog loads it into mmoKey.
    App::writeWordList(QString::fromLatin1(App::kEditTitleKeywords), {QStringLiteral("abc")});
    const qint64 a = add(QStringLiteral("xABCy 裙"));
    {
        TFmEditItemTitle_DelKeywords dlg(ids);
        dlg.show();
        auto *list = child<QPlainTextEdit>(&dlg, "mmoKey");
        EXPECT_EQ(list->toPlainText(), QStringLiteral("abc"));
        // btn1 and btnAddCase2 each append a sample line, a delete line and a replace line.
        child<QPushButton>(&dlg, "btn1")->click();
        child<QPushButton>(&dlg, "btnAddCase2")->click();
        EXPECT_EQ(list->toPlainText(), QStringLiteral("abc\n删除关键字1\n替换关键字2==>新关键字2"));
        // Ignoring case lets the rule abc remove ABC. The record line keeps the original title and
        // the rule's spelling.
        child<QCheckBox>(&dlg, "chkIngCase")->setChecked(true);
        prompt.answers = {true};
        click(&dlg, dlg.runner(), "btnStartDel");
        EXPECT_EQ(row(a).value("title").toString(), QStringLiteral("xy 裙"));
        EXPECT_EQ(dlg.runner()->recordText(), QStringLiteral("xABCy 裙=====abc"));
        EXPECT_TRUE(dlg.runner()->logText().contains(QStringLiteral("执行完毕,共修改1个标题。请到主界面刷新查看。")));
    }
    // Leaving the scope destroys the dialog, which must save the three-line list.
    EXPECT_EQ(App::readWordList(QString::fromLatin1(App::kEditTitleKeywords)).size(), 3);   // saved on close
}

TEST_F(DialogFixture, DescDialogSettingsAndSellingPoints)
{
    App::Config config;
    // rgDesc 3 should check the fourth position radio button, and the flag should check chkLine.
    config.setInteger(QStringLiteral("EditDesc"), QStringLiteral("rgDesc"), 3);
    config.setFlag(QStringLiteral("EditDesc"), QStringLiteral("ReplaceCode_Line"), true);
    ASSERT_TRUE(config.save());
    App::writeWordList(QString::fromLatin1(App::kEditDescReplaceOld), {QStringLiteral("旧")});
    App::writeWordList(QString::fromLatin1(App::kEditDescReplaceNew), {QStringLiteral("新")});
    const qint64 a = add(QStringLiteral("t"), 1, {{"SellingDesc", "旧卖点"}, {"description", "<p>旧</p>"}});
    {
        TFmEditDesc dlg(ids, 1);
        dlg.show();
        auto *pages = dlg.findChild<QTabWidget *>();
        EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("代码替换"));
        EXPECT_TRUE(child<QCheckBox>(&dlg, "chkLine")->isChecked());
        EXPECT_EQ(child<QLabel>(&dlg, "lblReplace")->text(),
                  QStringLiteral("左边框第N行替换为右边框第N行。如右边行数不够,将循环使用最后一行内容。"));
        // Setting the picture index to 3 renames the first position option to 第3个图前.
        child<QSpinBox>(&dlg, "edtSImgIndex")->setValue(3);
        const auto positions = child<QWidget>(&dlg, "rgDesc")->findChildren<QRadioButton *>();
        EXPECT_EQ(positions[0]->text(), QStringLiteral("第3个图前"));
        EXPECT_TRUE(positions[3]->isChecked());

        // With one old and one new word stored, the run changes 旧 to 新 in the selling point and
        // leaves the description untouched.
        click(&dlg, dlg.runner(), "btnReplaceCode");   // no question on this page
        EXPECT_EQ(row(a).value("SellingDesc").toString(), QStringLiteral("新卖点"));
        EXPECT_EQ(row(a).value("description").toString(), QStringLiteral("<p>旧</p>"));

        // With no action chosen, the dialog refuses with a message instead of starting.
        child<QPushButton>(&dlg, "btnImgStart")->click();   // no action chosen
        EXPECT_EQ(prompt.messages().last(), QStringLiteral("请选择正确的执行方式"));
        // These edits are made only to check they are saved when the dialog closes.
        child<QLineEdit>(&dlg, "edtCode")->setText(QStringLiteral("<!--x-->"));
        child<QPlainTextEdit>(&dlg, "mmoNew")->setPlainText(QStringLiteral("新\n更新"));
    }
    const App::Config saved;
    EXPECT_EQ(saved.text(QStringLiteral("EditDesc"), QStringLiteral("edtCode")), QStringLiteral("<!--x-->"));
    EXPECT_EQ(App::readWordList(QString::fromLatin1(App::kEditDescReplaceNew)),
              (QStringList{QStringLiteral("新"), QStringLiteral("更新")}));
}

TEST_F(DialogFixture, PriceDialogRulesAndRefusal)
{
    // The stored SKU string begins with the price 99.000000, which the multiply case must rewrite.
    const qint64 a = add(QStringLiteral("a"), 99, {{"SellProperties_Price_Qty", "99.000000:5::1627207:1;"}});
    TFmPrice dlg(ids, 0);
    dlg.show();
    EXPECT_EQ(child<QLabel>(&dlg, "lblInfo")->text(), QStringLiteral("本次修改所勾选中的所有宝贝价格."));
    child<QPushButton>(&dlg, "btnRun")->click();   // no rule chosen
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("请先选择算法。"));

    auto *type = child<QComboBox>(&dlg, "cbbType");
    // 99 - 100 would be negative. After the yes answer, a message mentioning 负数 appears and the
    // price stays 99.
    type->setCurrentText(QStringLiteral("减"));
    child<QLineEdit>(&dlg, "edtValue")->setText(QStringLiteral("100"));
    prompt.answers = {true};
    click(&dlg, dlg.runner(), "btnRun");
    EXPECT_EQ(prompt.asked().last().kind, QStringLiteral("message"));
    EXPECT_TRUE(prompt.asked().last().text.contains(QStringLiteral("负数")));
    EXPECT_DOUBLE_EQ(row(a).value("price").toDouble(), 99);

    // A value that is no finite price is refused before the question.
    type->setCurrentText(QStringLiteral("全设为"));
    // NaN and inf are not finite, and 1e308 is above 100000000. All three are refused before any
    // question, so no run starts.
    for (const char *value : {"NaN", "inf", "1e308"}) {
        child<QLineEdit>(&dlg, "edtValue")->setText(QString::fromLatin1(value));
        child<QPushButton>(&dlg, "btnRun")->click();
        EXPECT_FALSE(dlg.runner()->isRunning()) << value;
        EXPECT_EQ(prompt.messages().last(), QStringLiteral("值必须是不超过 100000000 的数字，未做任何修改。")) << value;
    }
    EXPECT_DOUBLE_EQ(row(a).value("price").toDouble(), 99);

    type->setCurrentText(QStringLiteral("乘"));
    child<QLineEdit>(&dlg, "edtValue")->setText(QStringLiteral("1.2"));
    prompt.answers = {true};
    click(&dlg, dlg.runner(), "btnRun");
    // 99 × 1.2 = 118.8. The SKU string is rewritten with the new price in short form, 118.8
    // instead of 99.000000.
    EXPECT_DOUBLE_EQ(row(a).value("price").toDouble(), 118.8);
    EXPECT_EQ(row(a).value("SellProperties_Price_Qty").toString(), QStringLiteral("118.8:5::1627207:1;"));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("成功修改 1 个宝贝的价格．"));
}

TEST_F(DialogFixture, QuantityDialog)
{
    const qint64 a = add(QStringLiteral("a"), 1, {{"quantity", 9}});
    TFmQuantity dlg(ids);
    dlg.show();
    auto *value = child<QLineEdit>(&dlg, "edtQuantity");
    // The quantity box starts at 999.
    EXPECT_EQ(value->text(), QStringLiteral("999"));
    child<QComboBox>(&dlg, "cbbAct")->setCurrentText(QStringLiteral("除"));
    // A division by 0 is refused before any run, and the quantity stays 9.
    value->setText(QStringLiteral("0"));
    child<QPushButton>(&dlg, "btnRun")->click();
    EXPECT_FALSE(dlg.runner()->isRunning());
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("除数不能为0，请重新输入。"));
    EXPECT_EQ(row(a).value("quantity").toInt(), 9);

    child<QComboBox>(&dlg, "cbbAct")->setCurrentText(QStringLiteral("加"));
    // Text that is not a number is replaced by 100 in the box, so "add" gives 9 + 100 = 109.
    value->setText(QStringLiteral("很多"));
    click(&dlg, dlg.runner(), "btnRun");
    EXPECT_EQ(value->text(), QStringLiteral("100"));   // not a number: 100
    EXPECT_EQ(row(a).value("quantity").toInt(), 109);
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("成功修改了1个宝贝的数量。"));
}

TEST_F(DialogFixture, BatchDialogFieldsSettingsAndFilters)
{
    const qint64 a = add(QStringLiteral("Red 裙"), 1, {{"category", 0}, {"ItemID", "555"}});
    const qint64 b = add(QStringLiteral("衬衫"), 1, {{"category", 123}});
    // The keyword file uses CRLF, but the box shows "red\n".
    folder.write(QStringLiteral("cfg_BatchEdit_Keywords.txt"), "red\r\n");
    {
        App::TShop shop;
        shop.ShopID = kShop;
        TFmBatchEdit dlg(ids, shop);
        dlg.show();
        // The customer-specific commands are greyed out and say so.
        for (const char *name : {"btnCustomSkuName", "chkRoundPrice"}) {
            QWidget *w = child<QWidget>(&dlg, name);
            EXPECT_FALSE(w->isEnabled()) << name;
            EXPECT_TRUE(w->toolTip().startsWith(QStringLiteral("该功能尚未提供。将来可以"))) << name;
        }
        auto *huohao = child<QCheckBox>(&dlg, "chkHuohaoItemID");
        auto *plus = child<QCheckBox>(&dlg, "chkCustomAndItemID");
        plus->setChecked(true);
        huohao->setChecked(true);
        // Checking chkHuohaoItemID clears chkCustomAndItemID and disables the manual code field.
        // The set command then copies ItemID 555 into shangjiabianma.
        EXPECT_FALSE(plus->isChecked());   // the two exclude each other
        EXPECT_FALSE(child<QLineEdit>(&dlg, "edtSJBM")->isEnabled());
        prompt.answers = {true};
        click(&dlg, dlg.runner(), "btnSetSJBM");
        EXPECT_EQ(row(a).value("shangjiabianma").toString(), QStringLiteral("555"));

        // "12a" is rejected for its letter, with no question asked.
        child<QLineEdit>(&dlg, "edtCategoryId")->setText(QStringLiteral("12a"));
        child<QPushButton>(&dlg, "btnSetCategory")->click();
        EXPECT_EQ(prompt.messages().last(), QStringLiteral("类目ID只能输入数字!"));
        child<QLineEdit>(&dlg, "edtCategoryId")->setText(QStringLiteral("50010850"));
        // With only-set-empty checked, item a's category 0 is replaced, while item b's 123 is
        // kept. That means 0 counts as empty, and only one item is updated.
        child<QCheckBox>(&dlg, "chkOnlySetNull2")->setChecked(true);
        prompt.answers = {true};
        click(&dlg, dlg.runner(), "btnSetCategory");
        EXPECT_EQ(row(a).value("category").toInt(), 50010850);
        EXPECT_EQ(row(b).value("category").toInt(), 123);
        EXPECT_TRUE(dlg.runner()->logText().contains(QStringLiteral("执行完毕，共更新了1个满足条件的宝贝!")));

        // Keeping 0 main pictures would empty them all.
        child<QLineEdit>(&dlg, "edtImgCount")->setText(QStringLiteral("0"));
        // 0 pictures to keep is refused before any question or run.
        child<QPushButton>(&dlg, "btnKeepImg")->click();
        EXPECT_EQ(prompt.messages().last(), QStringLiteral("要保留的图片张数必须大于0，程序不能执行!"));
        EXPECT_FALSE(dlg.runner()->isRunning());

        EXPECT_EQ(child<QPlainTextEdit>(&dlg, "mmoKeyword")->toPlainText(), QStringLiteral("red\n"));
        prompt.answers = {true};
        // The keyword red matches "Red 裙" regardless of case, so that item is deleted while 衬衫
        // stays. The record uppercases the keyword as RED.
        click(&dlg, dlg.runner(), "btnDelTitleHas");
        EXPECT_TRUE(row(a).isEmpty());
        EXPECT_FALSE(row(b).isEmpty());
        EXPECT_EQ(dlg.runner()->recordText(), QStringLiteral("Red 裙=====标题有 RED"));
    }
    // Closing the dialog stores its checkbox and field values in the BatchEdit section.
    const App::Config saved;
    EXPECT_TRUE(saved.flag(QStringLiteral("BatchEdit"), QStringLiteral("chkHuohaoItemID")));
    EXPECT_EQ(saved.text(QStringLiteral("BatchEdit"), QStringLiteral("edtCategoryId")), QStringLiteral("50010850"));
}

TEST_F(DialogFixture, EveryTabOfTheDescDialogIsInSightOnALowScreen)
{
    // All seven tabs must lie fully inside the tab bar, with none hidden behind scroll arrows. The
    // window must fit 1366 × 768 with 16 px to spare in width and 40 px in height.
    TFmEditDesc dlg(ids, 0);
    dlg.show();
    auto *pages = child<QTabWidget>(&dlg, "pcDesc");
    const QTabBar *bar = pages->tabBar();
    ASSERT_EQ(pages->count(), 7);
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << pages->tabText(i).toStdString();
    // ... on a 1366x768 screen.
    EXPECT_LE(dlg.width(), 1366 - 16);
    EXPECT_LE(dlg.frameGeometry().height(), 768 - 40);
}
