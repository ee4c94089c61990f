// The classic exporter and the Alibaba package: the classic golden file with
// its trimmed last line and the backup of the file it replaces, the Alibaba
// fields, pictures (also of an imported package, never from outside its
// folders) and a cancel that writes nothing.
#include "ExportFixture.h"

#include "app/ItemStore.h"
#include "export/ClassicPackage.h"
#include "export/ImportJob.h"
#include "export/ItemRow.h"
#include "export/TExportCSV2015_thr.h"
#include "export/TExportThr.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Export;
using ExportTest::ProgramFolder;

namespace {

// A missing or unreadable file reads as empty, so a comparison fails instead of the test stopping.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. If the file cannot be opened, the assertion ends only this
// helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads raw UTF-16 code units with no byte-order-mark handling. An odd last byte is dropped by the
// division.
QString decode(const QByteArray &utf16le)
{
    return QString(reinterpret_cast<const QChar *>(utf16le.constData()), utf16le.size() / 2);
}

// The inverse of decode: two bytes per code unit, with no byte-order mark.
QByteArray encode(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Skips the two-byte byte-order mark and drops empty lines, so a trailing CRLF adds no line.
QStringList lines(const QByteArray &bytes) { return decode(bytes.mid(2)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

// The n-th distinct new picture name becomes "PICTURE-n" padded to 32.
QString maskPictureNames(QString text)
{
    static const QRegularExpression re(QStringLiteral("[0-9a-f]{32}"));
    QStringList seen;
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!seen.contains(m.captured()))
            seen << m.captured();
        out += text.mid(last, m.capturedStart() - last);
        // Mark numbers follow the first appearance of each name, so names x, y, x become 1, 2, 1.
        // PICTURE-1 is nine characters and is padded with 23 dashes to the width of the hex name
        // it replaces.
        out += QStringLiteral("PICTURE-%1").arg(seen.indexOf(m.captured()) + 1).leftJustified(32, u'-');
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// Builds an ItemRow by setting each map entry as a field, in key order.
ItemRow row(const QVariantMap &values)
{
    ItemRow r;
    for (auto it = values.begin(); it != values.end(); ++it)
        r.set(it.key(), it.value());
    return r;
}

class ClassicExport : public ::testing::Test
{
protected:
    // Without explicit entries, every item of the fixture's shop is exported and all are checked.
    // Log lines are collected, the job runs synchronously through runHere, and its outcome is
    // returned.
    TExportThr::Outcome run(TExportThr &job, int csvType, const QString &file, QList<TExportThr::ListEntry> entries = {})
    {
        if (entries.isEmpty())
            for (const qint64 id : App::ItemStore(App::db()).idsOfShop(shop.ShopID))
                entries.append({id, true});
        job.setCSVType(csvType);
        job.setShop(shop);
        job.setEntries(entries);
        job.setFileName(file);
        QObject::connect(&job, &App::Job::logLine, [this](const QString &l) { log << l; });
        job.runHere();
        return job.outcome();
    }

    ProgramFolder folder;
    App::TShop shop = folder.addShop();
    QStringList log;
};

} // namespace

// Two items are exported over an existing package with a fixed clock. One of them has quotes, line
// breaks, tabs and padded values in many fields. The result is compared with the golden file after
// the picture names are masked.
TEST_F(ClassicExport, ClassicLayoutMatchesTheGoldenFileAndKeepsTheOldOne)
{
    folder.addPicture(shop, QStringLiteral("1_0.jpg"), "first");
    folder.addPicture(shop, QStringLiteral("skured.jpg"), "red");
    folder.addItem(shop, {{"ItemID", "1"}, {"title", "He said \"hi\""}, {"category", 50010850}, {"price", 9.5},
                          {"quantity", 3}, {"paymentOption", 2}, {"autoRepost", true}, {"story", "故事"},
                          {"description", "<p>a</p>\r\n\tb"}, {"properties", "20000:1;"},
                          {"SellProperties", "1627207:28341;20509:28314;"},
                          {"SellProperties_Name", "1627207:28341:红\"色;"}, {"SellProperties_Pic", "skured:2:0:1627207:28341|;"},
                          {"PicList", "1_0.jpg;"}, {"shangjiabianma", "MC\"1"}, {"food_Properties", "food"},
                          {"WirelessDesc", "<img>w</img>"}, {"SellingDesc", " 卖\"点 "}, {"postage_id", " 77 "},
                          {"newprepay", "1"}});
    folder.addItem(shop, {{"ItemID", "2"}, {"title", "二"}, {"price", 12}, {"bulkPrice", 10}, {"bulkSaleQuantity", 5}});
    const QString file = folder.path(QStringLiteral("out/TB_1.csv"));
    writeFile(file, "old package");

    TExportThr job;
    // A fixed time makes the timestamp suffix of the backup name predictable, as checked below.
    job.setNow(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    ASSERT_EQ(run(job, 0, file), TExportThr::Outcome::Exported) << job.summaryText().toStdString();
    EXPECT_EQ(job.summaryText(), QStringLiteral("成功导出了 2 个宝贝"));
    EXPECT_EQ(job.backupFile(), file + QStringLiteral("_20260102030405.bak"));
    EXPECT_EQ(readAll(job.backupFile()), QByteArray("old package"));
    EXPECT_TRUE(log.contains(TExportThr::exportingText(1)));

    const QByteArray bytes = readAll(file);
    // FF FE is the little-endian UTF-16 byte-order mark.
    ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
    const QStringList l = lines(bytes);
    // The header plus one line per item.
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], ClassicPackage::headerText());
    EXPECT_TRUE(l[1].endsWith(u'\t'));
    // The whole text is trimmed: the last line loses its closing tab and the
    // empty field before it, as the old seller tool wrote it.
    EXPECT_EQ(l[2].split(u'\t').size(), 62);
    EXPECT_EQ(l[1].split(u'\t').size(), 64);

    const QString masked = maskPictureNames(decode(bytes));
    const QString goldenPath = QStringLiteral(KARVELO_TEST_DATA "/export/classic_package.csv");
    // Setting KARVELO_WRITE_GOLDEN rewrites the golden file from this run before the comparison,
    // so the comparison then passes by construction.
    if (qEnvironmentVariableIsSet("KARVELO_WRITE_GOLDEN"))
        writeFile(goldenPath, encode(masked));
    const QByteArray golden = readAll(goldenPath);
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(masked, decode(golden)) << masked.toStdString();
    const QDir pics(folder.path(QStringLiteral("out/TB_1")));
    // Both item pictures are copied into a folder named after the package, and the SKU picture
    // keeps its bytes under a .tbi name.
    EXPECT_EQ(pics.entryList(QDir::Files).size(), 2);
    EXPECT_EQ(readAll(pics.filePath(QStringLiteral("skured.tbi"))), QByteArray("red"));
}

// Each case builds one item line and checks chosen fields by their 1-based position; unlisted
// fields are not checked. In the first case, price 12 gives 1:12.00 in field 17, 12.00 in field
// 18, and 1,,12.00 under key 4341 in field 10. Properties that already hold 8021 keep that entry
// first and get no second one. An Alibaba shop uses its price ranges, so 1:3.00`10:2.50 becomes
// 1,,3.00;10,,2.50, and its unit 件 is trimmed.
TEST_F(ClassicExport, AlibabaFields)
{
    const QString dir = folder.path(QStringLiteral("out/Ali1/"));
    const struct {
        const char *what;
        QVariantMap values;
        bool alibabaShop;
        QList<std::pair<int, QString>> fields; // 1-based position, expected
    } cases[] = {
        {"other shop priced 12",
         {{"title", "标题"}, {"price", 12}, {"quantity", 4}, {"category", 99}},
         false,
         {{1, "0"}, {2, "\"标题\""}, {3, "0"}, {5, "4741414"}, {7, "180"}, {16, "4"}, {17, "\"1:12.00\""}, {18, "12.00"},
          {22, "0"},
          {10, "\"{\"\"1150\"\":\"\"4\"\", \"\"1459\"\":\"\"个\"\", \"\"4341\"\":\"\"1,,12.00\"\", \"\"3939\"\":\"\"1\"\", "
               "\"\"8021\"\":\"\"12.00\"\"}\""}}},
        {"properties that hold 8021 already",
         {{"price", 12}, {"properties", "\"\"8021\"\":\"\"x\"\""}},
         false,
         {{10, "\"{\"\"8021\"\":\"\"x\"\",\"\"1150\"\":\"\"0\"\", \"\"1459\"\":\"\"个\"\", \"\"4341\"\":\"\"1,,12.00\"\", "
               "\"\"3939\"\":\"\"1\"\"}\""}}},
        {"Alibaba shop",
         {{"price", 3}, {"category", 1031910}, {"Ali_PriceRange", "1:3.00`10:2.50"}, {"Ali_Unit", " 件 "},
          {"SellProperties", "{\"\"price\"\":1}"}, {"User_Input_ID", "1;2"}, {"SellProperties_Pic", "a:b"}},
         true,
         {{3, "1031910"}, {11, "\"[1;2]\""}, {12, "\"[{\"\"price\"\":1}]\""}, {13, "\"{a:b}\""},
          {17, "\"1:3.00`10:2.50\""}, {22, "1"},
          {10, "\"{\"\"1150\"\":\"\"0\"\", \"\"1459\"\":\"\"件\"\", \"\"4341\"\":\"\"1,,3.00;10,,2.50\"\", "
               "\"\"3939\"\":\"\"1\"\", \"\"8021\"\":\"\"3.00\"\"}\""}}},
        {"description on one line", {{"description", "a\r\nb\tc \"q\""}}, false, {{8, "\"abc \"\"q\"\"\""}, {9, "\"\""}}},
    };
    // The last case shows the description flattened: CR, LF and tab are removed and quotes are
    // doubled, while field 9 is left as an empty quoted value.
    for (const auto &c : cases) {
        AlibabaPackage pkg({QStringLiteral("S1")}, c.alibabaShop, 5, dir);
        const QStringList f = pkg.itemLine(row(c.values)).text.split(u'\t');
        // Every line has exactly the package's column count, whatever the item holds.
        ASSERT_EQ(f.size(), AlibabaPackage::ColumnCount) << c.what;
        for (const auto &[pos, expected] : c.fields)
            EXPECT_EQ(f[pos - 1], expected) << c.what << " field " << pos;
    }
    EXPECT_TRUE(AlibabaPackage::headerText(QStringLiteral("me")).startsWith(
        QStringLiteral("appname:alizhuli;version:5.2.6.30894;loginid:me\nofferId\tsubject\t")));
}

// Six pictures sit in the item's own folder. The classic exporter takes three of them and the
// dialog exporter takes five, which are the first five of the list by content.
TEST_F(ClassicExport, AlibabaPicturesThreeClassicFiveFromTheDialogFromTheItemFolder)
{
    shop = folder.addShop(0, QString(), true); // pictures kept per item
    // Each picture's content is its digit, 0 to 5, so the copies can be told apart after renaming.
    for (int i = 0; i < 6; ++i)
        folder.addPicture(shop, QStringLiteral("p%1.jpg").arg(i), QByteArray::number(i), QStringLiteral("9"));
    folder.addItem(shop, {{"ItemID", "9"}, {"title", "six"}, {"PicList", "p0.jpg;p1.jpg;p2.jpg;p3.jpg;p4.jpg;p5.jpg;"}});

    TExportThr classic;
    classic.setLoginId(QStringLiteral("seller"));
    ASSERT_EQ(run(classic, 2, folder.path(QStringLiteral("out/Ali_1.csv"))), TExportThr::Outcome::Exported);
    const QStringList l = lines(readAll(folder.path(QStringLiteral("out/Ali_1.csv"))));
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], QStringLiteral("appname:alizhuli;version:5.2.6.30894;loginid:seller"));
    // Each picture reference ends in :|;, so counting that marker counts the pictures in the
    // fourth field.
    EXPECT_EQ(l[3].split(u'\t')[3].count(QStringLiteral(":|;")), 3);
    const QDir classicPics(folder.path(QStringLiteral("out/Ali_1")));
    ASSERT_EQ(classicPics.entryList({"*.ali"}, QDir::Files).size(), 3);

    TExportCSV2015_thr dialog;
    dialog.setCSVType(2);
    dialog.setShop(shop);
    dialog.setEntries({{App::ItemStore(App::db()).idsOfShop(shop.ShopID)[0], true}});
    dialog.setSavePath(folder.path(QStringLiteral("out/Ali2.csv")));
    dialog.setExportEncode(0);
    dialog.runHere();
    ASSERT_EQ(dialog.outcome(), TExportCSV2015_thr::Outcome::Exported) << dialog.summaryText().toStdString();
    const QStringList d = lines(readAll(folder.path(QStringLiteral("out/Ali2.csv"))));
    ASSERT_EQ(d.size(), 4);
    const QString pictures = d[3].split(u'\t')[3];
    EXPECT_EQ(pictures.count(QStringLiteral(":|;")), 5);
    const QDir pics(folder.path(QStringLiteral("out/Ali2")));
    QByteArrayList contents;
    for (const QString &f : pics.entryList({"*.ali"}, QDir::Files))
        contents << readAll(pics.filePath(f));
    // File names are generated, so the contents are sorted before the comparison.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (QByteArrayList{"0", "1", "2", "3", "4"}));
}

// Stopping after the second item must leave the old package untouched, with no backup, temporary
// file or picture folder beside it. A list with nothing checked must also stop before writing.
TEST_F(ClassicExport, ACancelWritesNothingAndSaysSo)
{
    folder.addPicture(shop, QStringLiteral("a.jpg"), "a");
    for (int i = 0; i < 3; ++i)
        folder.addItem(shop, {{"title", QStringLiteral("t%1").arg(i)}, {"PicList", "a.jpg;"}});
    const QString file = folder.path(QStringLiteral("out/TB_2.csv"));
    writeFile(file, "old package");
    TExportThr job;
    // The stop is requested from inside the progress signal, while the job is still running.
    QObject::connect(&job, &App::Job::progress, [&job](qint64 n, qint64) {
        if (n == 2)
            job.stop();
    });
    EXPECT_EQ(run(job, 0, file), TExportThr::Outcome::Cancelled);
    EXPECT_EQ(job.summaryText(), QStringLiteral("导出已取消，没有保存数据包。"));
    EXPECT_EQ(readAll(file), QByteArray("old package"));
    // Hidden entries are listed too, so a leftover temporary file would show.
    EXPECT_EQ(QDir(folder.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"TB_2.csv"});

    TExportThr none;
    EXPECT_EQ(run(none, 0, file, {{1, false}}), TExportThr::Outcome::NothingChecked);
    EXPECT_EQ(none.summaryText(), QStringLiteral("您未勾选您需要导出的宝贝"));
    EXPECT_EQ(readAll(file), QByteArray("old package"));
}

// After the import, the Alibaba export copies only ok.tbi, and every reference that leaves the
// data folders is logged and skipped. The classic export then writes back to the package itself.
TEST_F(ClassicExport, AnImportedPackageNeverLendsPicturesFromOutsideItsFolders)
{
    // A package whose picture references climb out of its folder.
    writeFile(folder.path(QStringLiteral("secret.tbi")), "secret");
    // Decoy files at the program folder root, outside the package's folders.
    writeFile(folder.path(QStringLiteral("secret.jpg")), "secret");
    // The one picture that lies inside the package's own picture folder.
    writeFile(folder.path(QStringLiteral("pkg/in/TB9/ok.tbi")), "ok");
    const QString text = QStringLiteral("宝贝名称\t宝贝类目\t新图片\t宝贝图片\r\n"
                                        "\"a\"\t1\t\"..\\..\\..\\secret:1:0:|;ok:1:1:|;../../../secret:1:2:|;\"\t\"\"\r\n"
                                        "\"b\"\t1\t\"\"\t\"..\\..\\secret.jpg\"\r\n");
    const QString package = folder.path(QStringLiteral("pkg/in/TB9.csv"));
    writeFile(package, QByteArray("\xff\xfe") + encode(text));
    ImportJob import;
    import.setFile(package);
    import.runHere();
    ASSERT_EQ(import.outcome(), ImportJob::Outcome::Imported) << import.summaryText().toStdString();
    EXPECT_EQ(import.missingPictures(), 2); // the two that point outside never count as there
    EXPECT_TRUE(import.summaryText().contains(QStringLiteral(" 中缺少 2 个图片"))) << import.summaryText().toStdString();
    // The import created its own shop, and the later runs export that shop.
    shop = *App::ShopStore(App::db()).find(import.shopId());

    TExportThr job;
    ASSERT_EQ(run(job, 2, folder.path(QStringLiteral("out/Ali_9.csv"))), TExportThr::Outcome::Exported);
    const QDir pics(folder.path(QStringLiteral("out/Ali_9")));
    const QStringList files = pics.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readAll(pics.filePath(files[0])), QByteArray("ok"));
    EXPECT_TRUE(log.contains(QStringLiteral("图片路径超出数据目录，已跳过: ..\\..\\..\\secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("图片路径超出数据目录，已跳过: ../../../secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("图片路径超出数据目录，已跳过: ..\\..\\secret.jpg")));

    // Its classic layout goes back over its own package and copies nothing.
    TExportThr back;
    // An empty file name sends the classic layout back to the imported package's own path.
    ASSERT_EQ(run(back, 0, QString()), TExportThr::Outcome::Exported);
    EXPECT_EQ(back.targetFile(), package);
    const QStringList l = lines(readAll(package));
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[1].split(u'\t')[35], QStringLiteral("\"..\\..\\..\\secret:0:0:|;ok:0:1:|;../../../secret:0:2:|;\""));
    // No picture folder is created under out.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("out/TB9"))));
}
