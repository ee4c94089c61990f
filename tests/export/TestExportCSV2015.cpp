// The export job end to end: rows from a real item database, pictures from
// the shop's folder, the package file compared byte for byte with a golden file.
#include "ExportFixture.h"
#include "support/SmallDisk.h"

#include "app/AppPath.h"
#include "export/ExportPaths.h"
#include "export/TExportCSV2015_thr.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Export;
using ExportTest::ProgramFolder;
using Entry = TExportCSV2015_thr::ListEntry;

namespace {

// Returns an empty array when the file cannot be opened, so a missing package shows up as a failed
// comparison rather than an error.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are read as QChar in the machine's own byte order, which matches UTF-16LE on a
// little-endian host. An odd trailing byte is dropped by the division.
QString decode(const QByteArray &utf16le)
{
    // Keeps a byte-order mark as a character, unlike fromUtf16.
    return QString(reinterpret_cast<const QChar *>(utf16le.constData()), utf16le.size() / 2);
}

// Picture names are new on every export: the n-th distinct one becomes "PICTURE-n" padded to 32.
QByteArray maskPictureNames(const QByteArray &bytes, QStringList *names = nullptr)
{
    // The whole package is decoded, byte-order mark included, so the mark passes through to the
    // output unchanged.
    QString text = decode(bytes);
    // Matches any run of 32 lowercase hex characters anywhere in the text, header lines included.
    // Uppercase hex is left alone.
    static const QRegularExpression re(QStringLiteral("[0-9a-f]{32}"));
    // Names are kept in order of first appearance, so a repeated name gets the number it was given
    // the first time.
    QStringList seen;
    QString out;
    // `last` is where the previous match ended, so the text between matches is copied over
    // unchanged.
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!seen.contains(m.captured()))
            seen << m.captured();
        out += text.mid(last, m.capturedStart() - last);
        // Index 0 gives "PICTURE-1": nine characters, padded with 23 dashes to 32. The masked text
        // therefore has the same length as the text it replaces.
        out += QStringLiteral("PICTURE-%1").arg(seen.indexOf(m.captured()) + 1).leftJustified(32, u'-');
        last = m.capturedEnd();
    }
    out += text.mid(last);
    // Callers pass `names` to find the picture files, which are named after the real names in the
    // package.
    if (names)
        *names = seen;
    // Re-encoded in the same host byte order that decode reads.
    return QByteArray(reinterpret_cast<const char *>(out.utf16()), out.size() * 2);
}

// Signals from one run, in the order they were emitted.
struct ExportRun {
    QStringList log;
    QList<qint64> progress;
};

// The lambdas capture the local `r` by reference. Only what the job emits before runHere returns
// is collected.
ExportRun runExport(TExportCSV2015_thr &job)
{
    ExportRun r;
    QObject::connect(&job, &App::Job::logLine, [&r](const QString &l) { r.log << l; });
    // Only the done count is kept; the total is dropped.
    QObject::connect(&job, &App::Job::progress, [&r](qint64 done, qint64) { r.progress << done; });
    job.runHere();
    return r;
}

// Each test gets a fresh program folder and a fresh shop through SetUp.
class ExportJob : public ::testing::Test
{
protected:
    void SetUp() override { shop = folder.addShop(); }

    // `count` checked items, each with a picture of `pictureBytes` and a
    // description of `descChars` characters.
    QList<Entry> addItemsWithPictures(int count, int pictureBytes, int descChars = 0)
    {
        QList<Entry> entries;
        // Item i gets picture "p<i>.jpg", filled with `pictureBytes` copies of 'p' and listed in
        // PicList with a trailing semicolon.
        for (int i = 0; i < count; ++i) {
            const QString picture = QStringLiteral("p%1.jpg").arg(i);
            folder.addPicture(shop, picture, QByteArray(pictureBytes, 'p'));
            QVariantMap row{{"title", QStringLiteral("t%1").arg(i)}, {"PicList", picture + u';'}};
            if (descChars > 0)
                row.insert("description", QString(descChars, u'描'));
            // The second member marks the entry as checked.
            entries.append({folder.addItem(shop, row), true});
        }
        return entries;
    }

    // The job writes TB1.csv and its picture folder TB1 on `disk`.
    void aimAt(TExportCSV2015_thr &job, const ::Test::SmallDisk &disk, const QList<Entry> &entries)
    {
        // aimAt does not call checkSavePath, which would create the picture folder. The folder is
        // therefore made here.
        QDir().mkpath(disk.file(QStringLiteral("TB1")));
        job.setSavePath(disk.file(QStringLiteral("TB1.csv")));
        job.setIMGPath(disk.file(QStringLiteral("TB1")));
        job.setShop(shop);
        job.setEntries(entries);
    }

    // The small package of the golden file.
    QList<Entry> addGoldenItems()
    {
        // Four pictures. Three of them are referenced by PicList or LocalPic and get new names.
        // skured.jpg is referenced through SellProperties_Pic and keeps its name.
        folder.addPicture(shop, QStringLiteral("101_0.jpg"), "first picture");
        folder.addPicture(shop, QStringLiteral("101_1.jpg"), "second picture");
        folder.addPicture(shop, QStringLiteral("skured.jpg"), "red");
        folder.addPicture(shop, QStringLiteral("main202.jpg"), "main of 202");
        // The values cover quotes, Hangul and CJK text, CR LF and tabs in the description, padded
        // strings, a fractional fee, and text in number-like columns.
        const qint64 a = folder.addItem(shop, {
            {"ItemID", "101"}, {"title", "He said \"hi\" 한"}, {"category", 50010850}, {"shopCategoryId", 0},
            {"stuffStatus", 5}, {"prov", "浙江"}, {"City", "杭州"}, {"auctionType", "b"}, {"price", 9.5},
            {"increment", 0}, {"quantity", 100}, {"Duration", 7}, {"shippingOption", 2},
            {"OrdinaryPostFee", 8}, {"EmsPostFee", 20}, {"FastPostFee", 12.345}, {"haveInvoice", true},
            {"haveGuarantee", false}, {"approveStatus", 1}, {"shopWindow", true}, {"startDate", ""},
            {"description", "<p>line1</p>\r\n<p>line2</p>\tend\nlast"}, {"properties", "20000:29534;"},
            {"SellProperties", "1627207:28341;1627207:28320;20509:28314;20509:28315;"},
            {"SellProperties_Name", "1627207:28341:红色;1627207:28320:黑色;20509:28314:S;20509:28315:M;"},
            {"SellProperties_Pic", "skured:2:0:1627207:28341|;"}, {"PicList", "101_0.jpg;101_1.jpg;"},
            {"shangjiabianma", ""}, {"is_xinpin", "abc"}, {"is_lighting_consigment", ""}, {"postage_id", "T1"},
            {"SizeInfo", "  size  "}, {"WirelessDesc", " <img>w.jpg</img> "}, {"SellingDesc", "卖点"},
            {"input_custom_cpv", "148242406:-1:自\"定义;"}, {"User_Input_ID", "20000"},
            {"User_Input_Value", "品牌A"}, {"food_Properties", ""}, {"barcode", " 690 "}});
        // LocalPic points into this shop's data folder with backslashes.
        const qint64 b = folder.addItem(shop, {
            {"ItemID", "202"}, {"title", "True"}, {"price", 99}, {"quantity", 3}, {"haveInvoice", false},
            {"shopWindow", false}, {"SellProperties", "1627207:28341;20549:28383;"},
            {"SellProperties_Price_Qty", "99.000000:100::1627207:28341;20549:28383;;"},
            {"LocalPic", QStringLiteral("data\\%1\\main202.jpg").arg(shop.ShopID)}, {"shangjiabianma", "MC-2"},
            {"is_xinpin", "12"}, {"navigation_type", "x"}, {"global_stock_type", ""}});
        const qint64 unchecked = folder.addItem(shop, {{"ItemID", "303"}, {"title", "not exported"}});
        // Four entries in list order: a checked row, an unchecked row, a checked id with no row,
        // and another checked row. Only a and b can be counted.
        return {{a, true}, {unchecked, false}, {987654, true}, {b, true}};
    }

    // Goes through checkSavePath as the program does. The second argument is true for an imported
    // package shop, which lets an existing file be overwritten.
    void configure(TExportCSV2015_thr &job, const QString &savePath, const QList<Entry> &entries)
    {
        const PathCheck check = checkSavePath(savePath, shop.ShopType2 == App::PlatformCsv);
        ASSERT_TRUE(check.ok) << check.message.toStdString();
        PackageOptions o;
        // Turns on the wireless description column (field 53).
        o.wapDesc = true;
        // Uses the checked path and the picture folder that the check derived and created.
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(shop);
        job.setEntries(entries);
        job.setOptions(o);
    }

    ProgramFolder folder;
    App::TShop shop;
};

} // namespace

TEST_F(ExportJob, SmallPackageMatchesTheGoldenFile)
{
    const QList<Entry> entries = addGoldenItems();
    // The picture folder is derived from this name: out/TB20260101120000.
    const QString savePath = folder.path(QStringLiteral("out/TB20260101120000.csv"));
    TExportCSV2015_thr job;
    configure(job, savePath, entries);
    const ExportRun run = runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Exported);
    EXPECT_EQ(job.OKCount(), 2); // unchecked and vanished rows are not counted
    // The summary holds the count, the save path, the total entry count (4 here, because the
    // unchecked and vanished entries count), and the picture folder with native separators.
    EXPECT_EQ(job.summaryText(), QStringLiteral("成功导出2个宝贝保存在 ") + savePath
                                     + QStringLiteral("\n共 %1 个宝贝，导出了其中 2 个(只导出勾选的宝贝)").arg(entries.size())
                                     + QStringLiteral("\n图片文件夹：") + QDir::toNativeSeparators(job.pictureFolder()));
    EXPECT_TRUE(job.pictureFolder().startsWith(folder.path(QStringLiteral("out/TB20260101120000"))));
    // One progress value per list entry, whether or not the entry was exported: four entries give
    // 0, 1, 2, 3.
    EXPECT_EQ(run.progress, (QList<qint64>{0, 1, 2, 3}));
    // Exactly these three lines: a successful run logs nothing per row.
    EXPECT_EQ(run.log, (QStringList{QStringLiteral("正在准备导出..."), QStringLiteral("正在加载字段列表..."),
                                    QStringLiteral("正在加载宝贝列表数据,请稍候......")}));

    const QByteArray bytes = readAll(savePath);
    // FF FE is the UTF-16LE byte-order mark.
    ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
    QStringList names;
    const QByteArray masked = maskPictureNames(bytes, &names);
    const QByteArray golden = readAll(QStringLiteral(KARVELO_TEST_DATA "/export/small_package.csv"));
    // With the variable set, the golden file is rewritten from this run. The comparison below
    // still runs.
    if (qEnvironmentVariableIsSet("KARVELO_WRITE_GOLDEN")) {
        QFile f(QStringLiteral(KARVELO_TEST_DATA "/export/small_package.csv"));
        f.open(QIODevice::WriteOnly);
        f.write(masked);
    }
    // A missing golden file reads as empty and stops here instead of producing a long mismatch.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(masked, golden) << decode(masked).toStdString();

    // The picture folder: one file per new name, with the stored picture's bytes.
    const QString pics = folder.path(QStringLiteral("out/TB20260101120000/"));
    // The three renamed pictures, in order of first appearance in the package: 101_0, 101_1, then
    // main202.
    ASSERT_EQ(names.size(), 3);
    // Copied pictures get the .tbi extension and keep the stored bytes.
    EXPECT_EQ(readAll(pics + names[0] + QStringLiteral(".tbi")), QByteArray("first picture"));
    EXPECT_EQ(readAll(pics + names[1] + QStringLiteral(".tbi")), QByteArray("second picture"));
    EXPECT_EQ(readAll(pics + QStringLiteral("skured.tbi")), QByteArray("red"));
    EXPECT_EQ(readAll(pics + names[2] + QStringLiteral(".tbi")), QByteArray("main of 202"));
    // Four files: the three renamed pictures plus skured.tbi, and nothing else.
    EXPECT_EQ(QDir(pics).entryList(QDir::Files).size(), 4);
    // Only the package is in out, with no temporary file left beside it.
    EXPECT_EQ(QDir(folder.path(QStringLiteral("out"))).entryList(QDir::Files), QStringList{"TB20260101120000.csv"});
}

// `field` is the column position in a record line split on tabs. For example, 5.7 in category
// gives "6", "12abc" in quantity gives "0", 1234567.125 in price gives "1234567.13", " 12 " gives
// "12", and a title is always quoted, even when null.
TEST_F(ExportJob, StoredValuesOfEveryKindGiveTheirColumnsRule)
{
    // What SQLite hands back is typed by what was stored, not by the column:
    // text in a number column, a fraction in a whole-number one.
    const struct {
        const char *column;
        QVariant stored;
        int field;
        const char *expected;
    } cases[] = {
        {"category", 5.7, 1, "6"},
        {"category", QStringLiteral("abc"), 1, "0"},
        {"quantity", QStringLiteral("12abc"), 9, "0"},
        {"stuffStatus", QVariant(), 3, "0"},
        {"price", QStringLiteral("abc"), 7, "0.00"},
        {"price", 1234567.125, 7, "1234567.13"},
        {"price", -0.004, 7, "-0.00"},
        {"haveInvoice", QStringLiteral("True"), 15, "1"},
        {"haveInvoice", QStringLiteral("yes"), 15, "0"},
        {"shopWindow", 0.5, 18, "1"},
        {"options", QStringLiteral("2.9"), 23, "3"},
        {"navigation_type", 3, 38, "3"},
        {"is_xinpin", QStringLiteral(" 12 "), 42, "12"},
        {"is_lighting_consigment", QStringLiteral("1e3"), 41, "252"},
        {"postage_id", 0.1, 22, "0.1"},
        {"title", 12, 0, "\"12\""},
        {"title", QVariant(), 0, "\"\""},
    };
    // One item per case, each with only that column set.
    QList<Entry> entries;
    for (const auto &c : cases)
        entries.append({folder.addItem(shop, {{QString::fromLatin1(c.column), c.stored}}), true});
    const QString savePath = folder.path(QStringLiteral("out/TB1.csv"));
    TExportCSV2015_thr job;
    configure(job, savePath, entries);
    runExport(job);
    ASSERT_EQ(job.OKCount(), int(std::size(cases)));

    // mid(2) drops the byte-order mark.
    const QStringList lines = decode(readAll(savePath).mid(2)).split(QStringLiteral("\r\n"));
    // Three header lines, one line per case, and one empty piece after the final CR LF: 17 cases
    // give 21.
    ASSERT_EQ(lines.size(), 3 + std::size(cases) + 1);
    for (qsizetype n = 0; n < qsizetype(std::size(cases)); ++n) {
        const auto &c = cases[n];
        // value() gives an empty string for a missing field, so a short record fails with a
        // readable mismatch.
        EXPECT_EQ(lines[3 + n].split(u'\t').value(c.field), QString::fromUtf8(c.expected))
            << c.column << " = " << c.stored.toString().toStdString();
    }
}

TEST_F(ExportJob, EveryExportGivesThePicturesNewNamesAndKeepsTheOldOnes)
{
    const QList<Entry> entries = addGoldenItems();
    QStringList names[2];
    // Both runs export the same rows, to TB0.csv and TB1.csv.
    for (int i = 0; i < 2; ++i) {
        const QString savePath = folder.path(QStringLiteral("out/TB%1.csv").arg(i));
        TExportCSV2015_thr job;
        configure(job, savePath, entries);
        runExport(job);
        maskPictureNames(readAll(savePath), &names[i]);
        ASSERT_EQ(names[i].size(), 3);
    }
    // No name from the first run is reused, and the first run's pictures stay in TB0 after the
    // second export.
    for (const QString &n : names[0]) {
        EXPECT_FALSE(names[1].contains(n));
        EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("out/TB0/")) + n + QStringLiteral(".tbi")));
    }
}

TEST_F(ExportJob, ImportedShopIsWrittenBackOverItsOwnPackageWithoutCopying)
{
    // The package and its picture folder exist before the shop is made from them.
    const QString packagePath = folder.path(QStringLiteral("import/shop.csv"));
    QDir().mkpath(folder.path(QStringLiteral("import/shop")));
    QFile old(packagePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old package");
    old.close();
    // Type 21 with the package path gives an imported-package shop, as the assertion below
    // confirms.
    shop = folder.addShop(21, packagePath);
    ASSERT_EQ(shop.ShopType2, App::PlatformCsv);
    // The values are already in package form. PicList, for example, holds "name:1:0:|;" entries
    // rather than file names.
    const QVariantMap stored{{"title", "导入宝贝"},
                             {"properties", "20000:29534;1627207:28341;"},
                             {"SellProperties", "1627207:28341;"},
                             {"SellProperties_Price_Qty", "5.00:3:MC:1627207:28341;"},
                             {"SellProperties_Name", "1627207:28341:红色;"},
                             {"PicList", "abc0123:1:0:|;def4567:1:1:|;skuabc:2:0:1627207:28341|;"},
                             {"WirelessDesc", "<wapDesc><img>x</img></wapDesc>"},
                             {"price", 5}};
    const qint64 id = folder.addItem(shop, stored);

    TExportCSV2015_thr job;
    // The existing file is accepted only because the shop is an imported package.
    configure(job, packagePath, {{id, true}});
    runExport(job);
    ASSERT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Exported);

    const QStringList lines = decode(readAll(packagePath).mid(2)).split(QStringLiteral("\r\n"));
    // Three header lines, one record and the empty piece after the final CR LF.
    ASSERT_EQ(lines.size(), 5);
    const QStringList f = lines[3].split(u'\t');
    ASSERT_EQ(f.size(), 63);
    EXPECT_EQ(f[0], QStringLiteral("\"导入宝贝\""));
    // Field 21 is written unquoted, while the text fields below are quoted.
    EXPECT_EQ(f[21], stored["properties"].toString());
    EXPECT_EQ(f[28], u'"' + stored["PicList"].toString() + u'"');
    EXPECT_EQ(f[30], u'"' + stored["SellProperties_Price_Qty"].toString() + u'"');
    EXPECT_EQ(f[34], QStringLiteral("\"1627207:28341:红色;\""));
    // The stored wireless description is written as it is, wapDesc wrapper included.
    EXPECT_EQ(f[53], u'"' + stored["WirelessDesc"].toString() + u'"');
    // Nothing is copied into the package's own picture folder.
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("import/shop"))).isEmpty());
}

TEST_F(ExportJob, PicturesOutsideTheDataFolderAreNeverCopied)
{
    // Sits in the program folder, outside the shop's data folder, and is reached through ".." in
    // PicList.
    QFile secret(folder.path(QStringLiteral("secret.jpg")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    folder.addPicture(shop, QStringLiteral("ok.jpg"), "ok");
    const qint64 id = folder.addItem(shop, {{"title", "t"}, {"PicList", "..\\..\\secret.jpg;ok.jpg;"}});

    TExportCSV2015_thr job;
    configure(job, folder.path(QStringLiteral("out/TB1.csv")), {{id, true}});
    const ExportRun run = runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Exported);
    // The log names the skipped entry as it was stored.
    EXPECT_TRUE(run.log.contains(QStringLiteral("图片路径超出数据目录，已跳过: ..\\..\\secret.jpg")));
    const QDir pics(folder.path(QStringLiteral("out/TB1")));
    // Only ok.jpg was copied, under a new name.
    ASSERT_EQ(pics.entryList(QDir::Files).size(), 1);
    EXPECT_EQ(readAll(pics.filePath(pics.entryList(QDir::Files)[0])), QByteArray("ok"));
}

TEST_F(ExportJob, CancelLeavesNoPackageAndSaysSo)
{
    const QList<Entry> entries = addGoldenItems();
    const QString savePath = folder.path(QStringLiteral("out/TB1.csv"));
    TExportCSV2015_thr job;
    configure(job, savePath, entries);
    // The user presses "取消" while the second list entry is on its way.
    QObject::connect(&job, &App::Job::progress, [&job](qint64 done, qint64) {
        if (done == 1)
            job.stop();
    });
    runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Cancelled);
    EXPECT_FALSE(job.summaryText().contains(QStringLiteral("成功导出")));
    // Hidden files are listed too, so a leftover temporary would fail this check.
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The picture folder that checkSavePath created is gone as well.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("out/TB1"))));
}

TEST_F(ExportJob, NothingCheckedWritesNoFile)
{
    const qint64 id = folder.addItem(shop, {{"title", "t"}});
    const QString savePath = folder.path(QStringLiteral("out/TB1.csv"));
    TExportCSV2015_thr job;
    // An unchecked row and a checked id that has no row, so nothing can be exported.
    configure(job, savePath, {{id, false}, {id + 100, true}});
    runExport(job);
    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::NothingExported);
    EXPECT_EQ(job.summaryText(), QStringLiteral("导出宝贝0个，请重试！"));
    EXPECT_FALSE(QFile::exists(savePath));
}

TEST_F(ExportJob, AWriteFailureIsReportedNotCelebrated)
{
    const qint64 id = folder.addItem(shop, {{"title", "t"}});
    const QString savePath = folder.path(QStringLiteral("out/TB1.csv"));
    TExportCSV2015_thr job;
    configure(job, savePath, {{id, true}});
    // The target folder turns unusable between the check and the write, as on
    // a pulled-out or failing disk.
    ASSERT_TRUE(QDir(folder.path(QStringLiteral("out"))).removeRecursively());
    // An empty file named out now stands where the folder was, so nothing can be created under it.
    QFile(folder.path(QStringLiteral("out"))).open(QIODevice::WriteOnly);
    const ExportRun run = runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Failed);
    EXPECT_TRUE(job.summaryText().startsWith(QStringLiteral("导出异常：写入数据包失败: ") + savePath))
        << job.summaryText().toStdString();
    ASSERT_FALSE(run.log.isEmpty());
    // The failure is also the last log line.
    EXPECT_EQ(run.log.last(), job.summaryText());
    EXPECT_FALSE(QFile::exists(savePath));
}

TEST_F(ExportJob, OnAFullDiskNothingAppearsAndTheOldPackageStays)
{
    ::Test::SmallDisk disk(64);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // A 16 KB picture and 8000 CJK characters, about 16 KB of description in UTF-16.
    folder.addPicture(shop, QStringLiteral("big.jpg"), QByteArray(16 * 1024, 'p'));
    const qint64 id = folder.addItem(shop, {{"title", "t"}, {"description", QString(8000, u'描')},
                                            {"PicList", "big.jpg;"}});
    const QString savePath = disk.file(QStringLiteral("TB1.csv"));
    // An earlier package with known bytes; it must survive the failed export.
    QFile old(savePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old package");
    old.close();
    QDir().mkpath(disk.file(QStringLiteral("TB1")));
    // Fills the remaining space; the filler file shows up in the listing below.
    disk.fill();

    TExportCSV2015_thr job;
    // Set directly because checkSavePath would refuse the existing file for this shop.
    job.setSavePath(savePath);
    job.setIMGPath(disk.file(QStringLiteral("TB1")));
    job.setShop(shop);
    job.setEntries({{id, true}});
    runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Failed);
    EXPECT_FALSE(job.summaryText().contains(QStringLiteral("成功"))) << job.summaryText().toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old package"));
    // Only the old package and the filler remain: no temporary file and no partly written package.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"TB1.csv", "filler"}));
    EXPECT_TRUE(QDir(disk.file(QStringLiteral("TB1"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExportJob, ANewPackageOnADiskThatFillsUpLeavesNoEmptyFileAndSaysItWasNotWritten)
{
    ::Test::SmallDisk disk(64);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // Eleven items whose pictures fill the disk while they are copied.
    const QList<Entry> entries = addItemsWithPictures(11, 12 * 1024);
    const QString savePath = disk.file(QStringLiteral("TB1.csv"));
    TExportCSV2015_thr job;
    aimAt(job, disk, entries);
    const ExportRun run = runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Failed);
    EXPECT_FALSE(QFile::exists(savePath));
    // The listing includes hidden files, so any temporary file would appear here.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());   // no temporary left either
    EXPECT_TRUE(job.summaryText().contains(QStringLiteral("数据包没有保存"))) << job.summaryText().toStdString();
    EXPECT_FALSE(job.summaryText().contains(QStringLiteral("导出完成"))) << job.summaryText().toStdString();
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_EQ(run.log.last(), job.summaryText());
}

TEST_F(ExportJob, AWriteThatFailsHalfWayStopsTheExportAndLeavesNothingBehind)
{
    ::Test::SmallDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // Forty items of 100 KB of text each: several megabytes of package on a
    // disk of 256 KB, with a picture for every item.
    const QList<Entry> entries = addItemsWithPictures(40, 1024, 50 * 1024);
    TExportCSV2015_thr job;
    aimAt(job, disk, entries);
    // 0 selects Unicode, the encoding the automatic-mode test below checks for.
    job.setExportEncode(0);
    const ExportRun run = runExport(job);

    EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Failed);
    EXPECT_TRUE(job.summaryText().contains(QStringLiteral("数据包没有保存"))) << job.summaryText().toStdString();
    // It stopped at the failed write instead of reading the remaining rows.
    EXPECT_LT(run.progress.size(), entries.size());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(disk.file(QStringLiteral("TB1"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ExportJob, AutomaticModeExportsTheWholeShopSilentlyInUnicode)
{
    folder.addItem(shop, {{"title", "한글 one"}});
    folder.addItem(shop, {{"title", "two"}});
    const App::TShop other = folder.addShop();
    folder.addItem(other, {{"title", "other shop"}});
    const QString savePath = folder.path(QStringLiteral("auto/TB1.csv"));

    TExportCSV2015_thr job;
    // Type 1 takes only a shop ID and a save path. No entries, picture path or options are set.
    job.setExportType(1);
    job.setExportEncode(0);
    job.setShopID(shop.ShopID);
    job.setSavePath(savePath);
    const ExportRun run = runExport(job);

    // No log lines at all in this mode.
    EXPECT_TRUE(run.log.isEmpty());
    EXPECT_EQ(job.OKCount(), 2);
    const QStringList lines = decode(readAll(savePath).mid(2)).split(QStringLiteral("\r\n"));
    // Three header lines, two rows of this shop and the trailing empty piece. The other shop's row
    // is not exported.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("\"한글 one\"\t")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("\"two\"\t")));
    // Everything on: the wireless column is there (empty stored value gives an empty field).
    EXPECT_EQ(lines[3].split(u'\t')[53], QStringLiteral("\"\""));
}

TEST(ExportPaths, CheckRefusesAnExistingFileUnlessItIsTheImportedPackage)
{
    ProgramFolder folder;
    const QString existing = folder.path(QStringLiteral("a/TB1.csv"));
    QDir().mkpath(folder.path(QStringLiteral("a")));
    QFile(existing).open(QIODevice::WriteOnly);

    // The surrounding spaces are trimmed: the message names the bare path.
    const PathCheck refused = checkSavePath(QStringLiteral("  ") + existing + QStringLiteral(" "), false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, existing + QStringLiteral(" 文件已经存在，请重新选择。"));
    // The same file is accepted when the second argument is true.
    EXPECT_TRUE(checkSavePath(existing, true).ok);

    const PathCheck fresh = checkSavePath(folder.path(QStringLiteral("b/c/TB2.csv")), false);
    ASSERT_TRUE(fresh.ok);
    // The picture folder is the save path without ".csv", with a trailing slash. It is created
    // along with the missing parent folders.
    EXPECT_EQ(fresh.pictureDir, folder.path(QStringLiteral("b/c/TB2/")));
    EXPECT_TRUE(QFileInfo(fresh.pictureDir).isDir());

    // A plain file named blocker makes creating a folder under it fail.
    QFile(folder.path(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
    const PathCheck blocked = checkSavePath(folder.path(QStringLiteral("blocker/TB3.csv")), false);
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.message.endsWith(QStringLiteral(" 创建CSV目录失败，请保存至其它可写的磁盘下。")));
}
