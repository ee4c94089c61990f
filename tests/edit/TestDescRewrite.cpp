// The description replace and insert run inside SQLite on the stored bytes:
// for every kind of stored value they must leave exactly what the row-by-row
// QString operation leaves, with the same log and counts.
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "edit/EditPlan.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {

// ShopID of every inserted row; SetUp registers the shop before each test.
const QString kShop = QStringLiteral("20240101000000000");

// One code point as a QString; values above 0xFFFF become a surrogate pair, which the non-BMP rows
// need.
QString u(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Stored values: text, NULL, other types, bytes that are not UTF-8.
struct Stored {
    const char *name;
    QVariant value;
    bool castToText = false;   // a blob stored as TEXT
};

// Kinds of stored value both paths must treat alike: NULL, empty text, numbers, blobs,
// case-folding edge cases, characters outside the BMP and text that is not valid UTF-8.
QList<Stored> tricky()
{
    const QString deseret = u(0x10400) + QStringLiteral("x") + u(0x10428);   // a non-BMP case pair
    return {
        {"empty", QString()},
        {"null", QVariant()},
        {"marker at start", QStringLiteral("进店看看<img src=\"1.jpg\">尾")},
        {"marker at end", QStringLiteral("<p>头</p><IMG src=\"1.jpg\">进店看看")},
        {"marker twice, any case", QStringLiteral("SK 进店看看 sk 进店看看")},
        {"long s and kelvin sign", u(0x17F) + u(0x212A) + QStringLiteral(" <Img  src=x> ſk")},
        {"full width", QStringLiteral("ＡＢ ａｂ <img src=\"a\"><img src=\"b\">")},
        {"greek sigmas", QStringLiteral("ΣσςΣ")},
        {"dotted and dotless i", u(0x130) + u(0x131) + QStringLiteral("Ii")},
        {"non-BMP", QStringLiteral("😀进店看看😀") + deseret},
        {"byte order mark", u(0xFEFF) + QStringLiteral("进店看看")},
        {"nul inside", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("进店看看")},
        {"integer", QVariant(qint64(12345))},
        {"real", QVariant(12.5)},
        {"blob", QVariant(QByteArray("\xff\xfe<img src=1>"))},
        {"text that is not UTF-8", QVariant(QByteArray("\xe8\xbf<img src=1>\xc0\x80 进店看看")), true},
    };
}

class DescRewriteTest : public ::testing::Test {
protected:
    void SetUp() override { ShopData::addShop(kShop, QStringLiteral("测试店")); }

    // Inserts an ItemInfo row for the test shop with ItemID 77; with castToText the SQL CAST turns
    // the bound bytes into a TEXT value that is not valid UTF-8. Returns the new row id.
    qint64 addRow(const Stored &s, const QString &title)
    {
        const QString value = s.castToText ? QStringLiteral("CAST(? AS TEXT)") : QStringLiteral("?");
        App::db().exec(QStringLiteral("INSERT INTO ItemInfo (ShopID, title, ItemID, description) VALUES (?,?,?,%1)").arg(value),
                       {kShop, title, qint64(77), s.value});
        return App::db().lastInsertId();
    }
    QString stored(qint64 id)
    {
        // typeof and quote give the storage class and an exact SQL literal, so two rows compare
        // equal only when both type and content match, e.g. text:'<p>本店</p>'.
        return App::db().scalar(QStringLiteral("SELECT typeof(description)||':'||quote(description) FROM ItemInfo WHERE id=?"), {id}).toString();
    }

    struct Run {
        QStringList log;
        int changed;
    };
    // inside=true loads the whole plan, taking the in-SQLite rewrite; inside=false sets only
    // columns and operation, the row-by-row path. runHere runs on the calling thread and the log
    // is gathered through logLines.
    Run run(const EditPlan &plan, const QList<qint64> &ids, bool inside)
    {
        EditJob job;
        job.setItems(ids);
        if (inside) {
            loadPlan(job, plan);
        } else {
            job.setColumns(plan.columns);
            job.setOperation(plan.operation);
        }
        Run out;
        QObject::connect(&job, &EditJob::logLines, [&](const QStringList &l) { out.log << l; });
        job.runHere();
        EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
        out.changed = job.changed();
        return out;
    }

    // Both ways over copies of the same rows: stored values, log and counts agree.
    void expectSame(const EditPlan &plan, const QList<Stored> &rows, const char *what)
    {
        // Without a rewrite in the plan both runs would take the row-by-row path and the
        // comparison would prove nothing.
        ASSERT_TRUE(plan.rewrite.rewrite) << what;
        QList<qint64> byRow, inside;
        for (const Stored &s : rows) {
            // Each value is stored twice, one copy per path, so neither run sees the other's
            // changes; the title holds ſ for inserts that fill in {标题}.
            byRow << addRow(s, QStringLiteral("标题ſ"));
            inside << addRow(s, QStringLiteral("标题ſ"));
        }
        const Run a = run(plan, byRow, false);
        const Run b = run(plan, inside, true);
        for (qsizetype k = 0; k < rows.size(); ++k)
            EXPECT_EQ(stored(inside[k]).toStdString(), stored(byRow[k]).toStdString()) << what << ": " << rows[k].name;
        EXPECT_EQ(b.log, a.log) << what;
        EXPECT_EQ(b.changed, a.changed) << what;
    }

    ProgramFolder m_folder;
};

} // namespace

TEST_F(DescRewriteTest, ReplaceGivesWhatTheRowByRowReplaceGives)
{
    const struct {
        const char *name;
        QString left, right;
        bool lines;
    } cases[] = {
        {"chinese marker", QStringLiteral("进店看看"), QStringLiteral("<span>本店</span>"), false},
        {"ascii, any case", QStringLiteral("sk"), QStringLiteral("ⓧ"), false},
        {"upper-case search", QStringLiteral("<IMG "), QStringLiteral("<img data-x "), false},
        {"full width", QStringLiteral("ａｂ"), QStringLiteral("ab"), false},
        {"sigma", QStringLiteral("σ"), QStringLiteral("s"), false},
        {"dotted i", u(0x130), QStringLiteral("I"), false},
        {"non-BMP pair", u(0x10428), QStringLiteral("d"), false},
        {"same text back", QStringLiteral("进店看看"), QStringLiteral("进店看看"), false},
        {"replace by nothing", QStringLiteral("进店看看"), QString(), false},
        {"line by line", QStringLiteral("进店看看\r\nΣ\r\n\r\n😀"), QStringLiteral("1\r\n2"), true},
    };
    for (const auto &c : cases) {
        DescOptions o;
        o.action = DescAction::Replace;
        o.left = c.left;
        o.right = c.right;
        o.lineMode = c.lines;
        // Each replace case runs over every tricky row: case-insensitive search, replacing by the
        // same text or by nothing, and line mode with an empty line.
        expectSame(descPlan(o), tricky(), c.name);
    }
}

TEST_F(DescRewriteTest, InsertGivesWhatTheRowByRowInsertGives)
{
    const struct {
        const char *name;
        InsertAt at;
        int picture;
        QString code;
    } cases[] = {
        {"bottom with fields", InsertAt::Bottom, 1, QStringLiteral("<p>{标题}|{编号}|{链接}</p>")},
        {"top", InsertAt::Top, 1, QStringLiteral("顶😀")},
        {"before the 2nd picture", InsertAt::BeforePicture, 2, QStringLiteral("X")},
        {"after the 1st picture", InsertAt::AfterPicture, 1, QStringLiteral("Y")},
        {"empty code", InsertAt::Bottom, 1, QString()},
    };
    for (const auto &c : cases) {
        DescOptions o;
        o.action = DescAction::InsertCode;
        o.insertAt = c.at;
        o.pictureNumber = c.picture;
        o.code = c.code;
        // Fields, a non-BMP code, both picture positions and empty code all go through the same
        // comparison.
        expectSame(descPlan(o), tricky(), c.name);
    }
}

// Every character that has other case forms, each searched for in a text
// of all its forms: QString's case-insensitive search is the reference.
TEST_F(DescRewriteTest, EveryCaseFormMatchesAsQStringMatchesIt)
{
    QHash<char32_t, QString> classes;
    // Surrogate code points are skipped; every other character whose case folding differs from
    // itself joins the class of its folded form, e.g. A is added under a as "A|".
    for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c)
        if (!QChar::isSurrogate(c) && QChar::toCaseFolded(c) != c)
            classes[QChar::toCaseFolded(c)] += u(c) + u'|';
    QList<Stored> rows;
    QStringList search;
    QList<QByteArray> texts;
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        // Each row holds the folded form and then all its other forms, separated by '|'; the
        // search lists each folded form once.
        texts << (u(it.key()) + u'|' + it.value()).toUtf8();
        search << u(it.key());
    }
    for (const QByteArray &t : std::as_const(texts))
        rows.append({"case forms", QString::fromUtf8(t)});
    DescOptions o;
    o.action = DescAction::Replace;
    // Line mode with a single right line: every search line takes it, so each match becomes #.
    o.lineMode = true;
    o.left = search.join(u'\n');
    o.right = QStringLiteral("#");
    ASSERT_TRUE(Utf8Replace(o.left, o.right, true).usable());   // no character left to QString
    expectSame(descPlan(o), rows, "case forms");
}

TEST_F(DescRewriteTest, AStoppedRewriteLeavesTheRestUntouched)
{
    QList<qint64> ids;
    // With 6000 rows the stop is expected to fall between statements: done must be above 0 and
    // below 6000, and done read back from the database is the reference for every check.
    for (int i = 0; i < 6000; ++i)
        ids << addRow({"", QStringLiteral("<p>进店看看</p>")}, QStringLiteral("t"));
    DescOptions o;
    o.action = DescAction::Replace;
    o.left = QStringLiteral("进店看看");
    o.right = QStringLiteral("本店");
    EditJob job;
    job.setItems(ids);
    loadPlan(job, descPlan(o));
    QStringList log;
    // Stop as soon as the first lines are out: the statement under way finishes, no later one starts.
    QObject::connect(&job, &EditJob::logLines, [&](const QStringList &l) {
        log << l;
        job.stop();
    });
    job.runHere();
    const int done = App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE description='<p>本店</p>'")).toInt();
    EXPECT_TRUE(job.wasStopped());
    EXPECT_EQ(job.changed(), done);
    // notReached counts rows no statement got to, so changed plus notReached is 6000.
    EXPECT_EQ(job.notReached(), 6000 - done);
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 6000);
    EXPECT_EQ(App::db().scalar(QStringLiteral("SELECT count(*) FROM ItemInfo WHERE description='<p>进店看看</p>'")).toInt(),
              6000 - done);
    // The last line names the first row not reached: with done at 2000 it would read 第 2001 至第
    // 6000 个宝贝.
    EXPECT_TRUE(log.last().contains(QStringLiteral("第 %1 至第 6000 个宝贝").arg(done + 1))) << log.last().toStdString();
}

TEST_F(DescRewriteTest, AFailedStatementFallsBackToRowsAndLosesOnlyTheRefusedOne)
{
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << addRow({"", QStringLiteral("<p>进店看看</p>")}, QStringLiteral("t"));
    // The trigger aborts only updates of the third row, so any statement that touches it fails.
    App::db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ItemInfo WHEN NEW.id = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                       .arg(ids[2]));
    DescOptions o;
    o.action = DescAction::Replace;
    o.left = QStringLiteral("进店看看");
    o.right = QStringLiteral("本店");
    const Run r = run(descPlan(o), ids, true);
    // After the failure the job goes row by row: four rows change, the third keeps its text, and
    // the log names it as the 3rd item with its id.
    EXPECT_EQ(r.changed, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored(ids[i]), i == 2 ? QStringLiteral("text:'<p>进店看看</p>'") : QStringLiteral("text:'<p>本店</p>'")) << i;
    EXPECT_TRUE(r.log.join('\n').contains(QStringLiteral("第 3 个宝贝（id %1）保存失败，未修改").arg(ids[2])));
}
