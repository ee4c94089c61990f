// The export dialog offscreen: options from and to qzConfig.ini, the target
// path, the path check, and a whole export started from its button.
#include "../ExportFixture.h"

#include "app/Config.h"
#include "app/Prompt.h"
#include "app/ui/SafeOpener.h"
#include "export/ExportPaths.h"
#include "export/ui/TFmExportCSV.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using Export::TFmExportCSV;
using ExportTest::ProgramFolder;

namespace {

// Looks a checkbox up by its object name. It returns null when no child has that name, so a
// renamed widget makes the dereferencing test crash instead of failing cleanly.
QCheckBox *box(TFmExportCSV &dlg, const char *name) { return dlg.findChild<QCheckBox *>(QString::fromLatin1(name)); }

// Finds a push button by its visible caption, not its object name, and returns the first match in
// findChildren order, or null. Captions must match exactly, including the two spaces in "关  闭".
QPushButton *button(TFmExportCSV &dlg, const QString &text)
{
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Options saved in the config show up in the dialog, and options that were not saved show their
// defaults: properties and new prepay on, sell promise off. The target is a generated name under
// the default save folder.
TEST(FmExportCSV, ShowsTheSavedOptionsAndADefaultTarget)
{
    ProgramFolder folder;
    App::Config config;
    config.ini().setBool(QStringLiteral("ExportCSV"), QStringLiteral("chkAddDesc"), false);
    config.ini().setBool(QStringLiteral("ExportCSV"), QStringLiteral("chkWapDesc"), true);
    // The dialog is expected to read these values when it is constructed, so they must already be
    // written to disk before it is built.
    ASSERT_TRUE(config.save());

    // The entry list is empty, so this dialog opens with no items to export.
    TFmExportCSV dlg(folder.addShop(), {});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("导出CSV数据包"));
    EXPECT_FALSE(box(dlg, "chkAddDesc")->isChecked());
    EXPECT_TRUE(box(dlg, "chkWapDesc")->isChecked());
    EXPECT_TRUE(box(dlg, "chkProperties")->isChecked());
    EXPECT_FALSE(box(dlg, "chkSellPromise")->isChecked());
    EXPECT_TRUE(box(dlg, "chkNewPrepay")->isChecked());
    // The separators are normalised first so that the prefix comparison also holds where savePath
    // uses backslashes.
    const QString path = QDir::fromNativeSeparators(dlg.savePath());
    EXPECT_TRUE(path.startsWith(Export::defaultSaveFolder() + QStringLiteral("TB"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".csv")));
    // The batch editors before the export are there to use.
    for (const char *caption : {"批量编辑宝贝标题", "批量编辑宝贝描述", "批量编辑宝贝卖点", "批量编辑宝贝数量",
                                "批量编辑宝贝价格", "批量编辑其它项目"})
        EXPECT_TRUE(button(dlg, QString::fromUtf8(caption))->isEnabled()) << caption;
    // The Alibaba package: a new default name, the promises off and fixed.
    for (QRadioButton *rb : dlg.findChildren<QRadioButton *>())
        if (rb->text() == QStringLiteral("阿里巴巴商机助理CSV数据包"))
            rb->setChecked(true);
    // Picking the Alibaba package sets csvType to 2. It also swaps the default file name's "TB"
    // prefix for "Ali" and greys out the sell-promise option.
    EXPECT_EQ(dlg.csvType(), 2);
    EXPECT_TRUE(QFileInfo(dlg.savePath()).fileName().startsWith(QStringLiteral("Ali")));
    EXPECT_FALSE(box(dlg, "chkSellPromise")->isEnabled());
}

// A shop that was imported from a CSV file exports back to that same file. Both the path field and
// the browse button are disabled, so the target cannot be changed.
TEST(FmExportCSV, ImportedShopWritesBackToItsOwnFile)
{
    ProgramFolder folder;
    const QString own = folder.path(QStringLiteral("imported.csv"));
    TFmExportCSV dlg(folder.addShop(21, own), {});
    EXPECT_EQ(dlg.savePath(), own);
    EXPECT_FALSE(dlg.findChild<QLineEdit *>(QStringLiteral("edtSavePath"))->isEnabled());
    EXPECT_FALSE(button(dlg, QStringLiteral("浏览"))->isEnabled());
}

TEST(FmExportCSV, AnExistingTargetIsRefusedBeforeAnythingStarts)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    const QString target = folder.path(QStringLiteral("taken.csv"));
    // This only creates an empty file. The temporary QFile closes at the end of the statement, so
    // the target exists on disk before the dialog checks it.
    QFile(target).open(QIODevice::WriteOnly);

    TFmExportCSV dlg(folder.addShop(), {});
    dlg.setSavePath(target);
    // The check runs inside startExport itself. The job must not start, and exactly one message
    // naming the full path is shown.
    dlg.startExport();
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(prompt.messages(), QStringList{target + QStringLiteral(" 文件已经存在，请重新选择。")});
}

// A full run started from the button. It writes the package, reports once, opens the folder when
// asked to, stores the options and closes the dialog.
TEST(FmExportCSV, StartExportsSavesTheOptionsAndCloses)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    const App::TShop shop = folder.addShop();
    // There are two items, but only the first is checked in the entry list, so the report must
    // read "2 in all, 1 exported".
    const qint64 id = folder.addItem(shop, {{"title", "宝贝"}, {"description", "d"}});
    const qint64 unchecked = folder.addItem(shop, {{"title", "不导出"}});
    const QString target = folder.path(QStringLiteral("out/TB1.csv"));
    QList<QUrl> opened;
    // The opener records URLs instead of launching anything. It is reset after the checks so later
    // tests get the default behaviour back.
    App::setUrlOpener([&](const QUrl &u) { opened << u; });
    // The scripted prompt answers its single question with yes, which leads the dialog to open the
    // folder.
    prompt.answers = {true};   // open the folder

    TFmExportCSV dlg(shop, {{id, true}, {unchecked, false}});
    dlg.setSavePath(target);
    box(dlg, "chkAddDesc")->setChecked(false);
    // The dialog closes itself after a successful run, so the spy on finished shows when the run
    // is over.
    QSignalSpy closed(&dlg, &QDialog::finished);
    dlg.show();
    QTest::mouseClick(button(dlg, QStringLiteral("开始导出")), Qt::LeftButton);
    // The export may finish before mouseClick returns, so either "still running" or "already
    // closed" is accepted here.
    EXPECT_TRUE(dlg.isRunning() || closed.count() == 1);
    // If the dialog has not closed yet, this waits up to 10 s for finished.
    ASSERT_TRUE(closed.count() == 1 || closed.wait(10000));

    // One question: what was written where, and whether to open the folder.
    ASSERT_EQ(prompt.asked().size(), 1);
    EXPECT_EQ(prompt.asked()[0].kind, QStringLiteral("question"));
    const QString said = prompt.asked()[0].text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("成功导出1个宝贝保存在 ") + target)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("共 2 个宝贝，导出了其中 1 个"))) << said.toStdString();
    // The picture folder sits next to the CSV and has its base name: out/TB1 for out/TB1.csv.
    EXPECT_TRUE(said.contains(QStringLiteral("图片文件夹：") + QDir::toNativeSeparators(folder.path(QStringLiteral("out/TB1")))))
        << said.toStdString();
    // The URL that gets opened is the folder holding the package, not the package file itself.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.path(QStringLiteral("out")))});
    App::setUrlOpener({});
    EXPECT_TRUE(QFile::exists(target));
    // A fresh Config reads from disk, which shows that the unchecked option was saved when the run
    // started.
    EXPECT_FALSE(App::Config().flag(QStringLiteral("ExportCSV"), QStringLiteral("chkAddDesc")));
    // The import will look for packages where this one went.
    EXPECT_EQ(Export::lastPackageFolder(App::Config().ini()), QFileInfo(folder.path(QStringLiteral("out"))).absoluteFilePath());
    // After the run the close button is usable again.
    EXPECT_TRUE(button(dlg, QStringLiteral("关  闭"))->isEnabled());
}

// While a run is in progress, the start button turns into a cancel button and the close button is
// disabled.
TEST(FmExportCSV, TheStartButtonCancelsWhileRunning)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    const App::TShop shop = folder.addShop();
    QList<TFmExportCSV::ListEntry> entries;
    // 2000 items make the run long enough for the second click to reach it while it is still
    // running.
    for (int n = 0; n < 2000; ++n)
        entries.append({folder.addItem(shop, {{"title", QStringLiteral("宝贝%1").arg(n)}}), true});
    const QString target = folder.path(QStringLiteral("out/TB1.csv"));

    TFmExportCSV dlg(shop, entries);
    dlg.setSavePath(target);
    QSignalSpy closed(&dlg, &QDialog::finished);
    dlg.show();
    QPushButton *start = button(dlg, QStringLiteral("开始导出"));
    QPushButton *close = button(dlg, QStringLiteral("关  闭"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), QStringLiteral("取消"));
    EXPECT_FALSE(close->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    // After the second click the button shows the cancelling caption until the job actually stops.
    EXPECT_EQ(start->text(), QStringLiteral("正在取消..."));
    ASSERT_TRUE(closed.count() == 1 || closed.wait(20000));

    // However far it got, what the user is told matches what is on disk.
    ASSERT_EQ(prompt.asked().size(), 1);
    // The cancel can land after the file was already written. Either way, exactly one message is
    // shown, and its text must match whether the file exists.
    if (QFile::exists(target))
        EXPECT_TRUE(prompt.asked()[0].text.startsWith(QStringLiteral("成功导出")));
    else
        EXPECT_EQ(prompt.asked()[0].text, QStringLiteral("导出已取消，没有保存数据包。"));
}

// The static check returns true when a field file is missing, after showing a single notice; it
// returns false and shows nothing when both files are present.
TEST(FmExportCSV, MissingFieldFilesGiveANoticeOnly)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    // Only the upper-case CSVFIELD.DAT exists at this point, so ppCsvField.dat is still missing
    // and a warning is expected.
    QFile(folder.path(QStringLiteral("CSVFIELD.DAT"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TFmExportCSV::warnIfFieldFilesMissing());
    ASSERT_EQ(prompt.asked().size(), 1);
    EXPECT_EQ(prompt.asked()[0].title, QStringLiteral("提示"));
    // The message starts with the two file names followed by a CRLF line end.
    EXPECT_TRUE(prompt.asked()[0].text.startsWith(QStringLiteral("找不到 csvField.dat 或 ppCsvField.dat 文件\r\n")));

    QFile(folder.path(QStringLiteral("ppCsvField.dat"))).open(QIODevice::WriteOnly);
    // Once ppCsvField.dat is added, the upper-case first file is accepted as present: there is no
    // warning and no new prompt.
    EXPECT_FALSE(TFmExportCSV::warnIfFieldFilesMissing());
    EXPECT_EQ(prompt.asked().size(), 1);
}

// The link hands control to the older exporter by ending the dialog with the OldMethod result
// instead of exporting.
TEST(FmExportCSV, TheOldMethodLinkHandsOverToTheClassicExporter)
{
    ProgramFolder folder;
    TFmExportCSV dlg(folder.addShop(), {});
    for (QRadioButton *rb : dlg.findChildren<QRadioButton *>())
        if (rb->text() == QStringLiteral("阿里巴巴商机助理CSV数据包"))
            rb->setChecked(true);
    QPushButton *link = dlg.findChild<QPushButton *>(QStringLiteral("btnOldMethod"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    // Clicking ends the dialog with OldMethod while csvType stays at 2, so the caller can still
    // see which package was chosen.
    link->click();
    EXPECT_EQ(dlg.result(), TFmExportCSV::OldMethod);
    EXPECT_EQ(dlg.csvType(), 2);
}
