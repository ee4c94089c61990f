// The main window's commands: every button and menu entry reaches its dialog
// or says why not, the text exports write what Notepad and the seller tools
// read, the page window shows the program's own help, dialogs keep their place.
#include "app/Config.h"
#include "app/Database.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "app/ServiceUrls.h"
#include "app/ShopTreeModel.h"
#include "app/ui/SafeOpener.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "export/ui/TFmExportCSV.h"
#include "window/DialogPlaces.h"
#include "window/FmMain.h"
#include "window/MainWindowEvents.h"
#include "window/PageWindow.h"
#include "window/TextExports.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using Window::TFmMain;
using Window::TFmWebPage;
using namespace ShopData;

namespace {

// Encodes text with Qt's GBK encoder, so the expected file contents are built in the same encoding
// the text exports are checked against.
QByteArray gbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

// The program's help folder as it is shipped.
const QString kHelpSource = QStringLiteral(KARVELO_TEST_DATA "/../../src/window/help");

// Copies every file of the shipped help folder into the test program folder's "help" subfolder,
// where the page window looks for its pages. A failed ASSERT here returns from this helper only;
// the calling test goes on and reports the failure.
void copyHelp(const ProgramFolder &folder)
{
    QDir target(folder.file(QStringLiteral("help")));
    ASSERT_TRUE(target.mkpath(QStringLiteral(".")));
    const QDir source(kHelpSource);
    const QStringList files = source.entryList(QDir::Files);
    // At least six help files are expected; on failure the message lists the names that were
    // found.
    ASSERT_GE(files.size(), 6) << files.join(u',').toStdString();
    for (const QString &f : files)
        ASSERT_TRUE(QFile::copy(source.filePath(f), target.filePath(f)));
}

// Each test gets a fresh program folder, a scripted prompt that records every question and
// message, and a record of opened addresses. The prompt is declared before its guard, so the guard
// gets a live pointer and is destroyed first. The window is destroyed before the guard, so its
// teardown still talks to the scripted prompt.
struct CommandsFixture : ::testing::Test {
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard{&prompt};
    std::unique_ptr<TFmMain> w;
    QList<QUrl> opened;

    // Every address a command opens is appended to `opened`; the walk test counts these to see
    // that a command opened one.
    CommandsFixture() { App::setUrlOpener([this](const QUrl &u) { opened << u; }); }
    ~CommandsFixture() override
    {
        // The destructor body runs before the members are destroyed, so the opener is cleared
        // while the window still exists.
        App::setUrlOpener({});
        // Reloads the service addresses from a file that is never written, so addresses read from
        // a test's qzurl.ini do not carry over to the next test; the page test shows this load
        // gives the shipped local pages.
        App::loadServiceUrls(folder.file(QStringLiteral("none.ini")));
    }

    // Shops and items must be added before this, because the window reads them when it is created.
    // FormCreate must succeed, and the wait for exposure makes later clicks land on widgets that
    // are really shown.
    void start()
    {
        w = std::make_unique<TFmMain>();
        ASSERT_TRUE(w->FormCreate());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    App::ItemListModel *items() const { return w->itemModel(); }
    // Clicks the middle of the row's rectangle in column 0, as a mouse would, so the window's own
    // click handling shows the shop. The row must be visible in the tree.
    void clickShop(int row)
    {
        QTreeView *tree = w->shopTree();
        const QRect r = tree->visualRect(tree->model()->index(row, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Answers the next save or open dialog with `path`; empty cancels it.
    static void answerFileDialog(const QString &path, QString *presetName = nullptr, int tries = 100)
    {
        // The answer is scheduled before the command is triggered, because the command blocks in
        // the dialog's event loop. The check runs every 50 ms; each miss schedules a new try, so
        // up to 100 tries, about five seconds, pass before the test fails.
        QTimer::singleShot(50, [path, presetName, tries] {
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (tries > 0)
                    answerFileDialog(path, presetName, tries - 1);
                else
                    ADD_FAILURE() << "no file dialog";
                return;
            }
            // Records the file name the dialog proposed, before it is replaced with the chosen
            // one.
            if (presetName && !dlg->selectedFiles().isEmpty())
                *presetName = QFileInfo(dlg->selectedFiles().first()).fileName();
            if (path.isEmpty()) {
                dlg->reject();
                return;
            }
            // The name typed into the dialog's name box, as a seller does.
            dlg->setDirectory(QFileInfo(path).absolutePath());
            auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QFileInfo(path).fileName());
            // Called through QDialog, where accept() is public; the virtual call still runs the
            // file dialog's own accept, which takes the typed name.
            static_cast<QDialog *>(dlg)->accept();
        });
    }
};

// Closes every modal window as soon as it shows, noting its class.
class ModalCloser
{
public:
    // Every 30 ms the active modal widget, if any, is closed, so a command that opens a modal
    // dialog returns to the test. take() hands back the class names seen since the last call and
    // clears them.
    ModalCloser()
    {
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                // The class name includes its namespace, such as "Edit::TFmPrice", which is the
                // form the expected tables use.
                m_seen << QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
        m_timer.start();
    }
    QStringList take() { return std::exchange(m_seen, {}); }

private:
    QTimer m_timer;
    QStringList m_seen;
};

} // namespace

// Checks the pure helpers behind the text exports: file naming, the ISBN lookup and the line
// encoding.
TEST(TextExports, NamesLinesAndIsbn)
{
    const struct {
        const char *chosen;
        const char *written;
    } names[] = {
        {"/tmp/x/links", "/tmp/x/links.txt"},
        {"/tmp/x/links.txt", "/tmp/x/links.txt"},
        {"/tmp/x/links.TXT", "/tmp/x/links.TXT"},
        {"/tmp/x/links.txt.bak", "/tmp/x/links.txt.bak.txt"},
        {"/tmp/x/list.csv", "/tmp/x/list.csv.txt"},
    };
    // ".txt" is appended unless the name already ends in it, in any letter case: "links.TXT"
    // stays, while "links.txt.bak" becomes "links.txt.bak.txt" and "list.csv" becomes
    // "list.csv.txt".
    for (const auto &n : names)
        EXPECT_EQ(Window::textExportFileName(QString::fromUtf8(n.chosen)), QString::fromUtf8(n.written)) << n.chosen;

    const struct {
        const char *properties;
        const char *isbn;
    } isbns[] = {
        {"作者=某人;ISBN编号=9787111213826;出版社=机械", "9787111213826"},
        {"ISBN编号=978-7-5321", "978-7-5321"},
        {"ISBN编号=;作者=某人", ""},
        {"书名=无;作者=某人", ""},
    };
    // The value after the ISBN key in the semicolon-separated properties is returned as written,
    // hyphens kept; an empty value or a missing key gives an empty string.
    for (const auto &i : isbns)
        EXPECT_EQ(Window::isbnOf(QString::fromUtf8(i.properties)), QString::fromUtf8(i.isbn)) << i.properties;

    // GBK, CR LF after every line, the last one and empty ones too.
    EXPECT_EQ(Window::ansiLines({QStringLiteral("连衣裙"), QString(), QStringLiteral("a")}),
              QByteArray("\xc1\xac\xd2\xc2\xc8\xb9\r\n\r\na\r\n"));
    // An empty list gives no bytes at all, not a lone CR LF.
    EXPECT_EQ(Window::ansiLines({}), QByteArray());
}

TEST_F(CommandsFixture, TextExportsWriteTheCheckedEntriesInGbkWithCrLf)
{
    // Three items in one shop: the first seller name has spaces around it and the third has an
    // empty one.
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("连衣裙2024"), 1,
                             {{QStringLiteral("ItemURL"), QStringLiteral("https://item.example.com/item.htm?id=11")},
                              {QStringLiteral("ServerItemID"), QStringLiteral(" 卖家甲 ")}});
    // The second item's id is kept so it can be deleted behind the window's back further down.
    const qint64 b = addItem(QStringLiteral("A"), QStringLiteral("T恤·白"), 2,
                             {{QStringLiteral("ItemURL"), QStringLiteral("https://item.example.com/item.htm?id=12")},
                              {QStringLiteral("ServerItemID"), QStringLiteral("卖家乙")}});
    addItem(QStringLiteral("A"), QStringLiteral("帽子"), 3,
            {{QStringLiteral("ItemURL"), QStringLiteral("https://item.example.com/item.htm?id=13")},
             {QStringLiteral("ServerItemID"), QString()}});
    start();
    clickShop(0);
    ASSERT_EQ(items()->rowCount(), 3);
    // Rows 0 and 2 are checked; row 1 is unchecked explicitly.
    items()->setChecked({0, 2}, true);
    items()->setChecked({1}, false);

    const QString dir = folder.path();
    // Typed without an extension, so the export must add ".txt" and write links.txt.
    answerFileDialog(dir + QStringLiteral("/links"));
    w->action(QStringLiteral("mniExportItemLinks"))->trigger();
    // Only the two checked rows' links are written; the addresses are ASCII, so their GBK bytes
    // equal the plain bytes.
    EXPECT_EQ(folder.read(QStringLiteral("links.txt")),
              QByteArray("https://item.example.com/item.htm?id=11\r\nhttps://item.example.com/item.htm?id=13\r\n"));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("共导出2个宝贝链接."));

    // A name that already ends in .txt is kept as chosen.
    answerFileDialog(dir + QStringLiteral("/titles.txt"));
    // Checking row 1 as well makes the titles export write all three rows, which shows the check
    // marks are read when the command runs.
    items()->setChecked({1}, true);
    w->action(QStringLiteral("mniExportTitles"))->trigger();
    EXPECT_FALSE(folder.exists(QStringLiteral("titles.txt.txt")));
    EXPECT_EQ(folder.read(QStringLiteral("titles.txt")), gbk(QStringLiteral("连衣裙2024\r\nT恤·白\r\n帽子\r\n")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("共导出3个宝贝标题."));

    // The same links from the list's popup menu.
    answerFileDialog(dir + QStringLiteral("/popup"));
    w->action(QStringLiteral("mniExportLinks"))->trigger();
    // All three rows are now checked, so the popup menu's link export writes three CR LF lines.
    EXPECT_EQ(folder.read(QStringLiteral("popup.txt")).count("\r\n"), 3);

    // Seller names come from the rows, trimmed; a row deleted meanwhile and an
    // empty name give empty lines, and only names are counted.
    ASSERT_EQ(App::ItemStore(App::db()).remove({b}), 1);
    QString preset;
    // The proposed file name is captured so its form can be checked.
    answerFileDialog(dir + QStringLiteral("/sellers"), &preset);
    w->action(QStringLiteral("mniExportSellers"))->trigger();
    // The proposed name is a fixed prefix and fourteen digits, with or without the extension.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TBSellers_\\d{14}(\\.txt)?$")).match(preset).hasMatch())
        << preset.toStdString();
    // Row 0 gives its trimmed name, the deleted row 1 and the empty name of row 2 give empty
    // lines; three lines in all, and the count message says 1.
    EXPECT_EQ(folder.read(QStringLiteral("sellers.txt")), gbk(QStringLiteral("卖家甲\r\n\r\n\r\n")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("共导出了1个宝贝的卖家名称!"));

    // A cancelled save dialog writes nothing and says nothing.
    const qsizetype said = prompt.asked().size();
    answerFileDialog(QString());
    w->action(QStringLiteral("mniExportTitles"))->trigger();
    EXPECT_EQ(prompt.asked().size(), said);
}

TEST_F(CommandsFixture, TheIsbnListTakesEveryRowOfTheShownShopUnderTheChosenName)
{
    // With isbn.txt present in the program folder the ISBN button is expected to be visible.
    folder.write(QStringLiteral("isbn.txt"), "");
    addShop(QStringLiteral("A"), QStringLiteral("书店"));
    addItem(QStringLiteral("A"), QStringLiteral("三体"), 1,
            {{QStringLiteral("propertiesStr"), QStringLiteral("作者=刘慈欣;ISBN编号=9787536692930;出版社=重庆")}});
    // The second book has no ISBN in its properties.
    addItem(QStringLiteral("A"), QStringLiteral("无号的书"), 1, {{QStringLiteral("propertiesStr"), QStringLiteral("作者=某")}});
    start();
    QPushButton *isbn = w->button(QStringLiteral("btnExportISBN"));
    ASSERT_TRUE(isbn->isVisible());
    clickShop(0);
    // No row is checked, yet both rows are written.
    items()->checkNone();   // checked or not, every row goes
    // A ".csv" name is chosen on purpose: unlike the text exports, the ISBN list keeps the name as
    // chosen.
    answerFileDialog(folder.path() + QStringLiteral("/isbn.csv"));
    isbn->click();
    // One "title,ISBN" line per row in GBK; a book without an ISBN gives an empty second field.
    EXPECT_EQ(folder.read(QStringLiteral("isbn.csv")), gbk(QStringLiteral("三体,9787536692930\r\n无号的书,\r\n")));
    EXPECT_FALSE(folder.exists(QStringLiteral("isbn.csv.txt")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("导出ISBN完成。"));
}

// What each guarded command says when its guard stops it, and that it opens nothing.
TEST_F(CommandsFixture, EachGuardStopsItsCommandWithItsMessage)
{
    // These files make the ISBN and second property buttons visible, so their guards can be
    // pressed.
    for (const char *f : {"isbn.txt", "ali.txt"})
        folder.write(QString::fromLatin1(f), "");
    // A single shop, so the merge guards fire, and one item, so the shop has something to show.
    addShop(QStringLiteral("A"), QStringLiteral("唯一的店"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    const QString g1 = QStringLiteral("当间没有宝贝,请先选择您下载了宝贝的店.");
    const QString g2 = QStringLiteral("当前没有可用的宝贝，不能执行.");
    const QString noItems = QStringLiteral("当前没有宝贝!");
    const QString noneChecked = QStringLiteral("请先勾选中要操作的宝贝，再重执行.");
    const struct {
        const char *command;
        bool listShown;   // the shop is shown, nothing checked
        QString message;
    } cases[] = {
        {"btnMatchCategory", false, g1},
        {"btnFission", false, g1},
        {"btnDownProp", false, g1},
        {"btnDownAliProp", false, g1},
        {"btnMovePic", false, g1},
        {"btnExportISBN", false, g1},
        {"btnExportCSV", false, g2},
        {"btnExportCSV", true, noneChecked},
        {"mniExportItemLinks", false, noItems},
        {"mniExportTitles", false, noItems},
        {"mniExportSellers", false, noItems},
        {"mniExportLinks", false, noItems},
        {"mniExportItemLinks", true, noneChecked},
        {"mniEditQuantity", false, QStringLiteral("请选在左边选择要修改的宝贝列表")},
        {"btnViewDetail", false, QStringLiteral("请先选择需要编辑的宝贝！")},
        {"btnMerge", false, QStringLiteral("店铺数量小于两个，不能使用合并功能!")},
        {"mniMergeShop", false, QStringLiteral("店铺数量小于两个，不能使用合并功能!")},
        {"btnCheckNewItems", false, QStringLiteral("本功能为私人定制，未能向公众开放!")},
        {"btnExportCustomCSV", false, QStringLiteral("此功能请向软件商联系并定制！")},
        // Not a guard, but all it does: updates come as a new program package.
        {"btnUpdate", false,
         QStringLiteral("本软件的更新随新的程序包一起发布。\r\n请向软件商索取新版程序包，解压到新的文件夹后，"
                        "把本软件目录下的 qzData.dat 文件和 data 文件夹复制过去，即可继续使用原有的宝贝。")},
    };
    // Any dialog a guarded command opened anyway would be closed and reported in `take()`.
    ModalCloser closer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Reloading gives every case the same start; the cases without listShown rely on no shop
        // being shown after it.
        w->LoadData();
        if (c.listShown) {
            clickShop(0);
            items()->checkNone();
        }
        const qsizetype before = prompt.asked().size();
        const QString name = QString::fromLatin1(c.command);
        // Each name is either a button or a menu action of the window.
        if (QPushButton *b = w->button(name))
            b->click();
        else
            w->action(name)->trigger();
        // Lets follow-ups posted by the command run before the prompts are counted.
        QTest::qWait(60);
        // Exactly one prompt per command, with the expected text and title.
        ASSERT_EQ(prompt.asked().size(), before + 1);
        EXPECT_EQ(prompt.asked().last().text, c.message);
        EXPECT_EQ(prompt.asked().last().title, QStringLiteral("提示"));
        // The guard must stop the command before any modal dialog opens.
        EXPECT_EQ(closer.take(), QStringList());
    }
}

// Every enabled button and menu entry of the window, pressed once on a shown
// shop with two checked entries of three: each opens its dialog or window,
// asks or says something, opens an address, or changes the list. Nothing is
// a dead end.
TEST_F(CommandsFixture, EveryEnabledCommandReachesItsFeature)
{
    // The three files switch on their commands, so those buttons are visible and walked.
    for (const char *f : {"checkitem.txt", "isbn.txt", "ali.txt"})
        folder.write(QString::fromLatin1(f), "");
    copyHelp(folder);
    // Shop A has a shop address, so the view-shop commands open an address; shop B makes a merge
    // possible.
    addShop(QStringLiteral("A"), QStringLiteral("店一"), 0, {{QStringLiteral("ShopURL"), QStringLiteral("https://shop.example.com/")}});
    addShop(QStringLiteral("B"), QStringLiteral("店二"));
    // Only the first item has a seller name.
    addItem(QStringLiteral("A"), QStringLiteral("甲"), 1, {{QStringLiteral("ServerItemID"), QStringLiteral("卖家")}});
    addItem(QStringLiteral("A"), QStringLiteral("乙"));
    addItem(QStringLiteral("A"), QStringLiteral("丙"));
    addItem(QStringLiteral("B"), QStringLiteral("丁"));
    start();

    QStringList commands;
    // Buttons that pop up a menu only open it, and the exit button would close the window, so both
    // are left out; exit is pressed at the end.
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisibleTo(w.get()) && b->isEnabled() && !b->menu() && b->objectName() != QLatin1String("btnExit"))
            commands << b->objectName();
    // The entries of the four popup menus, found by object name; separators and hidden or disabled
    // entries are skipped.
    for (const char *menu : {"pmShop", "pmItem", "pmBatchEdit", "pmExportOther"})
        for (QAction *a : w->findChild<QMenu *>(QString::fromLatin1(menu))->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled())
                commands << a->objectName();
    // The switch-file buttons are among them, the hidden ones are not.
    for (const char *shown : {"btnExportISBN", "btnDownAliProp", "btnHelp", "btnUpdate", "btnAbout", "btnCheckNewItems"})
        EXPECT_TRUE(commands.contains(QString::fromLatin1(shown))) << shown;
    for (const char *hidden : {"btnPaiPai", "btnAliExpress", "btnCompressPic", "btnExportLinks", "btnExportSellers", "mniUploadRuten"})
        EXPECT_FALSE(commands.contains(QString::fromLatin1(hidden))) << hidden;

    ModalCloser closer;
    QMap<QString, QString> outcome;
    // Every command starts from a reloaded window with the same shop, checks and selection, so its
    // effect can be told from its own outcome alone.
    for (const QString &name : std::as_const(commands)) {
        // The same start for each: shop A shown, rows 0 and 2 checked, rows 0 and 1 selected.
        w->LoadData();
        clickShop(0);
        ASSERT_EQ(items()->rowCount(), 3) << name.toStdString();
        items()->checkNone();
        items()->setChecked({0, 2}, true);
        w->itemList()->selectionModel()->clearSelection();
        w->itemList()->selectRow(0);
        w->itemList()->selectionModel()->select(items()->index(1, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The clipboard is emptied so a command that copies can be detected.
        QApplication::clipboard()->clear();
        // The check marks set just above; any other pattern afterwards counts as "marks".
        const QList<bool> marks = {true, false, true};
        const qsizetype asked = prompt.asked().size();
        const qsizetype urls = opened.size();

        if (QPushButton *b = w->button(name))
            b->click();
        else
            w->action(name)->trigger();
        // Gives posted follow-ups, such as a dialog opened after another closes, time to run.
        QTest::qWait(80);   // posted follow-ups run

        // The outcome string is built in a fixed order: modal classes, page windows, prompt kinds,
        // then "address", "clipboard", and "reloaded" or "marks". For example, importing a CSV
        // gives "QFileDialog message": the closer cancels the file dialog, then a message is
        // shown.
        QStringList seen = closer.take();
        // Page windows are not modal, so the closer never sees them; they are found among the
        // top-level widgets and closed here.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *page = qobject_cast<TFmWebPage *>(top); page && page->isVisible()) {
                seen << QStringLiteral("page:") + page->windowTitle();
                page->close();
            }
        for (qsizetype i = asked; i < prompt.asked().size(); ++i)
            seen << prompt.asked().at(i).kind;
        if (opened.size() > urls)
            seen << QStringLiteral("address");
        if (!QApplication::clipboard()->text().isEmpty())
            seen << QStringLiteral("clipboard");
        QList<bool> now;
        for (int r = 0; r < items()->rowCount(); ++r)
            now << items()->isChecked(r);
        // No current shop after the command means the list was reloaded; only otherwise are the
        // marks compared, so a reload never also counts as "marks".
        if (!w->CurShop())
            seen << QStringLiteral("reloaded");
        else if (now != marks)
            seen << QStringLiteral("marks");
        outcome.insert(name, seen.join(u' '));
    }

    const QMap<QString, QString> expected = {
        {QStringLiteral("btnTaobao"), QStringLiteral("Taobao::TFmMoltrano")},
        {QStringLiteral("btnAli"), QStringLiteral("Download::TFmDownItem")},
        {QStringLiteral("btnJD"), QStringLiteral("Download::TFmDownItem")},
        {QStringLiteral("btnOther"), QStringLiteral("Download::TFmCustomDownload")},
        {QStringLiteral("btnImportCSV"), QStringLiteral("QFileDialog message")},
        {QStringLiteral("btnHelp"), QStringLiteral("page:使用说明")},
        {QStringLiteral("btnUpdate"), QStringLiteral("message")},
        {QStringLiteral("btnAbout"), QStringLiteral("page:关于软件")},
        {QStringLiteral("btnEditTitle"), QStringLiteral("Edit::TFmEditItemTitle")},
        {QStringLiteral("btnSelectAll"), QStringLiteral("marks")},
        {QStringLiteral("btnSelectNull"), QStringLiteral("marks")},
        {QStringLiteral("btnSelectInvert"), QStringLiteral("marks")},
        {QStringLiteral("btnCheckSelected"), QStringLiteral("marks")},
        {QStringLiteral("btnSmartPrice"), QStringLiteral("Edit::TFmPrice")},
        {QStringLiteral("btnViewDetail"), QStringLiteral("Edit::TFmDescEditor")},
        {QStringLiteral("btnEditDesc"), QStringLiteral("Edit::TFmEditDesc")},
        {QStringLiteral("btnViewItemPage"), QStringLiteral("address")},
        {QStringLiteral("btnDelChecked"), QStringLiteral("question")},
        {QStringLiteral("btnTranslate"), QStringLiteral("Edit::TFmTranslate")},
        {QStringLiteral("btnMatchCategory"), QStringLiteral("Props::TFmGetCategory")},
        {QStringLiteral("btnCheckNewItems"), QStringLiteral("Edit::TFmItemCompare")},
        {QStringLiteral("btnBatchSettings"), QStringLiteral("Edit::TFmBatchEdit")},
        {QStringLiteral("btnFission"), QStringLiteral("Edit::TFmItemFission")},
        {QStringLiteral("btnDelete"), QStringLiteral("question")},
        {QStringLiteral("btnView"), QStringLiteral("address")},
        {QStringLiteral("btnRefresh"), QStringLiteral("reloaded")},
        {QStringLiteral("btnMerge"), QStringLiteral("Edit::TFmShopMerger")},
        {QStringLiteral("btnDownProp"), QStringLiteral("Props::TFmDownloadProp_2013")},
        {QStringLiteral("btnMovePic"), QStringLiteral("Pictures::TFmMovePic")},
        {QStringLiteral("btnExportCSV"), QStringLiteral("Export::TFmExportCSV message")},
        {QStringLiteral("btnExportISBN"), QStringLiteral("QFileDialog")},
        {QStringLiteral("btnDownAliProp"), QStringLiteral("Props::TFmDownloadProp_2")},
        {QStringLiteral("btnExportCustomCSV"), QStringLiteral("message")},
        {QStringLiteral("mniRefresh"), QStringLiteral("reloaded")},
        {QStringLiteral("mniRenameShop"), QStringLiteral("input")},
        {QStringLiteral("mniMergeShop"), QStringLiteral("Edit::TFmShopMerger")},
        {QStringLiteral("mniDeleteShop"), QStringLiteral("question")},
        {QStringLiteral("mniViewShop"), QStringLiteral("address")},
        {QStringLiteral("mniCheck"), QStringLiteral("marks")},
        {QStringLiteral("mniUncheck"), QStringLiteral("marks")},
        {QStringLiteral("mniSelectAll"), QStringLiteral("marks")},
        {QStringLiteral("mniSelectInvert"), QStringLiteral("marks")},
        {QStringLiteral("mniSelectNull"), QStringLiteral("marks")},
        {QStringLiteral("mniImportCSV"), QStringLiteral("QFileDialog message")},
        {QStringLiteral("mniChangePrice"), QStringLiteral("input")},
        {QStringLiteral("mniChangeCode"), QStringLiteral("input")},
        {QStringLiteral("mniCopyURL"), QStringLiteral("clipboard")},
        {QStringLiteral("mniExportLinks"), QStringLiteral("QFileDialog")},
        {QStringLiteral("mniEditTitle"), QStringLiteral("Edit::TFmEditItemTitle")},
        {QStringLiteral("mniEditDesc"), QStringLiteral("Edit::TFmEditDesc")},
        {QStringLiteral("mniEditSelling"), QStringLiteral("Edit::TFmEditDesc")},
        {QStringLiteral("mniEditQuantity"), QStringLiteral("Edit::TFmQuantity")},
        {QStringLiteral("mniEditPrice"), QStringLiteral("Edit::TFmPrice")},
        {QStringLiteral("mniEditOther"), QStringLiteral("Edit::TFmBatchEdit")},
        {QStringLiteral("mniExportItemLinks"), QStringLiteral("QFileDialog")},
        {QStringLiteral("mniExportTitles"), QStringLiteral("QFileDialog")},
        {QStringLiteral("mniExportSellers"), QStringLiteral("QFileDialog")},
    };
    // A command missing from the table compares against the empty string from value() and fails,
    // so every new command must be added to the table.
    for (auto it = outcome.cbegin(); it != outcome.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_FALSE(it.value().isEmpty()) << "dead end";
        EXPECT_EQ(it.value(), expected.value(it.key()));
    }
    // The reverse check: a listed command that was hidden or disabled, and so not walked, is
    // reported.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(outcome.contains(it.key())) << it.key().toStdString() << " was not walked";

    // "退出软件" ends the program: the window closes.
    w->button(QStringLiteral("btnExit"))->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CommandsFixture, PropertyRequestsAndTheMainWindowsPackageTypePickTheDialog)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("x"));
    start();
    clickShop(0);
    // Every row is checked, so the property dialogs have items to work on.
    items()->checkAll();
    // Held by pointer so the closer can be stopped while a dialog must stay open, and restarted
    // later.
    auto closer = std::make_unique<ModalCloser>();

    // The message with parameter 1 and 2.
    QCoreApplication::postEvent(w.get(), new Window::PropertyDialogRequest(1));
    QTest::qWait(150);
    EXPECT_EQ(closer->take(), QStringList{QStringLiteral("Props::TFmDownloadProp_2013")});
    QCoreApplication::postEvent(w.get(), new Window::PropertyDialogRequest(2));
    QTest::qWait(150);
    EXPECT_EQ(closer->take(), QStringList{QStringLiteral("Props::TFmDownloadProp_2")});

    // The Taobao property dialog's alternative method: the other dialog follows.
    closer.reset();
    // Picks the alternative method's radio button and presses download in the open dialog.
    QTimer::singleShot(50, [] {
        QWidget *m = QApplication::activeModalWidget();
        ASSERT_NE(m, nullptr);
        for (QRadioButton *r : m->findChildren<QRadioButton *>())
            if (r->objectName() == QLatin1String("rbPublishPage"))
                r->setChecked(true);
        m->findChild<QPushButton *>(QStringLiteral("btnDownload"))->click();
    });
    // The click returns once the first dialog closes. The closer is created only after that, so
    // the second dialog must open from a later event, which the wait lets run.
    w->button(QStringLiteral("btnDownProp"))->click();
    closer = std::make_unique<ModalCloser>();
    QTest::qWait(200);
    EXPECT_EQ(closer->take(), QStringList{QStringLiteral("Props::TFmDownloadProp_2")});

    // The Alibaba package type, and the switch file "2013.txt", lead to the
    // dialog with the target-platform choice.
    w->setPackageType(2);
    w->button(QStringLiteral("btnDownProp"))->click();
    QTest::qWait(100);
    EXPECT_EQ(closer->take(), QStringList{QStringLiteral("Props::TFmDownloadProp_2")});
    w->setPackageType(0);
    // The switch file is written while the window is running, so its presence is read when the
    // button is pressed.
    folder.write(QStringLiteral("2013.txt"), "");
    w->button(QStringLiteral("btnDownProp"))->click();
    QTest::qWait(100);
    EXPECT_EQ(closer->take(), QStringList{QStringLiteral("Props::TFmDownloadProp_2")});
}

TEST_F(CommandsFixture, TheExportWarnsOfMissingFieldListsAndItsOldMethodRunsTheClassicExporter)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    addItem(QStringLiteral("A"), QStringLiteral("连衣裙"));
    start();
    clickShop(0);
    items()->checkAll();

    // The dialog comes up with the window's package type; the link hands its
    // own back, and the classic exporter writes that package.
    w->setPackageType(1);
    bool alibabaShown = false;
    const QString target = folder.path() + QStringLiteral("/ali.csv");
    // Runs inside the export dialog's modal loop: records the shown type, chooses the old method
    // and schedules the answer to the save dialog that follows.
    QTimer::singleShot(50, [&] {
        auto *dlg = qobject_cast<Export::TFmExportCSV *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        alibabaShown = dlg->csvType() == 2;
        dlg->findChild<QPushButton *>(QStringLiteral("btnOldMethod"))->click();
        answerFileDialog(target);
    });
    w->button(QStringLiteral("btnExportCSV"))->click();
    EXPECT_TRUE(alibabaShown);
    // After the old method the window's package type is the one the dialog handed back.
    EXPECT_EQ(w->packageType(), 2);
    ASSERT_GE(prompt.messages().size(), 2);
    // No field lists were written, so the first message is the warning about them; the last
    // reports one exported item.
    EXPECT_TRUE(prompt.messages().first().startsWith(QStringLiteral("找不到 csvField.dat 或 ppCsvField.dat 文件")));
    EXPECT_EQ(prompt.messages().last(), QStringLiteral("成功导出了 1 个宝贝"));
    const QByteArray written = folder.read(QStringLiteral("ali.csv"));
    ASSERT_GT(written.size(), 2);
    // The first two bytes are skipped and the rest is read as UTF-16 in host byte order; the text
    // must start with the expected header line.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t *>(written.constData() + 2), (written.size() - 2) / 2)
                    .startsWith(QStringLiteral("appname:alizhuli;")));

    // With both field lists in place the dialog opens without the warning.
    folder.write(QStringLiteral("csvField.dat"), "x");
    folder.write(QStringLiteral("ppCsvField.dat"), "x");
    const qsizetype before = prompt.asked().size();
    ModalCloser closer;
    w->button(QStringLiteral("btnExportCSV"))->click();
    EXPECT_EQ(closer.take(), QStringList{QStringLiteral("Export::TFmExportCSV")});
    // No prompt this time, so the warning depends only on the two files being present.
    EXPECT_EQ(prompt.asked().size(), before);
}

TEST_F(CommandsFixture, TheExportDialogsBatchEditButtonsOpenTheEditorsOnTheCheckedItems)
{
    addShop(QStringLiteral("A"), QStringLiteral("店"));
    // The dialog is built directly for this shop with the single item marked checked, without a
    // main window.
    const qint64 id = addItem(QStringLiteral("A"), QStringLiteral("x"));
    App::TShop shop;
    shop.ShopID = QStringLiteral("A");
    Export::TFmExportCSV dlg(shop, {{id, true}});
    dlg.show();
    QStringList seen;
    QTimer hook;
    hook.setInterval(30);
    // The export dialog itself is shown non-modally and is skipped; only the editors it opens are
    // recorded and closed.
    QObject::connect(&hook, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || m == &dlg)
            return;
        QString mode;
        // The editor's radio button for selling points tells which of the two description modes
        // the same editor class opened in.
        for (QRadioButton *r : m->findChildren<QRadioButton *>())
            if (r->text() == QStringLiteral("编辑宝贝卖点"))
                mode = r->isChecked() ? QStringLiteral(" 卖点") : QStringLiteral(" 描述");
        seen << QString::fromLatin1(m->metaObject()->className()) + mode;
        m->close();
    });
    hook.start();
    // Each click blocks while its editor is modal; the hook closes it so the next button can be
    // pressed.
    for (const char *name : {"btnEditTitle", "btnEditDesc", "btnEditSelling", "btnEditQuantity", "btnEditPrice", "btnEditOther"}) {
        QPushButton *b = dlg.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Edit::TFmEditItemTitle"), QStringLiteral("Edit::TFmEditDesc 描述"),
                                 QStringLiteral("Edit::TFmEditDesc 卖点"), QStringLiteral("Edit::TFmQuantity"),
                                 QStringLiteral("Edit::TFmPrice"), QStringLiteral("Edit::TFmBatchEdit")}));
}

namespace {

// Waits for the page's script answer.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    // The script's answer arrives asynchronously; this polls up to 200 times 50 ms, about ten
    // seconds, and returns an invalid QVariant if no answer came.
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    for (int i = 0; i < 200 && !done; ++i)
        QTest::qWait(50);
    return result;
}

bool waitLoaded(QSignalSpy &spy)
{
    // Waits up to 600 times 50 ms, about thirty seconds, and succeeds only if the last finished
    // load reported success.
    for (int i = 0; i < 600 && spy.isEmpty(); ++i)
        QTest::qWait(50);
    return !spy.isEmpty() && spy.last().first().toBool();
}

} // namespace

TEST_F(CommandsFixture, ThePageWindowShowsTheShippedHelpWithItsPictures)
{
    copyHelp(folder);
    // Reloading from a file that does not exist gives the shipped local pages for both help and
    // about.
    App::loadServiceUrls(folder.file(QStringLiteral("none.ini")));
    // The data file name picks which help address is returned; with no service addresses both are
    // local files in the help folder.
    const QUrl help = TFmWebPage::helpAddress(QStringLiteral("qzData.dat"));
    EXPECT_EQ(help, QUrl::fromLocalFile(App::appFile(QStringLiteral("help\\index.html"))));
    EXPECT_EQ(TFmWebPage::aboutAddress(QStringLiteral("qzDatadb.dat")),
              QUrl::fromLocalFile(App::appFile(QStringLiteral("help\\about.html"))));

    // Created without a parent; the QPointer shows whether closing deleted it.
    auto *page = new TFmWebPage(QStringLiteral("使用说明"), help);
    QPointer<TFmWebPage> alive(page);
    // The spy is set up before show, so the first load is not missed.
    QSignalSpy loaded(page->view(), &QWebEngineView::loadFinished);
    page->show();
    EXPECT_TRUE(page->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(waitLoaded(loaded));
    EXPECT_EQ(page->view()->title(), QStringLiteral("使用说明"));
    // Returns three counts: all images, images fully loaded and wider than 600 pixels, and how
    // many of the four step headings appear in the page text.
    const QVariantList facts = evaluate(page->view(), QStringLiteral(
        "[document.images.length,"
        " Array.from(document.images).filter(i => i.complete && i.naturalWidth > 600).length,"
        " ['第一步','第二步','第三步','第四步'].filter(s => document.body.innerText.includes(s)).length]")).toList();
    ASSERT_EQ(facts.size(), 3);
    EXPECT_EQ(facts.at(0).toInt(), 4);
    EXPECT_EQ(facts.at(1).toInt(), 4);   // each step's picture of the window is there
    EXPECT_EQ(facts.at(2).toInt(), 4);

    // Loaded again two seconds later, then every half hour; "刷新" loads it too.
    auto *timer = page->findChild<QTimer *>(QStringLiteral("tmrReload"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    loaded.clear();
    // Waits just past the first two seconds, so the reload has started.
    QTest::qWait(2300);
    EXPECT_TRUE(waitLoaded(loaded));
    EXPECT_EQ(timer->interval(), 30 * 60 * 1000);
    loaded.clear();
    page->findChild<QPushButton *>(QStringLiteral("btnRefresh"))->click();
    EXPECT_TRUE(waitLoaded(loaded));

    // "关闭" frees it.
    page->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QTest::qWait(50);
    // Closing deletes the page through deleteLater; delivering the pending deferred deletions
    // makes that happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(CommandsFixture, AnAddressInQzurlIsLoadedInsteadOfTheShippedPage)
{
    // A local HTTP server on a free loopback port, run on its own thread, serves the help page
    // with its own title.
    httplib::Server server;
    server.Get("/help", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><head><title>店铺帮助</title></head><body>ok</body></html>", "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Both %1 are replaced by the server's base address; the two keys give one address per data
    // file.
    folder.write(QStringLiteral("qzurl.ini"), QStringLiteral("[SERVERURL]\r\nSOFT_URL_HELP_AGENT=%1/help\r\nSOFT_URL_HELP_QORVEL=%1/shop\r\n")
                                                  .arg(base).toUtf8());
    App::loadServiceUrls();
    EXPECT_EQ(TFmWebPage::helpAddress(QStringLiteral("qzData.dat")), QUrl(base + QStringLiteral("/help")));
    EXPECT_EQ(TFmWebPage::helpAddress(QStringLiteral("qzDatadb.dat")), QUrl(base + QStringLiteral("/shop")));
    // The about page has no address there: the shipped one.
    EXPECT_TRUE(TFmWebPage::aboutAddress(QStringLiteral("qzData.dat")).isLocalFile());

    {
        TFmWebPage page(QStringLiteral("使用说明"), TFmWebPage::helpAddress(QStringLiteral("qzData.dat")));
        // The page lives on the stack, so deletion on close is turned off; leaving the block
        // destroys it once.
        page.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy loaded(page.view(), &QWebEngineView::loadFinished);
        page.show();
        EXPECT_TRUE(waitLoaded(loaded));
        EXPECT_EQ(page.view()->title(), QStringLiteral("店铺帮助"));
    }
    // stop() makes listen_after_bind return, so the thread can be joined.
    server.stop();
    thread.join();
}

TEST_F(CommandsFixture, DialogsOpenWhereTheSellerLeftThem)
{
    Window::DialogPlaces places;
    // Installed on the whole application, so every dialog's show and close passes through it.
    qApp->installEventFilter(&places);
    // The rectangle is placed inside the primary screen's free area, so the window system keeps it
    // as set.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QRect left;
    {
        QDialog dlg;
        dlg.setObjectName(QStringLiteral("FmSomething"));
        dlg.show();
        // Set after show, so the place stored on close is this geometry.
        dlg.setGeometry(QRect(free.topLeft() + QPoint(40, 50), QSize(420, 310)));
        left = dlg.geometry();
        dlg.close();
    }
    {
        QDialog again;
        again.setObjectName(QStringLiteral("FmSomething"));
        // Another size is asked for, yet showing it restores the stored geometry, because the
        // object name matches.
        again.resize(200, 100);
        again.show();
        EXPECT_EQ(again.geometry(), left);
        again.close();
    }
    // Another dialog has a place of its own.
    {
        // A different object name has no stored place, so the requested size is kept.
        QDialog other;
        other.setObjectName(QStringLiteral("FmOther"));
        other.resize(200, 100);
        other.show();
        EXPECT_EQ(other.size(), QSize(200, 100));
        other.close();
    }
    // Removed before the checks below, so those widgets are not placed.
    qApp->removeEventFilter(&places);

    // Message boxes and dialogs that place themselves are left alone.
    QMessageBox box;
    // Message boxes and dialogs with the "ownPlace" property set are not placed; a plain dialog
    // is.
    EXPECT_FALSE(Window::DialogPlaces::keepsPlace(&box));
    QDialog plain;
    EXPECT_TRUE(Window::DialogPlaces::keepsPlace(&plain));
    plain.setProperty("ownPlace", true);
    EXPECT_FALSE(Window::DialogPlaces::keepsPlace(&plain));
    // The stored place is written to the configuration under the dialog's object name, so it is
    // kept beyond the filter's life.
    EXPECT_FALSE(App::Config().text(QStringLiteral("DialogPlaces"), QStringLiteral("FmSomething")).isEmpty());
}
