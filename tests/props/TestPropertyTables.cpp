/*
 * Checks how a property-set reply becomes name and value rows, how PropertyStore keeps those rows
 * per category, and the fixed pid table looked up by property name. parsePropSet takes the reply
 * bytes and a category id and returns a PropSet whose ok flag, names and values are compared field
 * by field. The store tests write rows through replaceNames, replaceValues and markDownloaded and
 * read them back through load, downloadTime and brandValues. Each store test opens an
 * ExportTest::ProgramFolder before touching App::db().
 */
#include "PropFixture.h"
#include "download/taobao/QtPrint.h"
#include "export/ExportFixture.h"
#include "props/PropSetReply.h"
#include "props/PropertyTables.h"

#include <gtest/gtest.h>

using namespace Props;

TEST(PropSetReply, ReadsNamesAndValuesInReplyOrder)
{
    // The category id given as the second argument is expected on the values, as the cid check on
    // the last value shows.
    const PropSet set = parsePropSet(PropTest::propertySet(7), 7);
    ASSERT_TRUE(set.ok);
    ASSERT_EQ(set.names.size(), 4);
    const PropName &brand = set.names[0];
    EXPECT_EQ(brand.prop_name, QStringLiteral("品牌"));
    EXPECT_EQ(brand.pid, 20000);
    // The first name carries the key, enum, input and must flags together but not the sale flag.
    EXPECT_TRUE(brand.is_key_prop && brand.is_enum_prop && brand.is_input_prop && brand.must && !brand.is_sale_prop);
    EXPECT_EQ(brand.status, QStringLiteral("normal"));
    EXPECT_TRUE(set.names[3].is_sale_prop && set.names[3].is_color_prop);
    ASSERT_EQ(set.values.size(), 6);
    EXPECT_EQ(set.values[0].vname_alias, QStringLiteral("耐克"));
    EXPECT_EQ(set.values[1].vname, QStringLiteral("Levi's"));
    EXPECT_EQ(set.values[2].vname, QStringLiteral("棉"));   // trimmed
    EXPECT_EQ(set.values[5].vid, 28341);
    EXPECT_EQ(set.values[5].cid, 7);
}

TEST(PropSetReply, LongShortAndOneObjectFormsGiveTheSameRows)
{
    // The plain reply parsed under category 1 is the reference that both other forms are compared
    // with.
    const QByteArray reply = PropTest::propertySet();
    const PropSet shortForm = parsePropSet(reply, 1);
    // Over 200,000 characters of item properties, and both lists in one object.
    QByteArray padded = reply;
    // Each "},{" boundary between objects gets 250,000 spaces; JSON allows whitespace there, so
    // the rows must come out unchanged.
    padded.replace("},{", "}," + QByteArray(250000, ' ') + "{");
    // The part before the first newline becomes member "a" and the rest member "b", so both lists
    // sit inside one JSON object.
    const QByteArray oneObject = "{\"a\":" + reply.left(reply.indexOf('\n')) + ",\"b\":"
        + reply.mid(reply.indexOf('\n') + 1) + "}";
    for (const QByteArray &form : {padded, oneObject}) {
        const PropSet other = parsePropSet(form, 1);
        EXPECT_TRUE(other.ok);
        // List equality compares every row in order, so any lost, reordered or changed row fails.
        EXPECT_EQ(other.names, shortForm.names);
        EXPECT_EQ(other.values, shortForm.values);
    }
}

TEST(PropSetReply, ErrorPagesAreNoSet)
{
    // An HTML page, a bare "<r>1</r>", an error_response object and an empty reply must each give
    // ok false; the failing page is printed with the expectation.
    for (const QByteArray &page : {QByteArray("<html><body>系统繁忙</body></html>"), QByteArray("<r>1</r>"),
                                   QByteArray("{\"error_response\":{\"msg\":\"App Call Limited\"}}"), QByteArray()})
        EXPECT_FALSE(parsePropSet(page, 1).ok) << page.constData();
    // The "<r>1</r>" marker is expected to count as a service failure even inside another element.
    EXPECT_TRUE(isServiceFailure(QStringLiteral("<x><r>1</r></x>")));
}

TEST(PropertyStore, ReplacesASetAndKeepsTheFirstDownloadTime)
{
    ExportTest::ProgramFolder folder;
    PropertyStore store(App::db());
    const PropSet set = parsePropSet(PropTest::propertySet(), 50000671);
    // Rows without the category row do not count as downloaded.
    store.replaceNames(50000671, set.names);
    EXPECT_FALSE(store.isDownloaded(50000671));
    const QDateTime first(QDate(2024, 3, 1), QTime(8, 0));
    // Two markDownloaded calls follow; the later one, five days on, must not move the stored time.
    store.markDownloaded(50000671, first);
    store.replaceValues(50000671, set.values);
    store.replaceNames(1, {set.names[0]});   // another category stays apart

    // A second download with fewer rows leaves exactly those.
    store.replaceNames(50000671, set.names.mid(1, 2));
    store.replaceValues(50000671, set.values.mid(1));
    store.markDownloaded(50000671, first.addDays(5));

    const CategorySet loaded = store.load(50000671);
    EXPECT_EQ(loaded.names(), set.names.mid(1, 2));
    EXPECT_EQ(loaded.values(), set.values.mid(1));
    // downloadTime still returns the first time, although markDownloaded was last called with
    // first plus five days.
    EXPECT_EQ(store.downloadTime(50000671), first);
    // Category 1 keeps its single name: replacing category 50000671 leaves other categories' rows
    // alone.
    EXPECT_EQ(store.load(1).names().size(), 1);
    // A value with an apostrophe is found by its exact name.
    ASSERT_NE(loaded.valueByName(QStringLiteral("品牌"), QStringLiteral("Levi's")), nullptr);
    EXPECT_EQ(loaded.valueByName(QStringLiteral("品牌"), QStringLiteral("Levi's"))->vid, 3255471);
    // With value 0 dropped by values.mid(1), one stored value is expected to belong to the brand
    // property.
    EXPECT_EQ(store.brandValues(50000671).size(), 1);
}

TEST(PropertyStore, ValuesComeBackInDownloadOrderNotIdOrder)
{
    ExportTest::ProgramFolder folder;
    PropertyStore store(App::db());
    QList<PropValue> values;
    for (qint64 vid : {900, 5, 300})
        values.append({3, QStringLiteral("v") + QString::number(vid), {}, QStringLiteral("p"), 11, 0, vid});
    store.replaceValues(3, values);
    const CategorySet set = store.load(3);
    // The vids come back 900, 5, 300 as written, not sorted to 5, 300, 900.
    EXPECT_EQ(set.vidsOfPid(11), (QList<qint64>{900, 5, 300}));
    // firstValueOfPid follows the same order, so it gives the first value written, vid 900.
    EXPECT_EQ(set.firstValueOfPid(11)->vid, 900);
}

TEST(PropertyIds, FallbackPidsByName)
{
    // Each known name maps to its fixed pid; a name outside the table, the brand name here,
    // expects 0.
    const QList<std::pair<QString, qint64>> cases = {
        {QStringLiteral("ISBN编号"), 1636953}, {QStringLiteral("出版时间"), 2043193}, {QStringLiteral("出版社"), 2043191},
        {QStringLiteral("页数"), 2043202},     {QStringLiteral("作者"), 2043189},     {QStringLiteral("货号"), 1632501},
        {QStringLiteral("电视剧介质"), 20419}, {QStringLiteral("批准文号"), 1989854}, {QStringLiteral("ISRC编号"), 1636962},
        {QStringLiteral("品牌"), 0},
    };
    // The name is printed with a failing case so it shows which entry broke.
    for (const auto &[name, pid] : cases)
        EXPECT_EQ(fallbackPid(name), pid) << qPrintable(name);
}
