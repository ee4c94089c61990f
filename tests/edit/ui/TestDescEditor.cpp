// The single-item description editor with its preview in the real browser engine.
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ShopData.h"
#include "edit/ui/TFmDescEditor.h"
#include "pictures/DescPictures.h"
#include "pictures/LocalPictures.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

using Edit::TFmDescEditor;

namespace {

// Used both as the shop id and as the prefix of the shop's picture folder, <shop>_ItemPic.
const QString kShop = QStringLiteral("20240101000000000");

// The preview's document once it has caught up with the box.
QString previewHtml(TFmDescEditor &dlg, QSignalSpy &updated)
{
    // A fresh previewUpdated is awaited for up to 30 s. QSignalSpy::wait waits for a new emission,
    // so a second call needs a second update.
    EXPECT_TRUE(updated.wait(30000));
    QString html;
    bool done = false;
    // toHtml answers asynchronously. Waiting on a throwaway titleChanged spy spins the event loop
    // in 10 ms slices, about 3 s at most. If the callback never runs, the result stays empty.
    dlg.preview()->page()->toHtml([&](const QString &h) {
        html = h;
        done = true;
    });
    for (int i = 0; i < 300 && !done; ++i)
        QSignalSpy(dlg.preview(), &QWebEngineView::titleChanged).wait(10);
    return html;
}

} // namespace

TEST(DescEditor, PreviewFollowsTheBoxWithoutRunningScriptsAndSaveWrites)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    ShopData::addShop(kShop, QStringLiteral("店"));
    // The description holds a script that would set the page title to 'ran', plus a block marked
    // by recommend_start_1 and recommend_end_1.
    const qint64 id = ShopData::addItem(
        kShop, QStringLiteral("标题"), 1,
        {{"description", "<p>第一版</p><script>document.title='ran'</script>"
                         "<a name=\"recommend_start_1\"></a><p>REC</p><a name=\"recommend_end_1\"></a>"}});

    TFmDescEditor dlg(id);
    QSignalSpy updated(&dlg, &TFmDescEditor::previewUpdated);
    dlg.show();
    auto *title = dlg.findChild<QLineEdit *>(QStringLiteral("edtTitle"));
    auto *desc = dlg.findChild<QPlainTextEdit *>(QStringLiteral("mmoDesc"));
    EXPECT_EQ(title->text(), QStringLiteral("标题"));
    EXPECT_TRUE(previewHtml(dlg, updated).contains(QStringLiteral("第一版")));
    // The title is not 'ran', which shows the preview showed the description without running its
    // script.
    EXPECT_NE(dlg.preview()->title(), QStringLiteral("ran"));

    // The delete button removes the recommend block, including its REC text, from the box.
    dlg.findChild<QPushButton *>(QStringLiteral("btnDelRecommend"))->click();
    EXPECT_FALSE(desc->toPlainText().contains(QStringLiteral("REC")));
    desc->setPlainText(QStringLiteral("<p>第二版</p>"));
    EXPECT_TRUE(previewHtml(dlg, updated).contains(QStringLiteral("第二版")));

    title->setText(QStringLiteral("新标题"));
    dlg.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    // Saving reports exactly one message, and the row then holds the edited title and description.
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("保存成功")});
    const QVariantMap row = App::ItemStore(App::db()).row(id);
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("新标题"));
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("<p>第二版</p>"));
}

TEST(DescEditor, UnknownItemCannotBeSaved)
{
    ProgramFolder folder;
    // 424242 is an id that was never added, so the dialog shows 找不到该宝贝 and disables saving.
    TFmDescEditor dlg(424242);
    EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("edtTitle"))->text(), QStringLiteral("找不到该宝贝"));
    EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnSave"))->isEnabled());
}

// After picture moving a description links its pictures as FILE:///path: the
// preview shows those in the data folder and in a folder a move saved into,
// and nothing else of the disk, not even a file that is no picture.
TEST(DescEditor, PreviewShowsMovedPicturesFromThePictureFoldersOnly)
{
    ProgramFolder folder;
    QTemporaryDir moved, elsewhere;
    const auto jpeg = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    };
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    // The folder name holds a blank, so the file link must survive a space in the path.
    const QString data = folder.file("data/" + kShop + "_ItemPic/1 a/1_pic.jpg");   // a blank in the folder
    put(data, jpeg(40, 30));
    // The moved folder is registered as a picture folder at 442. elsewhere is never registered,
    // and notes.jpg holds text rather than image bytes.
    put(moved.filePath("S_ItemPic/2/1_pic.jpg"), jpeg(50, 20));
    put(elsewhere.filePath("secret.jpg"), jpeg(60, 10));
    put(folder.file("data/notes.jpg"), "not a picture at all");
    Pictures::rememberPictureFolder(moved.path());
    const auto link = [](const QString &path) { return Pictures::fileLink(path); };
    ShopData::addShop(kShop, QStringLiteral("店"));
    const qint64 id = ShopData::addItem(
        kShop, QStringLiteral("标题"), 1,
        {{"description", QStringLiteral("<img id=\"data\" src=\"%1\"><img id=\"moved\" src='%2'>"
                                        "<img id=\"elsewhere\" src=\"%3\"><img id=\"notes\" src=\"%4\">")
                             .arg(link(data), link(moved.filePath("S_ItemPic/2/1_pic.jpg")),
                                  link(elsewhere.filePath("secret.jpg")), link(folder.file("data/notes.jpg")))}});

    TFmDescEditor dlg(id);
    QSignalSpy updated(&dlg, &TFmDescEditor::previewUpdated);
    dlg.show();
    ASSERT_TRUE(updated.wait(30000));
    // The page runs no scripts of its own; the test asks from its own world.
    QVariant widths;
    bool done = false;
    // naturalWidth is 0 for an image that did not load. Reading the widths gives one number per
    // image in document order.
    dlg.preview()->page()->runJavaScript(
        QStringLiteral("Array.from(document.images).map(i => i.id + '=' + i.naturalWidth).join(',')"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            widths = v;
            done = true;
        });
    for (int i = 0; i < 300 && !done; ++i)
        QSignalSpy(dlg.preview(), &QWebEngineView::titleChanged).wait(10);
    // Only the registered locations show pictures, at the widths written (40 and 50). The
    // unregistered folder and the non-image both give 0.
    EXPECT_EQ(widths.toString(), QStringLiteral("data=40,moved=50,elsewhere=0,notes=0"));
    // The box keeps the description as stored.
    EXPECT_TRUE(dlg.findChild<QPlainTextEdit *>(QStringLiteral("mmoDesc"))->toPlainText().contains(link(data)));
}
