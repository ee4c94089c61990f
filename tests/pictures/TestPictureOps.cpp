// The shared picture operations: width limit, watermark, re-encoding, mirror,
// decoding limits and whole-file writes.
#include "Pictures.h"
#include "app/Config.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureOps.h"
#include "pictures/Watermark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Pictures;
using namespace TestPictures;

namespace {

// Passed wherever an operation takes a wait callback, so retries finish at once; the callback
// receives milliseconds, as the tiny-JPEG test counts them.
void noSleep(int) {}

// Each test gets its own temporary directory, which QTemporaryDir deletes, with everything put in
// it, when the fixture is destroyed.
class PictureOpsTest : public ::testing::Test {
protected:
    // Writes the bytes under the test's directory and returns the path. A failed write is reported
    // through EXPECT_TRUE, but the path is still returned, so the test goes on and fails at its
    // later checks.
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    // Decodes the saved file again with QImage, so the size checked is what a reader of the file
    // sees, not what the operation reports.
    static QSize sizeOf(const QString &path) { return QImage(path).size(); }
    QTemporaryDir m_dir;
};

// Draws on an all-black RGB32 canvas, so every pixel that is not black afterwards was put there by
// drawWatermark; inkBox relies on that.
QImage blackWithText(const WatermarkSettings &s, const QString &text, QSize size = {400, 300})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    drawWatermark(image, text, s);
    return image;
}

// Bounding box of the pixels that are not black.
QRect inkBox(const QImage &image)
{
    // Starts as a null rectangle and grows by uniting one-pixel rectangles, so it stays empty when
    // nothing was drawn. The 0xFFFFFF mask drops the alpha byte. Example: ink only at (3, 5) and
    // (7, 2) gives the rectangle from (3, 2) to (7, 5).
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_F(PictureOpsTest, WidthLimit)
{
    struct Case {
        const char *name;
        QSize size;
        const char *format;
        int limit;
        QSize expected;
    };
    // Expected heights follow height - height * (width - limit) / width: for wide.jpg, 500 - 500 *
    // 200 / 1000 = 400. A picture no wider than the limit keeps its size, including exact.jpg at
    // exactly 800.
    const Case cases[] = {
        {"wide.jpg", {1000, 500}, "JPEG", 800, {800, 400}},
        {"narrow.jpg", {640, 480}, "JPEG", 800, {640, 480}},
        {"exact.jpg", {800, 333}, "JPEG", 800, {800, 333}},
        {"odd.jpg", {1001, 999}, "JPEG", 600, {600, 599}},   // 999 - 999*401/1001 = 999 - 400 (cut toward zero)
        {"wide.png", {1000, 500}, "PNG", 800, {800, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoded bytes are kept in before, so the untouched cases can be compared byte for
        // byte afterwards.
        const QByteArray before = encode(noisy(c.size.width(), c.size.height()), c.format);
        const QString path = put(c.name, before);
        const OpResult r = ChangeImgSize(path, c.limit, noSleep);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(sizeOf(path), c.expected);
        // Resized cases are re-encoded and their bytes differ, so only the type detected from the
        // leading bytes is compared.
        if (c.expected == c.size)
            EXPECT_EQ(readFile(path), before);   // untouched, not re-encoded
        else
            EXPECT_EQ(pictureType(readFile(path)), pictureType(before));   // kept its own format
    }
}

TEST_F(PictureOpsTest, WidthLimitRefusesOtherTypesAndTinyJpegResults)
{
    // Six GIF header bytes and zero padding are enough for pictureType to call it a GIF, and the
    // width limit refuses it.
    const QString gif = put("a.gif", QByteArray("GIF89a") + QByteArray(40, '\0'));
    EXPECT_FALSE(ChangeImgSize(gif, 800, noSleep).ok);
    // A flat picture scaled down encodes to far less than 3,072 bytes: the
    // JPEG rule counts that as a failed save, after its four tries.
    QImage flat(300, 20, QImage::Format_RGB32);
    flat.fill(Qt::gray);
    // Sums the milliseconds handed to the wait callback: four tries with a 200 ms wait between
    // each pair give 3 * 200.
    int waits = 0;
    const QString path = put("flat.jpg", encode(flat));
    EXPECT_FALSE(ChangeImgSize(path, 200, [&](int ms) { waits += ms; }).ok);
    EXPECT_EQ(waits, 3 * 200);
    // PNG has no such rule.
    const QString png = put("flat.png", encode(flat, "PNG"));
    // The same flat picture saved as PNG is scaled and saved even though it encodes small.
    EXPECT_TRUE(ChangeImgSize(png, 200, noSleep).ok);
    EXPECT_EQ(sizeOf(png), QSize(200, 14));   // 20 - 20*100/300
}

TEST(Watermark, OriginInThousandths)
{
    struct Case {
        QSize size;
        int x, y;
        QPoint expected;
    };
    // The origin is x = width * x / 1000 from the left and y = height * (1000 - y) / 1000 from the
    // top, so y counts upward from the bottom: for 800x600 at (60, 60), 800 * 60 / 1000 = 48 and
    // 600 * 940 / 1000 = 564.
    const Case cases[] = {
        {{800, 600}, 60, 60, {48, 564}},
        {{800, 600}, 0, 1000, {0, 0}},        // top edge
        {{800, 600}, 1000, 0, {800, 600}},    // bottom edge: outside the picture
        {{333, 333}, 500, 500, {166, 166}},   // cut toward zero
    };
    for (const Case &c : cases) {
        WatermarkSettings s;
        s.syXPosition = c.x;
        s.syYPosition = c.y;
        EXPECT_EQ(watermarkOrigin(c.size, s), c.expected) << c.x << ' ' << c.y;
    }
}

TEST(Watermark, TextLandsAtItsOriginInItsColour)
{
    WatermarkSettings s;
    // At syPosition 255 the text colour is drawn as it is; the checks below rely on inked pixels
    // being exactly that colour.
    s.syPosition = 255;
    s.syXPosition = 250;
    s.syYPosition = 500;
    s.FontColor = 0x0000FF;   // 0x00BBGGRR: red
    // On 400x300 the origin is (400 * 250 / 1000, 300 * 500 / 1000) = (100, 150); the bounds leave
    // room for the glyphs' own offset from that point, up to 10 pixels across and 25 down.
    const QImage image = blackWithText(s, QStringLiteral("MARK"));
    const QRect box = inkBox(image);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), 100);
    EXPECT_GE(box.top(), 150);
    EXPECT_LT(box.left(), 110);
    EXPECT_LT(box.top(), 175);
    // No anti-aliasing: every inked pixel is the text colour itself.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            // Every pixel inside the box is either untouched black or exactly red; a blended edge
            // pixel would fail here.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(p == 0 || p == 0xFF0000) << std::hex << p;
        }
}

TEST(Watermark, WhiteTextSurvivesAndTransparencyBlends)
{
    WatermarkSettings s;
    s.syPosition = 255;
    s.FontColor = 0xFFFFFF;
    s.syYPosition = 1000;
    s.syXPosition = 0;
    // White is not drawn as pure white: drawColor gives (254, 255, 255), and the scan below looks
    // for exactly 0xFEFFFF among the inked pixels.
    EXPECT_EQ(s.drawColor(), QColor(254, 255, 255));
    QImage image = blackWithText(s, QStringLiteral("WHITE"));
    const QRect box = inkBox(image);
    ASSERT_FALSE(box.isEmpty());
    bool seen = false;
    // Both loop conditions test seen, so the scan stops at the first matching pixel.
    for (int y = box.top(); y <= box.bottom() && !seen; ++y)
        for (int x = box.left(); x <= box.right() && !seen; ++x)
            seen = (image.pixel(x, y) & 0xFFFFFF) == 0xFEFFFFu;
    EXPECT_TRUE(seen);

    s.syPosition = 0;   // invisible
    // At syPosition 0 nothing differs from the black canvas, so the ink box is empty.
    EXPECT_TRUE(inkBox(blackWithText(s, QStringLiteral("WHITE"))).isEmpty());
}

TEST(Watermark, TextStaysWholeInsideThePicture)
{
    WatermarkSettings s;
    s.syPosition = 255;
    s.FontColor = 0xFFFFFF;
    // Reference box at the default position on 400x300; its size is the text drawn whole, which
    // every edge case must match exactly.
    const QRect whole = inkBox(blackWithText(s, QStringLiteral("WHITE"), {400, 300}));
    struct Case {
        const char *name;
        int x, y;
        QSize size;
    };
    const Case cases[] = {
        {"bottom edge", 0, 0, {400, 300}},
        {"right and bottom edges", 1000, 0, {400, 300}},
        {"default position on a small picture", 60, 60, {200, 100}},
    };
    // The same settings object is reused, and each case overwrites both position fields before
    // drawing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.syXPosition = c.x;
        s.syYPosition = c.y;
        const QRect box = inkBox(blackWithText(s, QStringLiteral("WHITE"), c.size));
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.size(), whole.size());   // not cut
        // A y of 0 puts the origin on the bottom edge, so the text must be lifted to fit, yet it
        // still has to reach within 12 rows of the bottom.
        EXPECT_GT(box.bottom(), c.size.height() - 12);   // as low as it fits
    }
}

TEST(Watermark, ChineseTextRenders)
{
    WatermarkSettings s;
    s.syPosition = 255;
    s.syYPosition = 1000;
    s.syXPosition = 0;
    // The font is chosen by name; the width check then requires the four characters to leave ink
    // more than 20 pixels each on average.
    s.FontName = QStringLiteral("WenQuanYi Micro Hei");
    const QRect box = inkBox(blackWithText(s, QStringLiteral("水印文字")));
    EXPECT_GT(box.width(), 4 * 20);   // four wide glyphs, not boxes of nothing
}

TEST(Watermark, SettingsRoundTripThroughConfig)
{
    QTemporaryDir dir;
    App::Config config(dir.filePath(QStringLiteral("qzConfig.ini")));
    // A new config file has no watermark entries, so load returns the defaults; FontColor 65535 is
    // 0x00FFFF, red plus green in the 0x00BBGGRR layout.
    const WatermarkSettings defaults = WatermarkSettings::load(config);
    EXPECT_EQ(defaults.FontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(defaults.FontColor, 65535u);
    EXPECT_EQ(defaults.syPosition, 188);
    WatermarkSettings s;
    s.FontColor = 0x123456;
    s.FontSize = 31;
    s.syXPosition = 7;
    s.syYPosition = 900;
    s.syPosition = 3;
    // save and load go through the same Config object, so each field set here must be written and
    // read back under matching keys.
    s.save(config);
    const WatermarkSettings back = WatermarkSettings::load(config);
    EXPECT_EQ(back.FontColor, 0x123456u);
    EXPECT_EQ(back.FontSize, 31);
    EXPECT_EQ(back.syXPosition, 7);
    EXPECT_EQ(back.syYPosition, 900);
    EXPECT_EQ(back.syPosition, 3);
}

TEST_F(PictureOpsTest, WatermarkFileWritesAJpeg)
{
    QImage black(300, 200, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString path = put("w.jpg", encode(black));
    WatermarkSettings s;
    s.syPosition = 255;
    s.FontColor = 0xFFFFFF;
    // At (500, 500) on 300x200 the origin is (150, 100), so the text falls in the region counted
    // below, while the corner at (20, 20) must stay dark after the JPEG round trip.
    s.syXPosition = 500;
    s.syYPosition = 500;
    ASSERT_TRUE(watermarkFile(path, QStringLiteral("HELLO"), s).ok);
    const QImage out(path);
    ASSERT_EQ(out.size(), QSize(300, 200));
    EXPECT_LT(qGray(out.pixel(20, 20)), 30);
    int bright = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 150; x < 260; ++x)
            bright += qGray(out.pixel(x, y)) > 128;
    EXPECT_GT(bright, 30);
    // A file that does not decode gives the exact failure message and keeps its bytes.
    const QString junk = put("junk.jpg", "not a picture");
    const OpResult r = watermarkFile(junk, QStringLiteral("x"), s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("打开图片文件失败,可能不是JPG格式。"));
    EXPECT_EQ(readFile(junk), QByteArray("not a picture"));
}

TEST_F(PictureOpsTest, ReencodingChangesTheDigestAndKeepsTheSize)
{
    const QString path = put("m.jpg", jpeg(320, 240));
    // Rereads the file on every call, so each digest reflects the bytes on disk at that moment.
    auto md5 = [&] { return QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5); };
    const QByteArray first = md5();
    ASSERT_TRUE(changeMd5(path, noSleep).ok);
    const QByteArray second = md5();
    EXPECT_NE(first, second);
    // A second re-encoding changes the digest again, relative to the first result and not only to
    // the original, and the picture size is still kept.
    ASSERT_TRUE(changeMd5(path, noSleep).ok);
    EXPECT_NE(second, md5());
    EXPECT_EQ(sizeOf(path), QSize(320, 240));
    const QString junk = put("junk.jpg", "xx");
    EXPECT_EQ(changeMd5(junk, noSleep).message, QStringLiteral("改变MD5时载入图片失败。"));
}

TEST_F(PictureOpsTest, MirrorSwapsLeftAndRight)
{
    QImage image(200, 100, QImage::Format_RGB32);
    // Left half red, right half blue: after mirroring, a point 20 pixels from the left must be
    // blue and one 20 pixels from the right red, with thresholds of 200 leaving room for JPEG
    // loss.
    image.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = put("h.jpg", encode(image));
    ASSERT_TRUE(HorizontalImg(path).ok);
    const QImage out(path);
    EXPECT_GT(qBlue(out.pixel(20, 50)), 200);
    EXPECT_GT(qRed(out.pixel(180, 50)), 200);
    // Only JPEG pictures are mirrored.
    const QString png = put("h.png", encode(image, "PNG"));
    // The PNG is refused with a load-failure message; only its fixed start is checked.
    const OpResult r = HorizontalImg(png);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("加载图片失败：")));
}

TEST_F(PictureOpsTest, HostilePicturesFailAloneAndAreLeftAsTheyWere)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // A JPEG declaring 30000 x 30000 pixels, a truncated one and an empty file: decodePicture
    // returns a null image and fills a reason for each.
    const Case cases[] = {
        {"bomb.jpg", declaringJpeg(30000, 30000)},
        {"cut.jpg", truncatedJpeg()},
        {"empty.jpg", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_TRUE(decodePicture(c.bytes, &why).isNull());
        EXPECT_FALSE(why.isEmpty());
        // Every operation on the same file must fail, and the final comparison shows that none of
        // them wrote to it.
        const QString path = put(c.name, c.bytes);
        EXPECT_FALSE(ChangeImgSize(path, 100, noSleep).ok);
        EXPECT_FALSE(changeMd5(path, noSleep).ok);
        EXPECT_FALSE(HorizontalImg(path).ok);
        EXPECT_FALSE(watermarkFile(path, QStringLiteral("x"), WatermarkSettings{}).ok);
        EXPECT_FALSE(shrinkJpegFile(path, 100));
        EXPECT_EQ(readFile(path), c.bytes);
    }
    QString why;
    // An ordinary 300x200 JPEG still decodes, so the limits do not reject normal pictures; on
    // failure the reason is printed.
    EXPECT_FALSE(decodePicture(jpeg(300, 200), &why).isNull()) << why.toStdString();
}

TEST(PictureType, FirstTwoBytes)
{
    // Unrecognised leading bytes and a one-byte input both give an empty string.
    const QPair<QByteArray, QString> cases[] = {
        {"BMxx", ".bmp"}, {"\xFF\xD8\xFF", ".jpg"}, {"GIF8", ".gif"}, {"\x0A\x05", ".pcx"},
        {"\x89PNG", ".png"}, {"8BPS", ".psd"}, {"\x59\xA6", ".ras"}, {"\x01\xDA", ".sgi"},
        {"II*\0", ".tiff"}, {"RIFF", ""}, {"x", ""},
    };
    for (const auto &[bytes, type] : cases)
        EXPECT_EQ(pictureType(bytes), type) << bytes.toHex().constData();
}

TEST_F(PictureOpsTest, WholeWritesReplaceAndLeaveNoTemporaryFile)
{
    // The sub directory does not exist yet, so the first write must create it.
    const QString path = m_dir.filePath(QStringLiteral("sub/p.jpg"));
    ASSERT_TRUE(writeWhole(path, "one"));
    ASSERT_TRUE(writeWhole(path, "two"));
    EXPECT_EQ(readFile(path), QByteArray("two"));
    // Exactly one entry, hidden files included, means the replacing write left no temporary file
    // behind.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QString why;
    // A path under an existing file cannot be written; the call returns false and fills the
    // reason.
    EXPECT_FALSE(writeWhole(m_dir.filePath(QStringLiteral("sub/p.jpg/inside")), "x", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(PictureOpsTest, StepsInOnePass)
{
    WatermarkSettings s;
    s.syPosition = 255;
    s.FontColor = 0xFFFFFF;
    // x 0 and y 1000 put the origin at (0, 0), the top left.
    s.syXPosition = 0;
    s.syYPosition = 1000;
    QImage black(1000, 500, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString path = put("all.jpg", encode(black));
    PictureSteps steps;
    steps.watermark = true;
    steps.text = QStringLiteral("WWWW");
    steps.settings = &s;
    steps.mirror = true;
    // The 1000x500 picture is limited to 500 wide: 500 - 500 * 500 / 1000 = 250 rows.
    steps.maxWidth = 500;
    const StepsResult r = applySteps(path, steps, noSleep);
    EXPECT_TRUE(r.watermarkError.isEmpty() && r.mirrorError.isEmpty()) << r.mirrorError.toStdString();
    const QImage out(path);
    ASSERT_EQ(out.size(), QSize(500, 250));
    // Watermarked at the top left, then mirrored: the text is at the top right.
    int left = 0, right = 0;
    // Bright pixels are counted in a 60x20 strip at each top corner. None may be on the left,
    // which holds only if the mirror ran after the watermark was drawn.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            left += qGray(out.pixel(x, y)) > 128;
            right += qGray(out.pixel(499 - x, y)) > 128;
        }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 10);

    // A GIF: the width limit cannot handle it and says so; the file stays.
    const QByteArray gifBytes = QByteArray("GIF89a") + QByteArray(40, '\0');
    const QString gif = put("a.gif", gifBytes);
    PictureSteps limitOnly;
    limitOnly.maxWidth = 600;
    // With only a width limit, the GIF reports failure with limitUnsupported set instead of being
    // changed.
    const StepsResult g = applySteps(gif, limitOnly, noSleep);
    EXPECT_FALSE(g.limit.ok);
    EXPECT_TRUE(g.limitUnsupported);
    EXPECT_EQ(readFile(gif), gifBytes);

    // Re-encoding alone changes the bytes and keeps the size; a narrow
    // picture with only a width limit is not touched.
    const QByteArray narrow = jpeg(300, 200);
    const QString n = put("n.jpg", narrow);
    // limitOnly is reused: at 300 wide the 600 limit leaves the picture as it was, byte for byte.
    EXPECT_TRUE(applySteps(n, limitOnly, noSleep).limit.ok);
    EXPECT_EQ(readFile(n), narrow);
    PictureSteps md5;
    md5.changeMd5 = true;
    // Re-encoding alone reports no md5Error, changes the bytes and keeps 300x200.
    EXPECT_TRUE(applySteps(n, md5, noSleep).md5Error.isEmpty());
    EXPECT_NE(readFile(n), narrow);
    EXPECT_EQ(sizeOf(n), QSize(300, 200));
}
