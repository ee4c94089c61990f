// Every shipped site table that walks a category list, walked: two list pages
// and three item pages written from that table's own markers, in its charset,
// on its host. A table whose markers do not hold together fails here.
#include "CustomFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/sites/custom/SiteThread.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Walked in TestSiteThread / TestMembers with pages of their own.
const QStringList kWalkedElsewhere{"rakuten", "yahoojp", "ebay", "kongfz", "asonline", "rsonline",
                                   "aliexpress", "wyaog", "yiss", "monotaro"};
// Each entry names a table file under sites/ and becomes one instance of the walk below; together
// with kWalkedElsewhere it is the list that EveryCategoryTableIsWalked checks each shipped
// category table against.
const char *const kSites[] = {"amazonold", "bellemaison", "belluna", "bwflw", "cecile",   "digikey",
                              "dinos",     "fangxin6688", "icbase",  "jdshop", "milkcocoa", "mouser",
                              "nissen",    "orange-book", "szlcsc",  "xiya",  "yougou"};

// The literal text written before and after a value, taken from a two-element array in a site
// table.
struct Pair {
    QString from, to;
};

// Element 0 is the opening text and element 1 the closing text; a missing or non-array value gives
// two empty strings, so wrap then returns the value unchanged.
Pair pairOf(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return {a.at(0).toString(), a.at(1).toString()};
}

// For example, the pair {"<b>", "</b>"} and "c101" give "<b>c101</b>".
QString wrap(const Pair &p, const QString &value) { return p.from + value + p.to; }

// The literal text around an entry pattern: before and after ".*?", or before
// its first character class.
Pair literalsOf(const QString &pattern)
{
    // Drops every backslash that has a character after it, so an escaped "\." in a pattern is
    // written to the page as ".".
    auto plain = [](QString s) { return s.remove(QRegularExpression(QStringLiteral(R"(\\(?=.))"))); };
    // Only the first ".*?" splits the pattern; for "<li class=\"x\">.*?</li>" the result is {"<li
    // class=\"x\">", "</li>"}.
    const qsizetype any = pattern.indexOf(QLatin1String(".*?"));
    if (any >= 0)
        return {plain(pattern.left(any)), plain(pattern.mid(any + 3))};
    // With no "[" in the pattern, indexOf gives -1 and left(-1) returns the whole pattern, which
    // becomes the prefix with an empty suffix.
    return {plain(pattern.left(pattern.indexOf(u'['))), {}};
}

// price is the text put on the page and value is the number the run must store from it.
struct Item {
    QString code, title, price;
    double value;
};
// The codes also form the item and picture paths, and the Japanese titles make serve fail for any
// charset that cannot carry them; "12,800.50" checks that both the thousands separator and the
// fraction are read.
const Item kItems[] = {{"c101", QStringLiteral("置時計 A"), "1,980", 1980},
                       {"c102", QStringLiteral("掛時計 B"), "12,800.50", 12800.5},
                       {"c103", QStringLiteral("砂時計 C"), "3,500", 3500}};

// Pages of one site, written from its table.
class Pages {
public:
    // A table without "list" or "item" gives an empty object, and every pairOf on it then yields
    // empty pairs.
    explicit Pages(const QJsonObject &t) : m_list(t.value("list").toObject()), m_item(t.value("item").toObject()) {}

    // Writes one entry per code (entry prefix, the href-wrapped "/item/<code>", ">", the wrapped
    // title, "</a>", entry suffix), then the current page number and, when next is non-empty, a
    // link to page + 1.
    QString list(int page, const QStringList &codes, const QString &next) const
    {
        const Pair entry = literalsOf(m_list.value("entry").toString());
        QString html = QStringLiteral("<html><body>\n");
        for (const QString &c : codes)
            html += entry.from + wrap(pairOf(m_list.value("href")), "/item/" + c) + ">"
                + wrap(pairOf(m_list.value("title")), titleOf(c)) + "</a>" + entry.to + "\n";
        const Pair current = pairOf(m_list.value("currentPage"));
        const Pair area = pairOf(m_list.value("nextArea"));
        // When the next-area marker begins with the same text as the current-page marker, the wrap
        // on the following line already writes that text, so it is not written a second time.
        if (!area.from.isEmpty() && area.from != current.from)
            html += area.from;
        html += wrap(current, QString::number(page)) + " ";
        if (!next.isEmpty()) {
            const QString link = wrap(pairOf(m_list.value("nextHref")), next);
            // The nextHref marker may or may not begin with "<a "; it is added only when missing,
            // so {"href=\"", "\""} and "/list/page2.html" on page 1 give <a
            // href="/list/page2.html">2</a>.
            html += (link.startsWith("<a ") ? link : "<a " + link) + ">" + QString::number(page + 1) + "</a>";
        }
        // The area's closing text is written even when its opening text was skipped above.
        return html + area.to + "\n</body></html>";
    }

    // Title, price, code and main picture each go on their own line; the main picture and each
    // gallery picture are closed with ">", and the description comes last.
    QString item(const Item &i) const
    {
        QString html = QStringLiteral("<html><body>\n") + wrap(pairOf(m_item.value("title")), i.title) + "\n"
            + wrap(pairOf(m_item.value("price")), i.price) + "\n" + wrap(pairOf(m_item.value("code")), i.code) + "\n"
            + wrap(pairOf(m_item.value("mainPicture")), "/img/" + i.code + "_m.jpg") + ">\n";
        // Only the first gallery rule is written; when "gallery" is not an array, [0] is undefined
        // and g is empty.
        const QJsonObject g = m_item.value("gallery")[0].toObject();
        const Pair lit = literalsOf(g.value("entry").toString());
        const Pair value = pairOf(g.value("value"));
        for (int n = 1; n <= 2; ++n) {
            const QString src = QStringLiteral("/img/%1_g%2.jpg").arg(i.code).arg(n);
            // When the entry literal already ends with the value's opening text, for example "<img
            // class=\"g\" src=\"" and "src=\"", the source goes straight after the literal so the
            // opening text is not repeated; otherwise the full wrap and the entry's closing text
            // are written.
            html += lit.from.endsWith(value.from) ? lit.from + src + value.to + ">"
                                                  : lit.from + wrap(value, src) + ">" + lit.to;
            html += "\n";
        }
        return html + wrap(pairOf(m_item.value("description")), "About " + i.code) + "\n</body></html>";
    }

    // A linear search in kItems; an unknown code gives an empty title.
    static QString titleOf(const QString &code)
    {
        for (const Item &i : kItems)
            if (i.code == code)
                return i.title;
        return {};
    }

private:
    QJsonObject m_list, m_item;
};

class EveryMemberTest : public ::testing::TestWithParam<const char *> {
protected:
    // The shipped tables are written into this test's program folder before each walk, so table()
    // can read them.
    void SetUp() override { CustomFixtures::shipTables(m_folder.path()); }

    // A missing file or a document that is not a JSON object gives an empty object, which the test
    // rejects with the site name.
    QJsonObject table(const QString &site)
    {
        QFile f(m_folder.file("sites/" + site + ".json"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // Encodes the page in the site's charset, checks that it decodes back unchanged and routes the
    // bytes as text/html at host and path.
    void serve(const QString &host, const QString &path, const QString &html, const QString &charset)
    {
        const QByteArray bytes = CustomFixtures::encoded(html, charset.toLatin1().constData());
        // Our own titles must survive the site's charset, or the test proves nothing.
        ASSERT_EQ(QStringDecoder(charset.toLatin1().constData()).decode(bytes), html) << charset.toStdString();
        ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(bytes);
        r.contentType = "text/html";
        m_market.route(host, path, r);
    }

    // A fresh folder and a fresh set of routes for each instance.
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_P(EveryMemberTest, CategoryOfTwoPages)
{
    const QString site = QString::fromLatin1(GetParam());
    const QJsonObject t = table(site);
    ASSERT_FALSE(t.isEmpty()) << site.toStdString();
    // The table's sample address starts the walk, and its host must be the home host, because
    // every page and picture is served on that one host.
    const QUrl first(t.value("sample").toString());
    const QString host = first.host();
    ASSERT_EQ(host, QUrl(t.value("home").toString()).host());
    // Tables without a charset are served as UTF-8.
    const QString charset = t.value("charset").toString("UTF-8");
    // The query, in its encoded form, is kept in the route path, so a sample with a query is
    // served at the address the job requests.
    const QString path = first.path() + (first.hasQuery() ? "?" + first.query(QUrl::FullyEncoded) : QString());

    const Pages pages(t);
    // Page 1 lists two items and links to page 2; page 2 lists the third and has no next link, so
    // the walk has to end there.
    serve(host, path, pages.list(1, {"c101", "c102"}, "/list/page2.html"), charset);
    serve(host, "/list/page2.html", pages.list(2, {"c103"}, {}), charset);
    ::Test::FakeMarket::Response pic = ::Test::FakeMarket::html(CustomFixtures::jpeg());
    pic.contentType = "image/jpeg";
    for (const Item &i : kItems) {
        serve(host, "/item/" + i.code, pages.item(i), charset);
        for (const char *p : {"_m", "_g1", "_g2"})
            m_market.route(host, "/img/" + i.code + p + ".jpg", pic);
    }

    Download::DownItemOptions o;
    o.DownType = Custom::KindCategory;
    o.URLStr = first.toString();
    o.Fields.insert(Custom::kFieldSite, site);
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    QStringList log;
    Custom::SiteThread job(o);
    // The sleep between requests is replaced with a no-op, so a table's delay does not slow the
    // test.
    job.setSleep([](int) {});
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { log << l; });
    job.runHere();
    // Pictures are saved after runHere returns, so the checks wait up to 30000 ms for the pool to
    // finish before looking for the files.
    App::PicturePool::instance().waitForIdle(30000);
    // The joined log is attached to each failure below.
    const std::string said = log.join('\n').toStdString();

    EXPECT_EQ(job.ending(), App::Job::Ending::AllDone) << said;
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1) << said;
    App::ItemStore store(App::db());
    const QList<QVariantMap> rows = store.rows(store.idsOfShop(shops[0].ShopID));
    ASSERT_EQ(rows.size(), 3) << said;
    for (const Item &i : kItems) {
        // Rows are matched by code rather than by position, so the order in which they are stored
        // does not matter.
        const auto r = std::find_if(rows.cbegin(), rows.cend(), [&](const QVariantMap &m) { return m.value("ItemID") == i.code; });
        ASSERT_NE(r, rows.cend()) << i.code.toStdString() << "\n" << said;
        EXPECT_EQ(r->value("title").toString(), i.title);
        EXPECT_DOUBLE_EQ(r->value("price").toDouble(), i.value);
        EXPECT_EQ(r->value("ItemURL").toString(), "http://" + host + "/item/" + i.code);
        EXPECT_EQ(r->value("description").toString(), "About " + i.code);
        EXPECT_EQ(r->value("pictURL").toString(), "http://" + host + "/img/" + i.code + "_m.jpg");
        // The gallery pictures, served as _g1 and _g2, are expected under the names <code>_1.jpg
        // and <code>_2.jpg, and the main picture as <code>.jpg.
        EXPECT_EQ(r->value("PicList").toString(), i.code + "_1.jpg;" + i.code + "_2.jpg;");
        for (const QString &name : {i.code + ".jpg", i.code + "_1.jpg", i.code + "_2.jpg"})
            EXPECT_FALSE(QImage(m_folder.file("data/" + shops[0].ShopID + "/" + name)).isNull()) << name.toStdString();
    }
    // Exactly one request for page 2: the next link is followed once, and the walk does not go on
    // from page 2.
    EXPECT_EQ(m_market.hits(host, "/list/page2.html"), 1);
    // The run is looked up by its id, and its kind is "custom/<site>-category".
    const std::optional<App::RunEntry> run = App::RunJournal(App::db()).find(job.runId());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->kind, "custom/" + site + "-category");
    EXPECT_EQ(run->state, "done");
}

// Instance names drop hyphens, because test names may only contain letters, digits and
// underscores; "orange-book" becomes "orangebook".
INSTANTIATE_TEST_SUITE_P(Tables, EveryMemberTest, ::testing::ValuesIn(kSites),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param);
                             return name.remove(u'-').toStdString();
                         });

// A table added later gets a walk here or in its own test.
TEST(EveryMember, EveryCategoryTableIsWalked)
{
    ProgramFolder folder;
    CustomFixtures::shipTables(folder.path());
    // Names walked here together with the names walked in other tests.
    QStringList walked = kWalkedElsewhere;
    for (const char *s : kSites)
        walked << QString::fromLatin1(s);
    for (const QString &f : QDir(folder.file("sites")).entryList({"*.json"}, QDir::Files)) {
        QFile file(folder.file("sites/" + f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject t = QJsonDocument::fromJson(file.readAll()).object();
        // A table without "kinds" counts as having kinds 0, 1 and 2.
        const QJsonArray kinds = t.value("kinds").toArray({0, 1, 2});
        // Only tables that offer the category kind and have a list entry pattern need a walk; the
        // table's own "site" value is compared, not its file name.
        if (kinds.contains(Custom::KindCategory) && t.value("list").toObject().contains("entry"))
            EXPECT_TRUE(walked.contains(t.value("site").toString())) << f.toStdString();
    }
}
