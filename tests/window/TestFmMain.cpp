/*
 * Drives the main window the way a user would. Each test fills a fresh program folder and database
 * with helpers, creates the window through start(), then clicks the shop tree, item list, buttons
 * and menu actions. A scripted prompt records every message and question and hands out queued
 * answers and inputs. A URL-opener hook collects addresses rather than opening them. Modal dialogs
 * are met by single-shot timers queued before the press, because the press blocks until the dialog
 * ends; the timers record the dialog's class name and close it.
 */
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "app/Config.h"
#include "app/ItemListModel.h"
#include "app/Prompt.h"
#include "app/ServiceUrls.h"
#include "app/ShopTreeModel.h"
#include "app/Startup.h"
#include "window/DeletionNotice.h"
#include "window/FmMain.h"
#include "app/ui/SafeOpener.h"
#include "download/DownItemOptions.h"
#include "download/markets/jd/JdFixtures.h"
#include "download/taobao/ui/FmMoltrano.h"
#include "download/ui/FmDownItem.h"
#include "edit/ui/EditRunner.h"
#include "export/ExportPaths.h"
#include "export/ui/TFmExportCSV.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using Window::TFmMain;
using namespace ShopData;

namespace {

// Per-test state: the program folder, the scripted prompt, the window once started, and every URL
// the window asked to open.
struct WindowFixture : ::testing::Test {
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    // Declared after prompt, so it takes the address of an already built object. Members are
    // destroyed in reverse order, so the guard goes before the prompt.
    App::PromptGuard guard{&prompt};
    // Created only by start(), so a test can prepare files and rows before the window reads them.
    std::unique_ptr<TFmMain> w;
    QList<QUrl> opened;

    WindowFixture()
    {
        // Installed for each test and reset in the destructor, so a later test never appends to a
        // destroyed fixture's list.
        App::setUrlOpener([this](const QUrl &u) { opened << u; });
    }
    ~WindowFixture() override { App::setUrlOpener({}); }

    // The window is shown even when FormCreate fails, so failure tests can watch it close itself;
    // exposure is awaited only on success.
    bool start()
    {
        w = std::make_unique<TFmMain>();
        const bool ok = w->FormCreate();
        w->show();
        if (ok)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return ok;
    }

    QTreeView *tree() const { return w->shopTree(); }
    QTableView *list() const { return w->itemList(); }
    App::ItemListModel *items() const { return w->itemModel(); }

    void clickShop(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Scrolling first keeps the row's rectangle inside the viewport, so the click lands on the
        // node.
        tree()->scrollTo(tree()->model()->index(row, 0));
        const QRect r = tree()->visualRect(tree()->model()->index(row, 0));
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, mods, r.center());
    }
    // The click point is the centre of the row's column-1 cell.
    QPoint rowPoint(int row) const { return list()->visualRect(items()->index(row, 1)).center(); }
    void clickItem(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, mods, rowPoint(row));
    }
    // What a real double click delivers: press, release, double-click, release.
    void doubleClickItem(int row)
    {
        QWidget *vp = list()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, rowPoint(row));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, rowPoint(row));
        QTest::mouseDClick(vp, Qt::LeftButton, {}, rowPoint(row));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, rowPoint(row));
    }
    void press(const char *button) { w->button(QString::fromLatin1(button))->click(); }
    void trigger(const char *action) { w->action(QString::fromLatin1(action))->trigger(); }
    // The mark state of every listed row in display order, so it compares directly with a list
    // literal.
    QList<bool> checks() const
    {
        QList<bool> out;
        for (int r = 0; r < items()->rowCount(); ++r)
            out << items()->isChecked(r);
        return out;
    }
    // Text of a top-level tree node, such as a shop name followed by its item count in brackets.
    QString nodeText(int row) const { return tree()->model()->index(row, 0).data().toString(); }
};

} // namespace

TEST_F(WindowFixture, StartsWithItsCaptionNamedControlsAndOnlyBuiltCommandsEnabled)
{
    EXPECT_TRUE(start());
    EXPECT_EQ(w->objectName(), QStringLiteral("FmMain"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("店铺Karvelo  v4.80"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("店铺Karvelo  v4.80"));
    EXPECT_EQ(w->databaseFileName(), QStringLiteral("qzData.dat"));

    // Each row gives a button's object name, caption, and whether it is expected to be visible and
    // enabled. Some hidden buttons are still enabled, so the two flags are checked separately.
    const struct {
        const char *name;
        const char *caption;
        bool visible;
        bool enabled;
    } buttons[] = {
        {"btnTaobao", "1.淘宝天猫", true, true},     {"btnPaiPai", "1.复制拍拍", false, true},
        {"btnAli", "1.复制阿里", true, true},         {"btnJD", "1.复制京东", true, true},
        {"btnExit", "退出软件", true, true},          {"btnSelectAll", "全选", true, true},
        {"btnCheckSelected", "勾上所选", true, true}, {"btnDelChecked", "删除勾选的宝贝", true, true},
        {"btnDownProp", "2、下载宝贝属性", true, true}, {"btnExportCSV", "4、导出CSV数据包", true, true},
        {"btnMovePic", "3、图片搬家", true, true},     {"btnMatchCategory", "匹配宝贝类目", true, true},
        {"btnExportISBN", "导ISBN", false, true},     {"btnDownAliProp", "下载阿里巴巴属性", false, true},
        {"btnAliExpress", "上传至速卖通", false, false}, {"btnDelete", "删除", true, true},
        {"btnImportCSV", "导入CSV", true, true},      {"btnHelp", "使用说明", true, true},
        {"btnUpdate", "软件升级", true, true},        {"btnAbout", "关于我们", true, true},
        {"btnExportOther", "导出其它", true, true},   {"btnCompressPic", "图片压缩", false, false},
        {"btnExportLinks", "导出宝贝链接", false, true}, {"btnExportSellers", "导出卖家名称", false, true},
    };
    for (const auto &b : buttons) {
        // Names the failing button in the output.
        SCOPED_TRACE(b.name);
        QPushButton *btn = w->button(QString::fromLatin1(b.name));
        ASSERT_NE(btn, nullptr);
        EXPECT_EQ(btn->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(btn->isVisible(), b.visible);
        EXPECT_EQ(btn->isEnabled(), b.enabled);
    }
    EXPECT_FALSE(w->action(QStringLiteral("mniBatchTitle"))->isVisible());
    EXPECT_TRUE(w->action(QStringLiteral("mniChangePrice"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("mniImportCSV"))->isEnabled());

    // The top bar: visible buttons side by side from the left edge, no gaps.
    int left = 0;
    // The captions come in bar order. Each visible button's x must equal the summed widths of the
    // visible ones before it, while hidden buttons are skipped without moving left. For example,
    // with widths 100 then 90, the second button sits at 100 and the third at 190.
    for (const QString &caption : App::downloadButtonCaptions()) {
        const auto found = w->findChildren<QPushButton *>();
        const auto it = std::find_if(found.begin(), found.end(), [&](QPushButton *b) { return b->text() == caption; });
        ASSERT_NE(it, found.end());
        if (!(*it)->isVisible())
            continue;
        EXPECT_EQ((*it)->x(), left) << caption.toStdString();
        left += (*it)->width();
    }
}

// With a single shop, the run timer fires once and then shows the first-run notice and asks for
// help once. The 1300 ms wait gives the timer time to fire and stop.
TEST_F(WindowFixture, FirstRunNoticeAppearsWithFewerThanTwoShops)
{
    addShop(QStringLiteral("a"), QStringLiteral("只有一个店"));
    start();
    QSignalSpy help(w.get(), &TFmMain::helpRequested);
    auto *timer = w->findChild<QTimer *>(QStringLiteral("tmrRun"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(w->infoVisible());
    QTest::qWait(1300);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(w->infoVisible());
    EXPECT_EQ(w->infoText(), App::firstRunNotice());
    EXPECT_EQ(help.count(), 1);
    // Red invites a click: only on a help button that works.
    const QPushButton *helpButton = w->button(QStringLiteral("btnHelp"));
    // Both sides are booleans, so red button text is required exactly when the help button is
    // enabled.
    EXPECT_EQ(helpButton->palette().color(QPalette::ButtonText) == QColor(Qt::red), helpButton->isEnabled());
}

TEST_F(WindowFixture, SwitchFilesAndLangIniChangeTheWindow)
{
    // An empty ISBN.TXT or ali.txt file is enough to reveal the matching hidden button.
    folder.write(QStringLiteral("ISBN.TXT"), "");
    folder.write(QStringLiteral("ali.txt"), "");
    // lang.ini relabels controls by object name and list columns by index; the Caption entry must
    // leave the title unchanged.
    folder.write(QStringLiteral("lang.ini"),
                 "[FmMain]\r\nCaption=别的标题\r\nbtnRefresh=重新加载\r\nmniCopyURL=复制链接\r\nlvItem_Column_1=售价\r\n");
    start();
    EXPECT_TRUE(w->button(QStringLiteral("btnExportISBN"))->isVisible());
    EXPECT_TRUE(w->button(QStringLiteral("btnDownAliProp"))->isVisible());
    EXPECT_EQ(w->button(QStringLiteral("btnRefresh"))->text(), QStringLiteral("重新加载"));
    EXPECT_EQ(w->action(QStringLiteral("mniCopyURL"))->text(), QStringLiteral("复制链接"));
    EXPECT_EQ(items()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("售价"));
    // Column 2 has no entry in the file and keeps its built-in header.
    EXPECT_EQ(items()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("件数"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("店铺Karvelo  v4.80"));
}

// A file that isn't a database makes start() fail with exactly one message. The window is then
// closed and the file is left as it was.
TEST_F(WindowFixture, ADamagedDatabaseClosesTheWindowAfterSayingWhy)
{
    folder.write(QStringLiteral("qzData.dat"), "not a database");
    EXPECT_FALSE(start());
    ASSERT_FALSE(prompt.messages().isEmpty());
    EXPECT_TRUE(prompt.messages().first().startsWith(QStringLiteral("qzData.dat 不是本软件的数据库文件")))
        << prompt.messages().first().toStdString();
    EXPECT_EQ(prompt.messages().size(), 1);   // nothing more once the window is closing
    // Lets the queued close run before visibility is checked.
    QTest::qWait(50);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), QByteArray("not a database"));
}

// The copied database is a working one, so only the archive-style folder name can cause the
// refusal.
TEST_F(WindowFixture, StartedFromAnArchiveFolderItSaysSoAndCloses)
{
    // The archive tool's temporary folder, here with a working database in it.
    const QString inArchive = folder.file(QStringLiteral("Rar$EX01.123/Karvelo"));
    ASSERT_TRUE(QDir().mkpath(inArchive));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), inArchive + QStringLiteral("/qzData.dat")));
    // Points the program at the nested folder.
    App::setAppPath(inArchive);
    EXPECT_FALSE(start());
    ASSERT_FALSE(prompt.messages().isEmpty());
    EXPECT_EQ(prompt.messages().first(), App::archiveMessage());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("店铺Karvelo  v4.80"));   // the later steps still ran
    QTest::qWait(50);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowFixture, ShowShopListsOnceAndIgnoresTwoSelectedNodes)
{
    // The apostrophes in the id and name exercise quoting in the queries and in the texts built
    // from them.
    addShop(QStringLiteral("A'1"), QStringLiteral("O'Neil 的店"), 0,
            {{QStringLiteral("IMUrl"), QStringLiteral("掌柜甲")}, {QStringLiteral("ShopClass"), 1}});
    addItem(QStringLiteral("A'1"), QStringLiteral("连衣裙"), 9);
    addItem(QStringLiteral("A'1"), QStringLiteral("半身裙"), 10);
    addShop(QStringLiteral("B"), QStringLiteral("B店"));
    addItem(QStringLiteral("B"), QStringLiteral("T恤"));
    start();
    EXPECT_EQ(nodeText(0), QStringLiteral("O'Neil 的店 [2]"));
    // No shop is current until a node is clicked.
    EXPECT_EQ(w->CurShop(), nullptr);

    clickShop(0);
    ASSERT_NE(w->CurShop(), nullptr);
    EXPECT_EQ(w->CurShop()->ShopID, QStringLiteral("A'1"));
    EXPECT_EQ(items()->rowCount(), 2);
    const QString prefix = QStringLiteral("当前店铺：O'Neil 的店    掌柜：掌柜甲    宝贝数：2    店铺类型：旺铺    下载时间：");
    EXPECT_TRUE(w->statusText().startsWith(prefix)) << w->statusText().toStdString();
    // Something (the download time) must follow the prefix, at least seven more characters.
    EXPECT_GT(w->statusText().size(), prefix.size() + 6);

    // The same shop again: no reload (the new row and the cleared mark show it).
    addItem(QStringLiteral("A'1"), QStringLiteral("新到的"));
    // Clearing the marks and clicking the same shop tests for a reload. A reload would list three
    // rows, all marked, as the reshow below shows.
    items()->checkNone();
    clickShop(0);
    EXPECT_EQ(items()->rowCount(), 2);
    EXPECT_EQ(checks(), (QList<bool>{false, false}));

    // Two selected nodes: nothing happens to the list.
    clickShop(1, Qt::ControlModifier);
    EXPECT_EQ(tree()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(items()->rowCount(), 2);
    EXPECT_EQ(w->CurShop()->ShopID, QStringLiteral("A'1"));

    // Moving to B lists its single item, and moving back to A lists three, now including the item
    // added earlier.
    clickShop(1);
    EXPECT_EQ(items()->rowCount(), 1);
    clickShop(0);
    EXPECT_EQ(items()->rowCount(), 3);

    // The force flag lists the shown shop again.
    items()->checkNone();
    // Forces a fresh listing of the same shop, and a fresh listing marks every row, so three marks
    // come back.
    w->reshowCurrentShop();
    EXPECT_EQ(items()->checkedCount(), 3);

    // Clears the current shop and the list, and recounts the tree nodes from storage.
    w->reloadAfterDialog();
    EXPECT_EQ(w->CurShop(), nullptr);
    EXPECT_EQ(items()->rowCount(), 0);
    EXPECT_EQ(nodeText(0), QStringLiteral("O'Neil 的店 [3]"));
}

TEST_F(WindowFixture, MissingPropertiesAreNotedUnderTheList)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    // The notice is expected for this shop, whose only item carries the given propertiesStr. It is
    // gone for shop B, which has no items.
    addItem(QStringLiteral("A"), QStringLiteral("x"), 1, {{QStringLiteral("propertiesStr"), QStringLiteral("品牌:无")}});
    addShop(QStringLiteral("B"), QStringLiteral("店2"));
    start();
    clickShop(0);
    EXPECT_TRUE(w->infoVisible());
    EXPECT_EQ(w->infoText(), QStringLiteral("您还没有下载属性哦!\n请点击\"下载宝贝属性\"按钮来下载宝贝属性， 否则导出来的宝贝没有属性！"));
    clickShop(1);
    EXPECT_FALSE(w->infoVisible());
}

TEST_F(WindowFixture, CheckCommandsWorkOnMarksAndSelection)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    for (int i = 0; i < 4; ++i)
        addItem(QStringLiteral("A"), QStringLiteral("宝贝%1").arg(i));
    start();
    clickShop(0);
    press("btnSelectNull");
    EXPECT_EQ(checks(), (QList<bool>{false, false, false, false}));
    // Click row 0 and Ctrl-click row 2 to select rows 0 and 2; mniCheck marks them, giving T F T
    // F. Invert flips each mark.
    clickItem(0);
    clickItem(2, Qt::ControlModifier);
    trigger("mniCheck");
    EXPECT_EQ(checks(), (QList<bool>{true, false, true, false}));
    press("btnSelectInvert");
    EXPECT_EQ(checks(), (QList<bool>{false, true, false, true}));
    // Click row 1 and Shift-click row 3 to select rows 1 to 3. Unchecking them clears every mark,
    // and checking the selection then marks rows 1 to 3.
    clickItem(1);
    clickItem(3, Qt::ShiftModifier);
    trigger("mniUncheck");
    EXPECT_EQ(checks(), (QList<bool>{false, false, false, false}));
    press("btnCheckSelected");
    EXPECT_EQ(checks(), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(w->checkedItems().size(), 3);
    press("btnSelectAll");
    EXPECT_EQ(w->checkedItemIds().size(), 4);

    // A header click sorts, first click descending.
    const QHeaderView *h = list()->horizontalHeader();
    // Clicks 5 pixels into the header of column 0. That column's text starts with the row's
    // number, so a descending sort puts item four first.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
    EXPECT_TRUE(items()->index(0, 0).data().toString().startsWith(QStringLiteral("4、")));
    // The sorted column shows its arrow.
    EXPECT_TRUE(h->isSortIndicatorShown());
    EXPECT_EQ(h->sortIndicatorSection(), 0);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(WindowFixture, TheCheckedItemsGuardTellsWhyACommandDoesNotStart)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    // Nothing is shown, so the first guard message is expected. A shown shop with no marks gives
    // the second, and marked rows pass without a message.
    EXPECT_FALSE(w->requireCheckedItems());
    clickShop(0);
    items()->checkNone();
    EXPECT_FALSE(w->requireCheckedItems());
    items()->checkAll();
    EXPECT_TRUE(w->requireCheckedItems());
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("当前没有可用的宝贝，不能执行."),
                                              QStringLiteral("请先勾选中要操作的宝贝，再重执行.")}));
    EXPECT_EQ(prompt.asked().first().title, QStringLiteral("提示"));
}

TEST_F(WindowFixture, DeleteShopAsksThenRemovesTheShopWithItsItems)
{
    addShop(QStringLiteral("A"), QStringLiteral("O'Neil"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    addShop(QStringLiteral("B"), QStringLiteral("留下"));
    start();
    // With nothing selected, delete has to return before asking anything.
    press("btnDelete");   // no node selected: nothing is asked
    EXPECT_TRUE(prompt.asked().isEmpty());

    clickShop(0);
    // The prompt consumes answers one per question, in order.
    prompt.answers = {false};
    press("btnDelete");
    EXPECT_EQ(prompt.asked().last().text, QStringLiteral("您确认您要删除 O'Neil 以及其所有宝贝吗？"));
    EXPECT_EQ(shopRows(QStringLiteral("A")), 1);

    prompt.answers = {true};
    trigger("mniDeleteShop");
    EXPECT_EQ(shopRows(QStringLiteral("A")), 0);
    EXPECT_EQ(itemRows(QStringLiteral("A")), 0);
    EXPECT_EQ(tree()->model()->rowCount(), 1);
    EXPECT_EQ(w->CurShop(), nullptr);
    EXPECT_EQ(items()->rowCount(), 0);
    // The bar no longer names the deleted shop.
    EXPECT_EQ(w->statusText(), QStringLiteral("共 1 个店铺，0 个宝贝。点击左边的店铺查看它的宝贝。"));
}

TEST_F(WindowFixture, DeleteCheckedItemsConfirmsAndCountsTheRowsDeleted)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i)
        ids << addItem(QStringLiteral("A"), QStringLiteral("宝贝%1").arg(i));
    start();
    clickShop(0);
    // A listing starts with every row marked, so unmarking rows 0 and 3 leaves rows 1 and 2
    // marked.
    items()->setChecked({0, 3}, false);
    prompt.answers = {false};
    press("btnDelChecked");
    EXPECT_EQ(prompt.asked().last().text, QStringLiteral("您确认您要删除勾选中的宝贝吗？"));
    EXPECT_EQ(items()->rowCount(), 4);

    App::db().exec(QStringLiteral("DELETE FROM ItemInfo WHERE id=?"), {ids[2]});   // gone elsewhere
    prompt.answers = {true};
    press("btnDelChecked");
    // Of the two marked rows, only one still exists in storage. The message counts 1, the list
    // goes from 4 rows to 3, and storage keeps items 0 and 3.
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("已成功删除 1\u3000个宝贝"));
    EXPECT_EQ(items()->rowCount(), 3);
    EXPECT_EQ(itemRows(QStringLiteral("A")), 2);
    // The tree and the status bar count what is stored now.
    EXPECT_EQ(nodeText(0), QStringLiteral("店 [2]"));
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("宝贝数：2"))) << w->statusText().toStdString();
}

TEST_F(WindowFixture, DatabaseFailuresAreSaidInTheProgramsOwnWords)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    clickShop(0);
    // The engine's texts as a failing statement hands them over.
    const struct {
        const char *engine;
        const char *shown;
    } cases[] = {
        {"file is not a database", "删除店铺失败:数据库文件 qzData.dat 已损坏，无法读取。"},
        {"disk I/O error", "删除店铺失败:连接数据库文件失败：无法打开 qzData.dat。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        // Dropping the previous trigger lets each case install its own. RAISE(ABORT, text) makes
        // the delete fail with exactly that engine text.
        App::db().exec(QStringLiteral("DROP TRIGGER IF EXISTS fail"));
        App::db().exec(QStringLiteral("CREATE TRIGGER fail BEFORE DELETE ON ShopInfo BEGIN SELECT RAISE(ABORT, '%1'); END")
                           .arg(QString::fromLatin1(c.engine)));
        prompt.answers = {true};
        trigger("mniDeleteShop");
        EXPECT_TRUE(prompt.messages().last().startsWith(QString::fromUtf8(c.shown))) << prompt.messages().last().toStdString();
        // The failed delete must leave the shop row in place.
        EXPECT_EQ(shopRows(QStringLiteral("A")), 1);
    }

    // A table gone: the file's fault, not "no such table".
    App::db().exec(QStringLiteral("ALTER TABLE ShopInfo RENAME TO ShopInfo_old"));
    // With the table renamed, listing has to name the missing table rather than repeat the
    // engine's wording.
    w->LoadData();
    EXPECT_TRUE(prompt.messages().last().startsWith(QStringLiteral("获取数据列表失败:数据库文件 qzData.dat 缺少店铺或宝贝数据表(ShopInfo)")))
        << prompt.messages().last().toStdString();
}

TEST_F(WindowFixture, RenameShopTakesATrimmedNameOfAtMostOneHundredCharacters)
{
    addShop(QStringLiteral("A"), QStringLiteral("旧名"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    clickShop(0);
    const QString hundred(100, QChar(0x5E97));
    // Five renames in order: cancel does nothing, 101 characters is refused, blanks are refused,
    // the padded name is trimmed and taken, and exactly 100 characters is taken last. Two refusals
    // give two identical messages, and the limit is counted in QString characters.
    prompt.inputs = {std::nullopt, hundred + QLatin1Char('x'), QStringLiteral("   "), QStringLiteral("  新'名  "), hundred};
    for (int i = 0; i < 5; ++i)
        trigger("mniRenameShop");

    const QStringList expectedMessages(2, QStringLiteral("新输入的店铺标识不能为空或不能超过100个字节!"));
    EXPECT_EQ(prompt.messages(), expectedMessages);
    EXPECT_EQ(prompt.asked().first().title, QStringLiteral("修改店铺标识"));
    EXPECT_EQ(prompt.asked().first().text, QStringLiteral("请输入新的店铺标识      ."));
    EXPECT_EQ(nodeText(0), hundred + QStringLiteral(" [1]"));
    EXPECT_EQ(w->CurShop()->ShopName, hundred);
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT ShopName FROM ShopInfo")).toString(), hundred);
}

TEST_F(WindowFixture, AddressesOpenSafelyFromButtonsMenusAndDoubleClick)
{
    QTemporaryDir csvDir;
    const QString csv = csvDir.filePath(QStringLiteral("包.csv"));
    // Only the file's existence matters, so an empty file is created.
    QFile(csv).open(QIODevice::WriteOnly);
    // The shop's address is a local CSV file, so viewing the shop opens that file's folder as a
    // local URL.
    addShop(QStringLiteral("A"), QStringLiteral("店"), 21, {{QStringLiteral("ShopURL"), csv}});
    addItem(QStringLiteral("A"), QStringLiteral("web"), 1, {{QStringLiteral("ItemURL"), QStringLiteral("https://item.taobao.com/item.htm?id=7")}});
    addItem(QStringLiteral("A"), QStringLiteral("csv"), 1, {{QStringLiteral("ItemURL"), QString()}});
    addItem(QStringLiteral("A"), QStringLiteral("evil"), 1, {{QStringLiteral("ItemURL"), QStringLiteral("/bin/sh -c reboot")}});
    addItem(QStringLiteral("A"), QStringLiteral("second"), 1, {{QStringLiteral("ItemURL"), QStringLiteral("http://b.example.com/2")}});
    start();
    clickShop(0);
    press("btnView");
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(csvDir.path())}));

    opened.clear();
    press("btnViewItemPage");   // nothing selected
    clickItem(0);
    press("btnViewItemPage");
    clickItem(1);
    press("btnViewItemPage");
    clickItem(2);
    press("btnViewItemPage");
    // Only the web address reaches the opener. The shell-like text opens nothing and raises no
    // message, while the empty address gives the imported-item message.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://item.taobao.com/item.htm?id=7"))}));
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("该宝贝属于从CSV文件导入宝贝,不能查看.")}));

    opened.clear();
    // Row 3's http address opens; row 1's empty address does neither.
    doubleClickItem(3);
    doubleClickItem(1);   // empty address: nothing
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("http://b.example.com/2"))}));
}

TEST_F(WindowFixture, CopyAddressAndChangeOneItemsPriceAndMerchantCode)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    const qint64 id = addItem(QStringLiteral("A"), QStringLiteral("x"), 12.5,
                              {{QStringLiteral("ItemURL"), QStringLiteral("https://item.taobao.com/item.htm?id=9")},
                               {QStringLiteral("shangjiabianma"), QStringLiteral("A-1")}});
    addItem(QStringLiteral("A"), QStringLiteral("y"), 1, {{QStringLiteral("ItemURL"), QString()}});
    start();
    clickShop(0);
    clickItem(0);
    trigger("mniCopyURL");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://item.taobao.com/item.htm?id=9"));

    // "12,5元" is refused with one message, " 12.5 " is accepted, and " 8.8 " is the final price.
    // The list shows two decimals, while storage holds 8.8.
    prompt.inputs = {QStringLiteral("12,5元"), QStringLiteral(" 12.5 "), QStringLiteral(" 8.8 ")};
    for (int i = 0; i < 3; ++i)
        trigger("mniChangePrice");
    EXPECT_EQ(prompt.asked().at(0).title, QStringLiteral("修改宝贝价格"));
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("您输入的价格格式不正确，请重新操作!")}));
    EXPECT_EQ(items()->index(0, 1).data().toString(), QStringLiteral("8.80"));   // the list's own form
    EXPECT_DOUBLE_EQ(App::db().scalar(QStringLiteral("SELECT price FROM ItemInfo WHERE id=?"), {id}).toDouble(), 8.8);

    // Cancel changes nothing. The second input is stored trimmed, with its leading zeros kept as
    // text.
    prompt.inputs = {std::nullopt, QStringLiteral("  00123 ")};
    trigger("mniChangeCode");
    trigger("mniChangeCode");
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT shangjiabianma FROM ItemInfo WHERE id=?"), {id}).toString(),
              QStringLiteral("00123"));

    clickItem(1);
    trigger("mniCopyURL");
    // An item with an empty address gives a message instead of a clipboard copy.
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("该宝贝没有原链接."));
}

TEST_F(WindowFixture, TheDeletionNoticeGoesOnlyToAConfiguredAddress)
{
    httplib::Server server;
    std::mutex mutex;
    QStringList seen;
    // The handler runs on the server thread, so every access to seen goes through the mutex. It
    // records the name, the shop id and whether an item id parameter was sent at all.
    server.Get("/svc/delitem.asp", [&](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(mutex);
        seen << QString::fromStdString(req.get_param_value("sname") + "|" + req.get_param_value("servershopid") + "|"
                                       + (req.has_param("serveritemid") ? "empty" : "missing"));
        res.set_content("ok", "text/plain");
    });
    // Binds to a free local port and returns its number, which the ini file then points at.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });

    addShop(QStringLiteral("k'1 &x"), QStringLiteral("店"));
    addShop(QStringLiteral("k2"), QStringLiteral("店2"));
    start();
    EXPECT_TRUE(Window::deletionNoticeUrl(QStringLiteral("k2")).isEmpty());   // no built-in address
    clickShop(1);
    prompt.answers = {true};
    // No address is configured, so this delete must send nothing; the single recorded request
    // below proves it.
    press("btnDelete");   // not configured: nothing is sent

    folder.write(QStringLiteral("qzurl.ini"),
                 QStringLiteral("[SERVERURL]\r\nSOFT_URL_DELITEM=http://127.0.0.1:%1/svc/delitem.asp\r\n").arg(port).toUtf8());
    App::loadServiceUrls();
    clickShop(0);
    prompt.answers = {true};
    press("btnDelete");
    // Polls for up to 100 × 50 ms = 5 s. qWait keeps the Qt event loop running so the window's
    // request can go out.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(mutex);
            if (!seen.isEmpty())
                break;
        }
        QTest::qWait(50);
    }
    // Stopping before join lets listen_after_bind return, so the thread can end.
    server.stop();
    t.join();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("moltrano|k'1 &x|empty")}));
    // Loading from a file that doesn't exist leaves no delete address configured for later tests.
    App::loadServiceUrls(folder.file(QStringLiteral("none.ini")));
}

TEST_F(WindowFixture, DownloadAndExportButtonsOpenTheirDialogs)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();

    // Export needs checked items of a shown shop before any dialog opens.
    press("btnExportCSV");
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("当前没有可用的宝贝，不能执行.")});

    QString opened;
    // The timer must be queued before the press, because the press blocks inside the dialog; it
    // records the class name and closes the dialog.
    const auto closeModal = [&] {
        QTimer::singleShot(50, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
    };
    clickShop(0);
    items()->checkAll();
    closeModal();
    press("btnExportCSV");
    EXPECT_EQ(opened, QStringLiteral("Export::TFmExportCSV"));

    opened.clear();
    closeModal();
    press("btnTaobao");
    EXPECT_EQ(opened, QStringLiteral("Taobao::TFmMoltrano"));

    opened.clear();
    closeModal();
    press("btnAli");
    EXPECT_EQ(opened, QStringLiteral("Download::TFmDownItem"));
}

// JD's button opens the marketplace dialog on the JD tab, which copies a
// category; the window shows the new shop after the dialog.
TEST_F(WindowFixture, JDButtonOpensTheMarketplaceDialogOnItsTab)
{
    ::Test::FakeMarket market;
    // Serves the marketplace fixtures from the local fake market, so the download job can finish
    // without the network.
    JdFixtures::serveAll(market);
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    const int shopsBefore = tree()->model()->rowCount();

    QString opened;
    int tabShopType = 0;
    QString tabCaption;
    bool ended = false;
    // Inside the dialog, this records the selected tab and its shopType, puts the fixture category
    // into the URL memo and starts the download. It then waits up to 120 s for the job before
    // closing.
    QTimer::singleShot(50, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        opened = QString::fromLatin1(m->metaObject()->className());
        if (auto *tabs = m->findChild<QTabWidget *>(QStringLiteral("pgcDownType"))) {
            tabShopType = tabs->currentWidget()->property("shopType").toInt();
            tabCaption = tabs->tabText(tabs->currentIndex());
        }
        if (auto *memo = m->findChild<QPlainTextEdit *>(QStringLiteral("mmoJDUrlList")))
            memo->setPlainText(JdFixtures::kCategory);
        if (auto *down = m->findChild<QPushButton *>(QStringLiteral("btnDown")))
            down->click();
        if (auto *dlg = qobject_cast<Download::TFmDownItem *>(m))
            ended = dlg->waitForJob(120000);
        m->close();
    });
    press("btnJD");

    EXPECT_EQ(opened, QStringLiteral("Download::TFmDownItem"));
    EXPECT_EQ(tabShopType, Download::ShopTypeJD);
    EXPECT_TRUE(tabCaption.contains(QStringLiteral("京东"))) << tabCaption.toStdString();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join(u'\n').toStdString();
    // A finished job with no messages adds exactly one shop node.
    EXPECT_EQ(tree()->model()->rowCount(), shopsBefore + 1);
}

TEST_F(WindowFixture, PropertyCommandNeedsItemsThenOpensThePropertySetDialog)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    press("btnDownProp");
    // A shop with no items stops at the message. After an item is added, LoadData and a click make
    // the dialog open.
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("当间没有宝贝,请先选择您下载了宝贝的店.")});

    addItem(QStringLiteral("A"), QStringLiteral("x"));
    w->LoadData();
    clickShop(0);
    QString opened;
    QTimer::singleShot(50, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(m->metaObject()->className());
            m->close();
        }
    });
    press("btnDownProp");
    EXPECT_EQ(opened, QStringLiteral("Props::TFmDownloadProp_2013"));
}

TEST_F(WindowFixture, AnAlibabaShopGetsThePublishPageDialogAndItsIgnoreLeadsToThePropertySetDialog)
{
    // Shop type 201 routes the property command through a first dialog before the property-set
    // dialog.
    addShop(QStringLiteral("A"), QStringLiteral("店"), 201);
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    clickShop(0);
    QStringList opened;
    // The first dialog is left by "使用API接口下载淘宝宝贝属性(推荐)", the second closed.
    std::function<void()> answer = [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m) {
            QTimer::singleShot(20, answer);
            return;
        }
        opened << QString::fromLatin1(m->metaObject()->className());
        if (auto *api = m->findChild<QPushButton *>(QStringLiteral("btnUseAPIDownloadTBProp"))) {
            api->click();
            QTimer::singleShot(20, answer);
        } else {
            m->close();
        }
    };
    QTimer::singleShot(50, answer);
    press("btnDownProp");
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Props::TFmDownloadProp_2"), QStringLiteral("Props::TFmDownloadProp_2013")}));
}

TEST_F(WindowFixture, CategoryMatchingOpensItsDialog)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"), 201);
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    clickShop(0);
    QString opened;
    QTimer::singleShot(50, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(m->metaObject()->className());
            m->close();
        }
    });
    press("btnMatchCategory");
    EXPECT_EQ(opened, QStringLiteral("Props::TFmGetCategory"));
}

TEST_F(WindowFixture, BatchEditCommandsOpenTheirDialogsAndKeepTheShopShown)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    // Quantity needs a listed item first, the description editor a selected one.
    trigger("mniEditQuantity");
    press("btnViewDetail");
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("请选在左边选择要修改的宝贝列表"),
                                              QStringLiteral("请先选择需要编辑的宝贝！")}));

    addItem(QStringLiteral("A"), QStringLiteral("x"));
    w->LoadData();
    clickShop(0);
    items()->checkAll();
    QString opened;
    const auto closeModal = [&] {
        QTimer::singleShot(50, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(m->metaObject()->className()) + u' ' + m->windowTitle();
                m->close();
            }
        });
    };
    // Each command maps to the class name and window title of the dialog it is expected to open.
    const struct {
        bool isButton;
        const char *name;
        const char *dialog;
        const char *caption;
    } commands[] = {
        {true, "btnEditTitle", "Edit::TFmEditItemTitle", "批量编辑宝贝标题"},
        {true, "btnEditDesc", "Edit::TFmEditDesc", "批量编辑宝贝描述"},
        {true, "btnBatchSettings", "Edit::TFmBatchEdit", "批量设置"},
        {false, "mniEditSelling", "Edit::TFmEditDesc", "批量编辑宝贝描述"},
        {false, "mniEditOther", "Edit::TFmBatchEdit", "批量设置"},
        {false, "mniEditQuantity", "Edit::TFmQuantity", "编辑宝贝数量"},
        {true, "btnSmartPrice", "Edit::TFmPrice", "修改价格"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        opened.clear();
        closeModal();
        if (c.isButton)
            press(c.name);
        else
            trigger(c.name);
        EXPECT_EQ(opened, QString::fromLatin1(c.dialog) + u' ' + QString::fromUtf8(c.caption));
    }
    // The seller goes on with the same shop after every batch.
    ASSERT_NE(w->CurShop(), nullptr);
    // After every dialog, the same shop is still current with its one row.
    EXPECT_EQ(items()->rowCount(), 1);

    clickItem(0);
    opened.clear();
    closeModal();
    // With a row selected, the single-item editor opens.
    press("btnViewDetail");
    EXPECT_EQ(opened, QStringLiteral("Edit::TFmDescEditor 编辑单个宝贝描述"));
}

TEST_F(WindowFixture, TheListShowsNewTitlesAndPricesRightAfterTheEditors)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("连衣裙2024"), 9);
    addItem(QStringLiteral("A"), QStringLiteral("T恤99"), 10);
    addItem(QStringLiteral("A"), QStringLiteral("帽子7"), 11);
    start();
    clickShop(0);
    // Leaves rows 0 and 1 as the only marked rows, so the editors touch only those two.
    items()->setChecked({2}, false);
    // Runs one command of the editor that the window opens, then closes it.
    const auto runInDialog = [&](const char *button, const std::function<void(QWidget *)> &fill) {
        QTimer::singleShot(50, [&, button] {
            QWidget *dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            fill(dlg);
            auto *runner = dlg->findChild<Edit::EditRunner *>();
            ASSERT_NE(runner, nullptr);
            dlg->findChild<QPushButton *>(QString::fromLatin1(button))->click();
            EXPECT_TRUE(runner->waitForJob(30000));
            dlg->close();
        });
    };
    const auto titles = [&] {
        QStringList out;
        for (int r = 0; r < items()->rowCount(); ++r)
            out << items()->index(r, App::ItemListModel::ColTitle).data().toString();
        return out;
    };
    const auto prices = [&] {
        QStringList out;
        for (int r = 0; r < items()->rowCount(); ++r)
            out << items()->index(r, App::ItemListModel::ColPrice).data().toString();
        return out;
    };

    // Every question the editors ask is answered yes.
    prompt.defaultAnswer = true;   // "yes" to the editors' questions
    runInDialog("btnDelNum", [](QWidget *) {});
    press("btnEditTitle");
    // Digits go from marked titles only, so the third title keeps its 7. Titles are shown after
    // their row number.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("1、 连衣裙"), QStringLiteral("2、 T恤"), QStringLiteral("3、 帽子7")}));

    runInDialog("btnRun", [](QWidget *dlg) {
        dlg->findChild<QComboBox *>(QStringLiteral("cbbType"))->setCurrentText(QStringLiteral("全设为"));
        dlg->findChild<QLineEdit *>(QStringLiteral("edtValue"))->setText(QStringLiteral("88"));
    });
    press("btnSmartPrice");
    // Setting all prices to 88 changes the two marked rows; the unmarked one keeps 11.00.
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("88.00"), QStringLiteral("88.00"), QStringLiteral("11.00")}));
    // The same shop, the same marks: the seller carries on where he was.
    ASSERT_NE(w->CurShop(), nullptr);
    EXPECT_EQ(checks(), (QList<bool>{true, true, false}));
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("宝贝数：3")));
}

TEST_F(WindowFixture, PictureMovingNeedsItemsThenOpensItsDialog)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    press("btnMovePic");
    // Same guard as the property command: no items means a message and no dialog.
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("当间没有宝贝,请先选择您下载了宝贝的店.")});

    addItem(QStringLiteral("A"), QStringLiteral("x"));
    w->LoadData();
    clickShop(0);
    QString opened;
    QTimer::singleShot(50, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(m->metaObject()->className());
            m->close();
        }
    });
    press("btnMovePic");
    EXPECT_EQ(opened, QStringLiteral("Pictures::TFmMovePic"));
}

TEST_F(WindowFixture, ImportedPackageAppearsAndGoesBackOverItsFileAfterAsking)
{
    start();
    const QString text = QStringLiteral("version 1.00\r\n宝贝名称\t宝贝类目\t宝贝价格\r\n\"导入一\"\t1\t5.00\r\n\"导入二\"\t2\t6.00");
    // FF FE is the UTF-16 little-endian byte-order mark; the text's UTF-16 code units follow in
    // the host's byte order.
    QByteArray bytes("\xff\xfe");
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    folder.write(QStringLiteral("pkg/TB1.csv"), bytes);
    w->importPackage(folder.file(QStringLiteral("pkg/TB1.csv")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("导入完成,共导入 2 个,失败 0 个"));
    ASSERT_EQ(tree()->model()->rowCount(), 1);
    EXPECT_TRUE(nodeText(0).contains(QStringLiteral("TB1.csv"))) << nodeText(0).toStdString();

    // The classic layout of an imported shop overwrites its package: only after a yes.
    clickShop(0);
    ASSERT_EQ(items()->rowCount(), 2);
    items()->checkAll();
    prompt.answers = {false};
    // Answering no must leave the package byte for byte as it was.
    w->exportClassic(0);
    EXPECT_EQ(folder.read(QStringLiteral("pkg/TB1.csv")), bytes);
    EXPECT_EQ(prompt.asked().last().title, QStringLiteral("请先看提示"));
    prompt.answers = {true};
    w->exportClassic(0);
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("成功导出了 2 个宝贝"));
    const QByteArray written = folder.read(QStringLiteral("pkg/TB1.csv"));
    // Skips the 2-byte mark and decodes the rest as UTF-16. The rewritten file has to begin with
    // the column header row.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t *>(written.constData() + 2), (written.size() - 2) / 2)
                    .startsWith(QStringLiteral("宝贝名称\t宝贝类目\t")));

    // A file that is no package: said, and nothing new in the tree.
    folder.write(QStringLiteral("pkg/plain.csv"), "title,cid\n");
    // A comma-separated file without the package layout is refused, and the tree stays at one
    // node.
    w->importPackage(folder.file(QStringLiteral("pkg/plain.csv")));
    EXPECT_TRUE(prompt.messages().last().startsWith(QStringLiteral("CSV数据包格式不正确或无宝贝内容，请重试。")));
    EXPECT_EQ(tree()->model()->rowCount(), 1);
}

TEST_F(WindowFixture, TheImportOpensInTheFolderOfTheLastExportedPackage)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    // The folder the import's file dialog opens in, then the dialog closed.
    const auto importFolder = [&] {
        QString shown;
        QTimer::singleShot(50, [&] {
            if (auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                shown = dlg->directory().absolutePath();
                dlg->reject();
            }
        });
        press("btnImportCSV");
        return shown;
    };

    clickShop(0);
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("packages/june"))));
    // An export with an explicit path records that path's folder for the next import.
    w->exportClassic(0, folder.file(QStringLiteral("packages/june/TB1.csv")));
    ASSERT_EQ(prompt.messages().last(), QStringLiteral("成功导出了 1 个宝贝"));
    const QString june = QFileInfo(folder.file(QStringLiteral("packages/june"))).absoluteFilePath();
    EXPECT_EQ(importFolder(), june);
    // Kept for the next start.
    EXPECT_EQ(App::Config().text(QStringLiteral("ExportCSV"), QStringLiteral("LastPackageFolder")), june);

    // A folder since removed is not asked for.
    ASSERT_TRUE(QDir(june).removeRecursively());
    // Once the folder is removed, the stored value is no longer offered, and the dialog opens
    // somewhere else.
    EXPECT_TRUE(Export::lastPackageFolder(App::Config().ini()).isEmpty());
    EXPECT_NE(importFolder(), june);
}

TEST_F(WindowFixture, EveryCommandButtonSaysWhatItDoes)
{
    start();
    // Shared prefix that marks a command as not yet available.
    const QString later = QStringLiteral("该功能尚未提供。将来可以");
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->toolTip().trimmed().isEmpty()) << b->text().toStdString();
        EXPECT_LE(b->toolTip().size(), 40);
        // A greyed-out button says why; a working one does not claim to be missing.
        EXPECT_EQ(b->toolTip().startsWith(later), !b->isEnabled()) << b->toolTip().toStdString();
        if (!b->isEnabled())
            EXPECT_GT(b->toolTip().size(), later.size() + 4);
    }
    int disabledEntries = 0;
    for (QAction *a : w->findChildren<QAction *>()) {
        // Only named, visible, disabled actions count; the test requires there to be none.
        if (a->objectName().isEmpty() || !a->isVisible() || a->isEnabled())
            continue;
        SCOPED_TRACE(a->objectName().toStdString());
        ++disabledEntries;
        EXPECT_TRUE(a->toolTip().startsWith(later)) << a->toolTip().toStdString();
    }
    // Every entry shown reaches its feature.
    EXPECT_EQ(disabledEntries, 0);
    EXPECT_TRUE(w->findChild<QMenu *>(QStringLiteral("pmShop"))->toolTipsVisible());
}

TEST_F(WindowFixture, TheWindowFitsTheScreenAndKeepsItsSizePlaceAndSplitter)
{
    start();
    const QRect available = w->screen()->availableGeometry();
    EXPECT_LE(w->frameGeometry().height(), available.height());
    // All of it fits a 1366x768 screen with a task bar and a title bar.
    EXPECT_LE(w->minimumSizeHint().width(), 1366);
    // 768 − 40 − 30 = 698 pixels is the largest minimum height allowed.
    EXPECT_LE(w->minimumSizeHint().height(), 768 - 40 - 30);
    // The status bar and the bottom buttons are inside the window.
    for (QWidget *part : {static_cast<QWidget *>(w->statusBar()), static_cast<QWidget *>(w->button(QStringLiteral("btnExportCSV")))})
        EXPECT_TRUE(w->rect().contains(QRect(part->mapTo(w.get(), QPoint(0, 0)), part->size()))) << part->objectName().toStdString();
    // On a 1366 pixel wide screen the whole top bar shows.
    const QPushButton *exit = w->button(QStringLiteral("btnExit"));
    // The exit button has to end at least 16 pixels short of a 1366-pixel width.
    EXPECT_LT(exit->geometry().right(), 1366 - 16);

    auto *splitter = w->findChild<QSplitter *>(QStringLiteral("splMain"));
    ASSERT_NE(splitter, nullptr);
    w->resize(640, 480);
    w->move(available.topLeft() + QPoint(10, 20));
    splitter->setSizes({300, 300});
    const QList<int> sizes = splitter->sizes();
    const QSize size = w->size();
    // Closing stores the size and splitter sizes that the second window must restore.
    w->close();

    TFmMain again;
    again.FormCreate();
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), size);
    EXPECT_EQ(again.findChild<QSplitter *>(QStringLiteral("splMain"))->sizes(), sizes);
}


TEST_F(WindowFixture, ShopToolsFissionAndTranslationOpenBehindTheirGuards)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    start();
    QString opened;
    const auto closeModal = [&] {
        opened.clear();
        QTimer::singleShot(50, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
    };
    press("btnMerge");
    // The button and the menu entry give the same refusal with one shop. Checking new items
    // without checkitem.txt gives the private-feature message.
    trigger("mniMergeShop");
    press("btnCheckNewItems");
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("店铺数量小于两个，不能使用合并功能!"),
                                              QStringLiteral("店铺数量小于两个，不能使用合并功能!"),
                                              QStringLiteral("本功能为私人定制，未能向公众开放!")}));
    // An empty list adds a fourth message rather than opening the dialog.
    press("btnFission");   // an empty list
    EXPECT_EQ(prompt.messages().size(), 4);

    addShop(QStringLiteral("B"), QStringLiteral("店二"));
    addItem(QStringLiteral("B"), QStringLiteral("x"));
    w->LoadData();
    closeModal();
    press("btnMerge");
    EXPECT_EQ(opened, QStringLiteral("Edit::TFmShopMerger"));
    // An empty checkitem.txt is enough for the compare dialog to open.
    folder.write(QStringLiteral("checkitem.txt"), "");
    closeModal();
    press("btnCheckNewItems");
    EXPECT_EQ(opened, QStringLiteral("Edit::TFmItemCompare"));
    clickShop(1);
    closeModal();
    press("btnFission");
    EXPECT_EQ(opened, QStringLiteral("Edit::TFmItemFission"));
    closeModal();
    press("btnTranslate");
    EXPECT_EQ(opened, QStringLiteral("Edit::TFmTranslate"));
}
