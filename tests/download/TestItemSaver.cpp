// The saver every marketplace shares: what the row lists as missing, which
// downloads start, and what follows every attempt.
#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ItemSaver.h"
#include "../app/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace Download;

namespace {

App::ItemRecord record(const QString &id)
{
    App::ItemRecord r;
    r.itemId = id;
    r.itemUrl = QStringLiteral("https://example.test/item/") + id;
    r.title = QStringLiteral("宝贝 ") + id;
    return r;
}

} // namespace

TEST(ItemSaver, RowListsOnlyThePicturesThatWillComeAndStartsEachAddressOnce)
{
    ProgramFolder folder;
    QList<PictureStart> started;
    ItemSaver::Hooks h;
    h.downloads = [](const PictureStart &p) { return p.kind == 1; }; // SKU pictures are not fetched
    h.start = [&started](const PictureStart &p) { started << p; };
    h.storedPath = [](const QString &path) { return QStringLiteral("rel/") + path; };
    const ItemSaver saver({}, h);

    QList<PictureStart> pictures;
    AddPicture(pictures, 1, "a_1.jpg", 1, "https://img.test/a.jpg");
    AddPicture(pictures, 1, "a.jpg", 0, "https://img.test/a.jpg"); // the main picture is gallery picture 1
    AddPicture(pictures, 1, "b.jpg", 2, "");                      // no address: nothing to fetch
    AddPicture(pictures, 2, "sku.jpg", 0, "https://img.test/s.jpg");
    ASSERT_EQ(pictures.size(), 2);

    EXPECT_EQ(saver.store(record("1"), "S1", pictures), "宝贝 1");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].paths, QStringList({"a_1.jpg", "a.jpg"}));
    const QList<App::ItemStore::MissingPicture> missing = App::ItemStore(App::db()).missingPicturesOfShop("S1");
    ASSERT_EQ(missing.size(), 2);
    for (const App::ItemStore::MissingPicture &m : missing) {
        EXPECT_TRUE(m.path == "rel/a_1.jpg" || m.path == "rel/a.jpg") << m.path.toStdString();
        EXPECT_EQ(m.url, "https://img.test/a.jpg");
    }

    // Without a starter nothing is fetched, so nothing is listed missing.
    const ItemSaver noPictures({}, {});
    noPictures.store(record("2"), "S2", pictures);
    EXPECT_TRUE(App::ItemStore(App::db()).missingPicturesOfShop("S2").isEmpty());
}

TEST(ItemSaver, TotalLimitCountsSavesOnlyAndThePauseFollowsEveryAttempt)
{
    struct Case {
        int total;
        bool saved;
        int savedBefore;
        bool ends;
    };
    const Case cases[] = {
        {3, true, 2, true},   // the third save ends the run
        {3, true, 1, false},
        {3, false, 2, false}, // a failure never ends it early
        {0, true, 100, false}, // no limit
    };
    for (const Case &c : cases) {
        int ends = 0;
        QList<int> pauses;
        QStringList lines;
        ItemSaver::Hooks h;
        h.limitReached = [&ends] { ++ends; };
        h.pause = [&pauses](int ms) { pauses << ms; };
        h.log = [&lines](const QString &l) { lines << l; };
        ItemSaver({c.total, 500}, h).finish(c.saved, c.savedBefore);
        EXPECT_EQ(ends, c.ends ? 1 : 0) << c.total << ' ' << c.savedBefore;
        EXPECT_EQ(lines.contains("已下载到设定的宝贝数量，程序停止下载!"), c.ends);
        EXPECT_EQ(pauses, QList<int>({500}));
    }
    QList<int> pauses;
    ItemSaver::Hooks h;
    h.pause = [&pauses](int ms) { pauses << ms; };
    ItemSaver({0, 0}, h).finish(true, 0);
    EXPECT_TRUE(pauses.isEmpty());
}
