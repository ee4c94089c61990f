// The picture moving dialog and the watermark preview, driven offscreen.
#include "export/ExportFixture.h"
#include "pictures/Pictures.h"  // tests/pictures
#include "support/FakeMarket.h"
#include "support/SmallDisk.h"
#include "app/Config.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "pictures/DescPictures.h"
#include "pictures/ui/TFmMovePic.h"
#include "pictures/ui/TFmPicMark.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace Pictures;

namespace {

// Looks a widget up by object name; a missing one is reported through EXPECT_NE with its name, and
// null is returned.
template <class W>
W *child(QWidget &dlg, const char *name)
{
    W *w = dlg.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

TEST(FmMovePic, DefaultsAndWatermarkSwitches)
{
    // The dialog's defaults come from the program folder set up here, and the default save path is
    // its data/ directory.
    ExportTest::ProgramFolder folder;
    TFmMovePic dlg(QStringLiteral("S"), {});
    const MovePicOptions o = dlg.options();
    EXPECT_EQ(o.MoveType, 0);
    EXPECT_EQ(o.SavePath, folder.path("data/"));
    EXPECT_FALSE(o.OnlyMoveTBPic);
    EXPECT_TRUE(o.MoveWapDesc);
    EXPECT_TRUE(o.AutoDelFailImg);
    EXPECT_FALSE(o.AutoChangeImgSize);
    EXPECT_EQ(o.NewImgWidth, 800);
    EXPECT_TRUE(o.AutoChangeWirelessImgSize);
    EXPECT_EQ(o.NewWirelessImgWidth, 600);
    EXPECT_EQ(o.watermark.syPosition, 188);

    // The link-only mode is offered only with its switch file.
    EXPECT_TRUE(child<QRadioButton>(dlg, "rbCdn")->isHidden());
    // rbCdn is shown only when JD.txt exists as the dialog is built, so a second dialog is
    // constructed after the file is created.
    QFile jd(folder.path("JD.txt"));
    ASSERT_TRUE(jd.open(QIODevice::WriteOnly));
    jd.close();
    TFmMovePic withSwitch(QStringLiteral("S"), {});
    EXPECT_FALSE(child<QRadioButton>(withSwitch, "rbCdn")->isHidden());
    child<QRadioButton>(withSwitch, "rbCdn")->setChecked(true);
    // Choosing that mode gives MoveType 2 and disables the local save path.
    EXPECT_EQ(withSwitch.options().MoveType, 2);
    EXPECT_FALSE(child<QLineEdit>(withSwitch, "edtLocalPath")->isEnabled());

    // The width field falls back to its default 800 when its text does not parse.
    child<QLineEdit>(dlg, "edtNewWidth")->setText(QStringLiteral("abc"));
    EXPECT_EQ(dlg.options().NewImgWidth, 800);   // not a number
    // Turning the watermark on disables the MD5 change option and logs a hint about JPG pictures.
    child<QCheckBox>(dlg, "chkAddSY")->setChecked(true);
    EXPECT_FALSE(child<QCheckBox>(dlg, "chkChangePICMD5")->isEnabled());
    EXPECT_TRUE(dlg.logText().contains(QStringLiteral("提示：加水印功能目前仅对JPG格式图片有效。")));
    // The title option fills the text field with a placeholder and sets ItemTitle in the options.
    child<QCheckBox>(dlg, "chkItemTitle")->setChecked(true);
    EXPECT_EQ(child<QLineEdit>(dlg, "edtSName")->text(), QStringLiteral("{宝贝标题}"));
    EXPECT_TRUE(dlg.options().watermark.ItemTitle);
}

TEST(FmMovePic, RefusesWithoutItemsOrWatermarkTextThenMovesAndSavesTheWatermarkSettings)
{
    ExportTest::ProgramFolder folder;
    ::Test::FakeMarket market;
    ::Test::FakeMarket::Response pic;
    pic.body = TestPictures::jpeg(300, 200);
    pic.contentType = "image/jpeg";
    // The fake market serves a 300x200 JPEG for the one image in the item's description.
    market.route("img.alicdn.com", "/a.jpg", pic);
    const App::TShop shop = folder.addShop();
    const qint64 id = folder.addItem(shop, {{"ItemID", "1"}, {"description", "<img src=\"https://img.alicdn.com/a.jpg\">"}});
    // ScriptedPrompt records each message for the checks below instead of showing it, for as long
    // as the guard lives.
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);

    // A list whose only item is unselected is refused. The second dialog has the item selected but
    // watermarking on with no text, so it is refused too, and the two messages arrive in that
    // order.
    TFmMovePic none(shop.ShopID, {{id, false}});
    EXPECT_FALSE(none.start());
    TFmMovePic dlg(shop.ShopID, {{id, true}});
    // Zero delays so the job does not wait between steps.
    dlg.setDelays({0, 0, 0, 0, 0});
    child<QCheckBox>(dlg, "chkAddSY")->setChecked(true);
    EXPECT_FALSE(dlg.start());
    EXPECT_EQ(prompt.messages(), (QStringList{QStringLiteral("当前没有选择宝贝，不能开始！"),
                                              QStringLiteral("选择了加水印，请一定要输入水印内容！")}));

    child<QLineEdit>(dlg, "edtSName")->setText(QStringLiteral("水印"));
    child<QSlider>(dlg, "trbX")->setValue(123);
    ASSERT_TRUE(dlg.start());
    // Waits up to 60 seconds for the job. Afterwards the description holds a link whose local file
    // exists, and the move button is enabled again.
    ASSERT_TRUE(dlg.waitForJob(60000));
    EXPECT_TRUE(dlg.logText().contains(QStringLiteral("第 1 个宝贝的描述图片已全部转移.")));
    const QString link = descriptionPictures(App::ItemStore(App::db()).row(id).value("description").toString()).value(0);
    EXPECT_TRUE(QFileInfo::exists(localPathOfLink(link))) << link.toStdString();
    EXPECT_TRUE(child<QPushButton>(dlg, "btnMove")->isEnabled());
    // Closing the dialog writes the watermark settings, so the slider value 123 is found under
    // shuiyin in the config.
    dlg.close();
    EXPECT_EQ(App::Config().integer(QStringLiteral("shuiyin"), QStringLiteral("syXPosition")), 123);
}

// Closing during a move does not block the window: the job stops, and the
// window goes (keeping its settings) once the job has ended.
TEST(FmMovePic, ClosingDuringAMoveGoesOnceTheJobHasEnded)
{
    ExportTest::ProgramFolder folder;
    ::Test::FakeMarket market;
    ::Test::FakeMarket::Response hang;
    // The picture request never gets an answer, so the job stays busy until it is stopped.
    hang.hang = true;
    market.route("img.alicdn.com", "/a.jpg", hang);
    const App::TShop shop = folder.addShop();
    const qint64 id = folder.addItem(shop, {{"ItemID", "1"}, {"description", "<img src=\"https://img.alicdn.com/a.jpg\">"}});
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);

    TFmMovePic dlg(shop.ShopID, {{id, true}});
    dlg.setDelays({0, 0, 0, 0, 0});
    child<QSlider>(dlg, "trbX")->setValue(77);
    dlg.show();
    ASSERT_TRUE(dlg.start());
    // Once the market has seen a request the job is running, and the buttons must show it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !market.requests().isEmpty(); }, 30000));
    EXPECT_FALSE(child<QPushButton>(dlg, "btnMove")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dlg, "btnStop")->isEnabled());
    // The close is deferred: the dialog stays visible, logs that it is stopping and asks nothing.
    // It hides only after the job has ended, and then the slider value is saved.
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.logText().contains(QStringLiteral("正在终止程序，请稍候..."))) << dlg.logText().toStdString();
    EXPECT_TRUE(prompt.asked().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000));
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(App::Config().integer(QStringLiteral("shuiyin"), QStringLiteral("syXPosition")), 77);
}

TEST(FmPicMark, PreviewDrawsWithoutSaving)
{
    ExportTest::ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    QImage black(200, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QByteArray demo = TestPictures::encode(black);
    ASSERT_TRUE(TestPictures::writeFile(folder.path("demo.jpg"), demo));
    WatermarkSettings s;
    s.FontColor = 0xFFFFFF;
    s.syPosition = 255;
    TFmPicMark dlg(s);
    // Preview refuses empty text with one message.
    EXPECT_FALSE(dlg.preview());
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("水印内容不能为空.")});
    child<QLineEdit>(dlg, "edtSName")->setText(QStringLiteral("ABC"));
    // trbY 1000 puts the origin at the top of the 200x100 picture, so the text is counted in the
    // top 30 rows.
    child<QSlider>(dlg, "trbY")->setValue(1000);
    ASSERT_TRUE(dlg.preview());
    int bright = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            bright += qGray(dlg.previewImage().pixel(x, y)) > 200;
    EXPECT_GT(bright, 10);
    // Preview draws on an image in memory: demo.jpg keeps its bytes and saved stays false, while
    // settings already carry the slider value.
    EXPECT_EQ(TestPictures::readFile(folder.path("demo.jpg")), demo);
    EXPECT_FALSE(dlg.saved());
    EXPECT_EQ(dlg.settings().syYPosition, 1000);
}

// A test picture far larger than the screen: the dialog stays on a 1366x768
// screen, the picture is shrunk into its view (never under the buttons), and
// the watermark at the default position shows in the view.
TEST(FmPicMark, ALargePictureFitsAndTheDefaultWatermarkShows)
{
    ExportTest::ProgramFolder folder;
    QImage black(2400, 1800, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(TestPictures::writeFile(folder.path("demo.jpg"), TestPictures::encode(black)));
    TFmPicMark dlg(WatermarkSettings{});   // yellow, 188, at (60, 60)
    dlg.show();
    // The dialog must fit within 1366 by 700, and the view must not overlap any button.
    EXPECT_LE(dlg.width(), 1366);
    EXPECT_LE(dlg.height(), 700);
    QWidget *view = child<QWidget>(dlg, "img");
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        EXPECT_FALSE(view->geometry().intersects(b->geometry())) << b->text().toStdString();
    child<QLineEdit>(dlg, "edtSName")->setText(QStringLiteral("WATERMARK"));
    ASSERT_TRUE(dlg.preview());

    // On the picture: in its bottom band, whole.
    const QImage &drawn = dlg.previewImage();
    // The default y of 60 puts the origin at 1800 * 940 / 1000 = 1692, below the 1620 line
    // checked; scanning every second pixel of the left half is enough to find the red channel of
    // the ink.
    int top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width() / 2; x += 2)
            if (qRed(drawn.pixel(x, y)) > 100) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    EXPECT_GE(top, drawn.height() * 9 / 10);
    // The lowest ink row stays above the last row, so the text is not cut at the bottom.
    EXPECT_LT(bottom, drawn.height() - 1);
    // In the view: the shrunk picture shows the yellow text near its bottom.
    const QImage shown = view->grab().toImage();
    // The view is grabbed as displayed, so the shrunk picture must still hold yellow pixels in its
    // lower half.
    int yellow = 0;
    for (int y = shown.height() / 2; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            yellow += qRed(p) > 60 && qGreen(p) > 60 && qBlue(p) < 40;
        }
    EXPECT_GT(yellow, 20);
}

// A save folder that takes no file is refused before the job starts, in words
// the seller understands; the item is left alone.
TEST(FmMovePic, RefusesAFolderThatCannotBeWritten)
{
    ::Test::SmallDisk disk(64);
    // When the small disk cannot be made, the test is skipped with the reason.
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    ASSERT_TRUE(disk.makeReadOnly());
    ExportTest::ProgramFolder folder;
    const App::TShop shop = folder.addShop();
    const QString desc = QStringLiteral("<img src=\"https://img.alicdn.com/a.jpg\">");
    const qint64 id = folder.addItem(shop, {{"ItemID", "1"}, {"description", desc}});
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    TFmMovePic dlg(shop.ShopID, {{id, true}});
    // The read-only disk is entered as the save folder, so start refuses before any job runs.
    child<QLineEdit>(dlg, "edtLocalPath")->setText(disk.path());
    EXPECT_FALSE(dlg.start());
    ASSERT_EQ(prompt.messages().size(), 1);
    // The message starts with the fixed prefix and the path, and names the read-only cause.
    EXPECT_TRUE(prompt.messages()[0].startsWith(QStringLiteral("图片保存目录不能写入：") + disk.path()))
        << prompt.messages()[0].toStdString();
    EXPECT_TRUE(prompt.messages()[0].contains(QStringLiteral("磁盘或目录是只读的")));
    // The move button stays enabled and the item's description is unchanged.
    EXPECT_TRUE(child<QPushButton>(dlg, "btnMove")->isEnabled());
    EXPECT_EQ(App::ItemStore(App::db()).row(id).value("description").toString(), desc);
}
