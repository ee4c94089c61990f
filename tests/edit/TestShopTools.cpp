// Comparing two downloads of a shop, merging shops and deleting them, on a
// real database file with picture files on disk.
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "app/ShopStore.h"
#include "edit/ShopCompare.h"
#include "edit/ShopMerge.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {

// Builds a row from id, address and title. The address defaults to u<id> and the title is always
// t<id>, so report lines read as address=title.
CompareRow r(const char *id, const char *url = nullptr)
{
    const QString i = QString::fromUtf8(id);
    return {i, url ? QString::fromUtf8(url) : QStringLiteral("u") + i, QStringLiteral("t") + i};
}

} // namespace

TEST(ShopCompare, NewAndGoneItems)
{
    const struct {
        const char *name;
        QList<CompareRow> first, second;
        QStringList newLines, offLines;
    } cases[] = {
        {"plain", {r("1"), r("2"), r("3")}, {r("2"), r("3"), r("4")}, {"u4=t4"}, {"u1=t1"}},
        {"letter case", {r("AbC")}, {r("abc")}, {}, {}},
        // Twice later, once earlier: the second row is reported once as new.
        {"duplicate", {r("7")}, {r("7", "first7"), r("7", "second7")}, {"second7=t7"}, {}},
        // A new id that begins another one's id is reported with its own
        // row's address, not with that of the longer id's row.
        {"prefix", {r("123")}, {r("123"), r("12")}, {"u12=t12"}, {}},
        {"prefix, longer first", {r("5")}, {r("1234"), r("123")}, {"u1234=t1234", "u123=t123"}, {"u5=t5"}},
    };
    // Ids compare without regard to letter case. New lines come from the second download and off
    // lines from the first, and firstRows counts the first download's rows as given, duplicates
    // included.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CompareResult res = compareDownloads(c.first, c.second, false);
        EXPECT_EQ(res.newLines, c.newLines);
        EXPECT_EQ(res.offLines, c.offLines);
        EXPECT_EQ(res.firstRows, c.first.size());
    }
    // With the flag true, only addresses are listed. The summary then reports 1 row checked, 1 new
    // and 1 off.
    const CompareResult urls = compareDownloads({r("1")}, {r("2")}, true);
    EXPECT_EQ(urls.newLines, QStringList{"u2"});
    EXPECT_EQ(urls.offLines, QStringList{"u1"});
    EXPECT_EQ(compareSummary(urls), QStringLiteral("执行完毕，共检测1条数据，新增1条，下架1条."));
}

TEST(ShopCompare, RefusalsAndLaterShops)
{
    App::TShop a, b, c;
    a.ItemCount = 3;
    b.ItemCount = 0;
    a.DownloadTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    b.DownloadTime = QDateTime(QDate(2024, 2, 1), QTime(8, 0));
    c.DownloadTime = a.DownloadTime;
    // A missing second shop is refused first. Then a shop with an ItemCount of 0 is refused, and
    // setting it to 1 clears the refusal.
    EXPECT_EQ(compareProblem(&a, nullptr), QStringLiteral("请先选择要进行比较的店铺."));
    EXPECT_EQ(compareProblem(&a, &b), QStringLiteral("所选的店铺有宝贝数量为0的，不能进行对比."));
    b.ItemCount = 1;
    EXPECT_FALSE(compareProblem(&a, &b));
    // Only shops downloaded strictly later; the latest has none after it.
    EXPECT_EQ(laterShops({a, b, c}, a), QList<int>{1});
    EXPECT_TRUE(laterShops({a, b, c}, b).isEmpty());
}

class ShopMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four shops with two items each. Every picture file holds the shop id followed by its
        // number, and it is written with slashes on disk but stored with backslashes in LocalPic.
        for (const char *s : {"S1", "S2", "S3", "S4"}) {
            const QString id = QString::fromLatin1(s);
            ShopData::addShop(id, QStringLiteral("店") + id);
            for (int n = 0; n < 2; ++n) {
                const QString pic = QStringLiteral("data/%1/%1_%2.jpg").arg(id).arg(n);
                m_folder.write(pic, id.toLatin1() + QByteArray::number(n));
                ShopData::addItem(id, id + QString::number(n), 1,
                                  {{"ItemID", id + QString::number(n)},
                                   {"LocalPic", QString(pic).replace(u'/', u'\\')},
                                   {"PicList", QStringLiteral("%1_%2.jpg;").arg(id).arg(n)}});
            }
        }
    }
    // Lists each picture path whose file still holds the bytes SetUp wrote, so a moved, deleted or
    // overwritten file drops out.
    QStringList picturesOnDisk() const
    {
        QStringList files;
        for (const char *s : {"S1", "S2", "S3", "S4"})
            for (int n = 0; n < 2; ++n) {
                const QString pic = QStringLiteral("data/%1/%1_%2.jpg").arg(QString::fromLatin1(s)).arg(n);
                if (m_folder.read(pic) == QByteArray(s) + QByteArray::number(n))
                    files << pic;
            }
        return files;
    }

    ProgramFolder m_folder;
};

TEST_F(ShopMergeTest, ThreeShopsMergeIntoTheFirstCheckedAndEveryPictureStays)
{
    const QStringList before = picturesOnDisk();
    ASSERT_EQ(before.size(), 8);
    const QStringList checked{"S1", "S3", "S4"};   // S2 lies between them, unchecked
    EXPECT_EQ(mergeTarget(checked, MergeDirection::Up), QStringLiteral("S1"));
    EXPECT_EQ(mergeTarget(checked, MergeDirection::Down), QStringLiteral("S4"));
    // The return of 4 matches the two items each of S3 and S4 that move into S1.
    EXPECT_EQ(mergeShops(QStringLiteral("S1"), checked), 4);

    // S2 is untouched because it was not checked. The merged shops' own rows are gone while their
    // pictures stay where they were written.
    EXPECT_EQ(ShopData::shopRows("S1"), 1);
    EXPECT_EQ(ShopData::shopRows("S2"), 1);
    EXPECT_EQ(ShopData::shopRows("S3"), 0);
    EXPECT_EQ(ShopData::shopRows("S4"), 0);
    EXPECT_EQ(ShopData::itemRows("S1"), 6);
    EXPECT_EQ(ShopData::itemRows("S2"), 2);
    EXPECT_EQ(picturesOnDisk(), before);
    // The merged rows still name the files where they lie.
    App::Query q(App::db(), QStringLiteral("SELECT ItemID, LocalPic FROM ItemInfo WHERE ShopID='S1' ORDER BY id"));
    QStringList pics;
    while (q.next())
        pics << q.text(1);
    EXPECT_EQ(pics, (QStringList{"data\\S1\\S1_0.jpg", "data\\S1\\S1_1.jpg", "data\\S3\\S3_0.jpg",
                                 "data\\S3\\S3_1.jpg", "data\\S4\\S4_0.jpg", "data\\S4\\S4_1.jpg"}));
}

TEST_F(ShopMergeTest, MergeAndDeleteRefuseOrFailWhole)
{
    EXPECT_EQ(mergeProblem({"S1"}), QStringLiteral("勾选的店铺数量小于两个，无需合并!"));
    EXPECT_EQ(deleteProblem({}), QStringLiteral("您未勾选任何店铺!"));
    EXPECT_EQ(mergeQuestion(3), QStringLiteral("您确认要将所选的 3 个店铺合并到一起吗？"));

    // A failure in the middle of a merge undoes what ran before it.
    App::db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ShopInfo WHEN old.ShopID='S3' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger refuses deleting S3's shop row, so the merge and then the delete each throw
    // DbError. Afterwards every shop still has its row and both items, so each operation is all or
    // nothing.
    EXPECT_THROW(mergeShops(QStringLiteral("S1"), {"S1", "S2", "S3"}), App::DbError);
    EXPECT_THROW(deleteShops({"S2", "S3"}), App::DbError);
    for (const char *s : {"S1", "S2", "S3", "S4"}) {
        EXPECT_EQ(ShopData::shopRows(s), 1) << s;
        EXPECT_EQ(ShopData::itemRows(s), 2) << s;
    }

    QList<int> done;
    // The callback gets the index of each shop as it is deleted, in the order given. The return of
    // 4 matches the two items each of S2 and S4.
    EXPECT_EQ(deleteShops({"S2", "S4"}, [&](int i) { done << i; }), 4);
    EXPECT_EQ(done, (QList<int>{0, 1}));
    EXPECT_EQ(ShopData::shopRows("S2") + ShopData::itemRows("S2") + ShopData::shopRows("S4"), 0);
    EXPECT_EQ(ShopData::itemRows("S1"), 2);
    // Deleting the shops leaves all eight picture files on disk.
    EXPECT_EQ(picturesOnDisk().size(), 8);
}
