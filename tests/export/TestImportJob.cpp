// The package import end to end: a package written by the export job, read
// back into a new shop of a real item database, and written out again.
#include "ExportFixture.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "export/ExportPaths.h"
#include "export/ImportJob.h"
#include "export/TExportCSV2015_thr.h"
#include "export/TaobaoPackage.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace Export;
using ExportTest::ProgramFolder;

namespace {

// Field positions in a record line: cateProps, food properties and size table.
constexpr int kCateProps = 21, kFood = 43, kSizeTable = 44;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and overwrites an existing file. A failed ASSERT returns only
// from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray utf16le(const QString &text)
{
    // FF FE followed by the text in the host byte order, UTF-16LE on a little-endian host.
    return QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QStringList lines(const QByteArray &bytes)
{
    // Drops the byte-order mark. SkipEmptyParts removes the piece after the final CR LF, so the
    // count is header lines plus records.
    const QByteArray b = bytes.mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2)
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

struct Import {
    ImportJob::Outcome outcome;
    QString summary;
    QString shopId;
    int count;
};

// The hook runs after setFile and before runHere, so a test can connect to the job's signals.
Import import(const QString &path, const std::function<void(ImportJob &)> &hook = {})
{
    ImportJob job;
    job.setFile(path);
    if (hook)
        hook(job);
    job.runHere();
    return {job.outcome(), job.summaryText(), job.shopId(), job.importedCount()};
}

class ImportJobTest : public ::testing::Test
{
protected:
    // Exports the rows of `shop` (all checked) in Unicode; returns the package bytes.
    QByteArray exportShop(const App::TShop &s, const QString &path)
    {
        QList<TExportCSV2015_thr::ListEntry> entries;
        for (const qint64 id : App::ItemStore(App::db()).idsOfShop(s.ShopID))
            entries.append({id, true});
        // For an imported shop the check accepts the existing package at `path`.
        const PathCheck check = checkSavePath(path, s.ShopType2 == App::PlatformCsv);
        EXPECT_TRUE(check.ok) << check.message.toStdString();
        PackageOptions o;
        o.wapDesc = true;
        TExportCSV2015_thr job;
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(s);
        job.setEntries(entries);
        job.setExportEncode(0);
        job.setOptions(o);
        job.runHere();
        EXPECT_EQ(job.outcome(), TExportCSV2015_thr::Outcome::Exported) << job.summaryText().toStdString();
        return readAll(path);
    }

    App::TShop shopOf(const QString &shopId) { return *App::ShopStore(App::db()).find(shopId); }

    int shopCount() { return int(App::ShopStore(App::db()).list().size()); }

    ProgramFolder folder;
};

} // namespace

TEST_F(ImportJobTest, ExportImportExportKeepsRowsAndBytes)
{
    const App::TShop shop = folder.addShop();
    folder.addPicture(shop, QStringLiteral("1_0.jpg"), "pic0");
    folder.addPicture(shop, QStringLiteral("1_1.jpg"), "pic1");
    const QVariantMap original{
        {"ItemID", "1"}, {"title", "He said \"hi\" 5\"屏"}, {"category", 50010850}, {"price", 9.5},
        {"increment", 1.5}, {"quantity", 7}, {"OrdinaryPostFee", 6}, {"haveInvoice", true}, {"shopWindow", true},
        {"prov", "浙江"}, {"City", "杭州"}, {"description", "<p a=\"1\">one</p>\r\n<p>two</p>\tend"},
        {"properties", "20000:29534;"}, {"SellProperties", "1627207:28341;20509:28314;"},
        {"SellProperties_Name", "1627207:28341:红色;20509:28314:S;"}, {"PicList", "1_0.jpg;1_1.jpg;"},
        {"shangjiabianma", "MC \"7\""}, {"WirelessDesc", "<img>w.jpg</img>"}, {"SellingDesc", "卖点\"好\""},
        {"food_Properties", "product_date_end:2026"}, {"SizeInfo", "size table"}, {"local_cid", "12"},
        {"input_custom_cpv", "1:-1:自定义;"}, {"User_Input_ID", "20000"}, {"User_Input_Value", "品牌A"}};
    folder.addItem(shop, original);
    folder.addItem(shop, {{"ItemID", "2"}, {"title", "second"}, {"price", 12}, {"quantity", 1}});

    const QString path = folder.path(QStringLiteral("pkg/TB1.csv"));
    const QByteArray first = exportShop(shop, path);

    const Import imported = import(path);
    ASSERT_EQ(imported.outcome, ImportJob::Outcome::Imported) << imported.summary.toStdString();
    EXPECT_EQ(imported.count, 2);
    // A summary with zero failures requires every picture to be found in its folder.
    EXPECT_EQ(imported.summary, QStringLiteral("导入完成,共导入 2 个,失败 0 个")); // every picture is in its folder

    const App::TShop copy = shopOf(imported.shopId);
    EXPECT_EQ(copy.ShopType, 21);
    EXPECT_EQ(copy.ShopType2, App::PlatformCsv);
    // The new shop is named after the package file and points at its absolute path.
    EXPECT_EQ(copy.ShopName, QStringLiteral("TB1.csv"));
    EXPECT_EQ(QDir::fromNativeSeparators(copy.ShopURL), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(App::shopDataDir(copy.ShopID)).isDir());

    // The rows hold the values as they were, quotes not doubled once more.
    const QList<qint64> ids = App::ItemStore(App::db()).idsOfShop(copy.ShopID);
    ASSERT_EQ(ids.size(), 2);
    const QVariantMap row = App::ItemStore(App::db()).row(ids[0]);
    const QStringList firstFields = lines(first)[3].split(u'\t');
    EXPECT_EQ(row.value("title").toString(), original["title"].toString());
    // The stored description lacks the CR LF and the tab of the original.
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("<p a=\"1\">one</p><p>two</p>end"));
    EXPECT_EQ(row.value("shangjiabianma").toString(), original["shangjiabianma"].toString());
    EXPECT_EQ(row.value("SellingDesc").toString(), original["SellingDesc"].toString());
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(row.value("increment").toDouble(), 1.5);
    EXPECT_EQ(row.value("quantity").toInt(), 7);
    EXPECT_TRUE(App::storedBool(row.value("haveInvoice")));
    // The SellProperties pairs are added after the original properties: "20000:29534;" then
    // "1627207:28341;20509:28314;".
    EXPECT_EQ(row.value("properties").toString(), QStringLiteral("20000:29534;1627207:28341;20509:28314;"));
    // Field 28 of the first package with its surrounding quotes removed.
    EXPECT_EQ(row.value("PicList").toString(), firstFields[28].mid(1, firstFields[28].size() - 2));
    EXPECT_EQ(row.value("SellProperties_Price_Qty").toString(), QStringLiteral("9.50:100::1627207:28341;20509:28314;"));
    EXPECT_EQ(row.value("WirelessDesc").toString(), QStringLiteral("<wapDesc><img>w.jpg</img></wapDesc>"));
    EXPECT_EQ(row.value("local_cid").toString(), QStringLiteral("12"));
    // ItemID and ItemURL are not taken from the package.
    EXPECT_EQ(row.value("ItemID").toString(), QString());
    EXPECT_EQ(row.value("ItemURL").toString(), QString());
    EXPECT_TRUE(row.value("food_Properties").toString().isEmpty());

    // Written back over the package it came from: every field the same but
    // the unquoted cateProps and the columns that are not imported.
    const QByteArray second = exportShop(copy, path);
    const QStringList a = lines(first), b = lines(second);
    ASSERT_EQ(a.size(), b.size());
    for (int l = 0; l < a.size(); ++l) {
        const QStringList fa = a[l].split(u'\t'), fb = b[l].split(u'\t');
        ASSERT_EQ(fa.size(), fb.size()) << l;
        for (int f = 0; f < fa.size(); ++f) {
            // Header lines are compared in full. Record lines skip cateProps, food properties and
            // size table.
            if (l < 3 || (f != kCateProps && f != kFood && f != kSizeTable))
                EXPECT_EQ(fa[f], fb[f]) << "line " << l << " field " << f;
        }
        if (l >= 3)
            EXPECT_EQ(u'"' + fb[kCateProps] + u'"', fa[kCateProps]);
    }
    EXPECT_EQ(a[3].split(u'\t')[kFood], QStringLiteral("\"product_date_end:2026\""));
    EXPECT_EQ(b[3].split(u'\t')[kFood], QStringLiteral("\"\""));

    // And once more: nothing grows from one round to the next.
    const Import again = import(path);
    ASSERT_EQ(again.outcome, ImportJob::Outcome::Imported);
    EXPECT_EQ(exportShop(shopOf(again.shopId), path), second);
}

TEST_F(ImportJobTest, ALastRecordWithoutLineFeedIsImported)
{
    // The header's line feeds become CR LF. The last record ends without CR LF.
    const QString text = TaobaoPackage::headerText().replace(u'\n', QStringLiteral("\r\n"))
                         + QStringLiteral("\r\n\"one\"\t1\r\n\"two\"\t2\r\n\"three\"\t3");
    const QString path = folder.path(QStringLiteral("pkg/nolf.csv"));
    writeFile(path, utf16le(text));
    const Import r = import(path);
    ASSERT_EQ(r.outcome, ImportJob::Outcome::Imported) << r.summary.toStdString();
    EXPECT_EQ(r.count, 3);
    const QList<QVariantMap> rows = App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(r.shopId));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].value("title").toString(), QStringLiteral("three"));
    // The second field of each record fills category.
    EXPECT_EQ(rows[2].value("category").toInt(), 3);
    // A short record: the columns without a field stay as the table leaves them.
    EXPECT_TRUE(rows[2].value("quantity").isNull());
}

TEST_F(ImportJobTest, AnUnreadablePackageImportsNothingAndSaysWhy)
{
    const QString header = QStringLiteral("宝贝名称\t宝贝类目\r\n");
    // GBK bytes carry no UTF-16 byte-order mark.
    QStringEncoder gbk("GBK");
    const struct {
        const char *what;
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {"GBK text", QByteArray(gbk.encode(header + QStringLiteral("\"a\"\t1\r\n"))), "文件不是UTF-16编码的数据包。"},
        {"no header", utf16le(QStringLiteral("title\tcid\r\n\"a\"\t1\r\n")), "找不到含“宝贝名称”和“宝贝类目”的表头行。"},
        {"no item", utf16le(QStringLiteral("version 1.00\r\n") + header), "表头之后没有宝贝记录。"},
    };
    const int shops = shopCount();
    for (const auto &c : cases) {
        // Each case overwrites the same file.
        const QString path = folder.path(QStringLiteral("pkg/bad.csv"));
        writeFile(path, c.bytes);
        const Import r = import(path);
        EXPECT_EQ(r.outcome, ImportJob::Outcome::Refused) << c.what;
        EXPECT_EQ(r.summary, QStringLiteral("CSV数据包格式不正确或无宝贝内容，请重试。\n") + QString::fromUtf8(c.why))
            << c.what;
    }
    const Import missing = import(folder.path(QStringLiteral("pkg/none.csv")));
    EXPECT_EQ(missing.outcome, ImportJob::Outcome::Refused);
    EXPECT_TRUE(missing.summary.startsWith(QStringLiteral("无法读取文件："))) << missing.summary.toStdString();
    // A refused package leaves no shop and no data folder behind.
    EXPECT_EQ(shopCount(), shops);
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("data"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ImportJobTest, AFailingRowRollsTheWholeImportBackAndNamesItsLine)
{
    // Aborts any insert whose title is "boom".
    App::db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ItemInfo WHEN NEW.title = 'boom' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"));
    const QString text = QStringLiteral("version 1.00\r\n宝贝名称\t宝贝类目\t宝贝描述\r\n\"fine\"\t1\t\"a\r\nb\r\nc\"\r\n"
                                        "\"boom\"\t2\t\"\"\r\n\"after\"\t3\t\"\"\r\n");
    const QString path = folder.path(QStringLiteral("pkg/boom.csv"));
    writeFile(path, utf16le(text));
    const int shops = shopCount();
    const Import r = import(path);
    EXPECT_EQ(r.outcome, ImportJob::Outcome::Failed);
    EXPECT_TRUE(r.summary.contains(QStringLiteral("第 6 行"))) << r.summary.toStdString();
    EXPECT_TRUE(r.summary.contains(QStringLiteral("refused by trigger"))) << r.summary.toStdString();
    // The rollback leaves no shop, no item and no data folder.
    EXPECT_EQ(shopCount(), shops);
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toInt(), 0);
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("data"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ImportJobTest, AStoppedImportLeavesNothing)
{
    QString text = QStringLiteral("宝贝名称\t宝贝类目\r\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("\"t%1\"\t1\r\n").arg(i);
    const QString path = folder.path(QStringLiteral("pkg/many.csv"));
    writeFile(path, utf16le(text));
    const int shops = shopCount();
    // stop() is called from inside the progress signal once more than 100 records are done; 200
    // records are in the file.
    const Import r = import(path, [](ImportJob &job) {
        QObject::connect(&job, &App::Job::progress, [&job](qint64 done, qint64) {
            if (done > 100)
                job.stop();
        });
    });
    EXPECT_EQ(r.outcome, ImportJob::Outcome::Stopped);
    EXPECT_EQ(r.summary, QStringLiteral("导入已停止，没有导入任何宝贝。"));
    EXPECT_EQ(shopCount(), shops);
    // Rows read before the stop are not kept.
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo")).toInt(), 0);
}
