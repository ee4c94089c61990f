// Translation on a page model behind ScriptedBrowser: the scripts the
// translator sends are answered as the translation page would, with a result
// that takes a few reads to arrive. Rows are real database rows.
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/ShopData.h"
#include "edit/Translate.h"
#include "support/ScriptedBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

// The translation page as its scripts see it.
struct PageModel {
    // source is the text the last source script wrote. box is what each result_box read returns.
    // error is what the gt-res-error element reports.
    QString source, box, error;
    int readsBeforeResult = 2;   // the box says "正在翻译..." this many reads after a click
    // pending counts down on each result read. When it reaches 0, box switches to next, the
    // translation prepared at the click.
    int pending = 0;
    QString next;
    // The default translation wraps the source as EN(...), which the expected titles and log lines
    // depend on.
    std::function<QString(const QString &)> translate = [](const QString &s) { return QStringLiteral("EN(") + s + u')'; };
    bool hasSource = true;
    int reads = 0, clicks = 0;

    // Scripts are recognised by the element id they look up, tested in this order. A script naming
    // none of these ids gets no answer.
    std::optional<QString> run(const QString &script)
    {
        const auto is = [&](const char *id) {
            return script.contains(QStringLiteral("getElementById(\"%1\")").arg(QString::fromLatin1(id)));
        };
        if (is("source")) {
            if (!hasSource)
                return QStringLiteral("ERR:找不到网页元素 source");
            // The text is the JSON literal between "var t=" and ";if(e.tagName"; 6 is the length
            // of "var t=". Wrapping the literal in brackets lets QJsonDocument, which parses only
            // arrays and objects, read a bare string.
            const int a = script.indexOf(QStringLiteral("var t=")) + 6;
            const int b = script.indexOf(QStringLiteral(";if(e.tagName"));
            source = QJsonDocument::fromJson(("[" + script.mid(a, b - a) + "]").toUtf8()).array().at(0).toString();
            return QStringLiteral("OK:");
        }
        if (is("gt-submit")) {
            ++clicks;
            // A click with an empty source clears the box and starts no translation, so pending
            // stays as it was.
            if (source.isEmpty()) {
                box.clear();
                return QStringLiteral("OK:");
            }
            next = translate(source);
            pending = readsBeforeResult;
            box = QStringLiteral("正在翻译...");
            return QStringLiteral("OK:");
        }
        if (is("gt-otf-switch"))
            return QStringLiteral("OK:");
        if (is("result_box")) {
            ++reads;
            // With readsBeforeResult 2, the first read still shows 正在翻译... and the second shows
            // the translation. Once pending is 0, later reads no longer decrement it.
            if (pending > 0 && --pending == 0)
                box = next;
            return QStringLiteral("OK:") + box;
        }
        if (is("gt-res-error"))
            return QStringLiteral("OK:") + error;
        return std::nullopt;
    }
};

// Every wait is 0 except the page load, so runs take no real time. The 5 polls exceed the default
// 2 reads before a result but fall far short of the 100 used for the stuck-page case.
TranslatePacing quick()
{
    TranslatePacing p;
    p.pageLoadMs = 2000;
    p.afterOpenMs = p.beforeItemMs = p.betweenTextsMs = p.clearMs = p.afterTextMs = p.afterSubmitMs = p.settleMs = 0;
    p.pollMs = 0;
    p.polls = 5;
    return p;
}

class TranslateTest : public ::testing::Test {
protected:
    // Each test registers shop S, serves an empty page at the translation address, and routes
    // every script to m_page. That makes the model the only page behaviour.
    void SetUp() override
    {
        ShopData::addShop("S", QStringLiteral("店"));
        m_browser->setPage(QStringLiteral("https://translate.example/#zh-CN/en/"), {QStringLiteral("<html></html>")});
        // The handler reaches the page through this, so assigning a fresh PageModel to m_page
        // later still takes effect without reinstalling the handler.
        m_browser->setScriptHandler([this](const QString &s) { return m_page.run(s); });
    }
    qint64 add(const QString &title, const QString &desc)
    {
        return ShopData::addItem("S", title, 1, {{"description", desc}});
    }
    QVariantMap row(qint64 id) { return App::ItemStore(App::db()).row(id, {"title", "description"}); }
    struct Run {
        QStringList log;
        TranslateJob *job;
    };
    // Runs the job synchronously and collects its log lines. A non-empty failure() means the job
    // as a whole broke, which no test here allows even when single items fail.
    QStringList run(TranslateJob &job, const QList<ListEntry> &entries)
    {
        QStringList log;
        job.setEntries(entries);
        job.setPageAddress(QStringLiteral("https://translate.example/#zh-CN/en/"));
        job.setPacing(quick());
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { log << l; });
        job.runHere();
        EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
        return log;
    }

    ProgramFolder m_folder;
    PageModel m_page;
    std::shared_ptr<::Test::ScriptedBrowser> m_browser = std::make_shared<::Test::ScriptedBrowser>();
};

} // namespace

TEST(TranslateAddress, EachDirectionHasItsOwnLanguagePair)
{
    // The fragments are listed in TranslateDirection order 0 to 5. The old fragment is replaced
    // while the query string stays.
    const QStringList fragments{"#zh-CN/en/", "#ja/zh-CN/", "#zh-CN/ja/", "#en/zh-CN/", "#ja/en/", "#en/ja/"};
    for (int i = 0; i < fragments.size(); ++i)
        EXPECT_EQ(translatePageAddress(QStringLiteral("https://t.example/?x=1#old"), TranslateDirection(i)),
                  QStringLiteral("https://t.example/?x=1") + fragments[i]);
    EXPECT_EQ(translateDirectionNames().size(), 6);
}

TEST_F(TranslateTest, CheckedRowsByListPositionBlankTextsAndTheEnd)
{
    QList<ListEntry> entries;
    QList<qint64> ids;
    // Eight items, of which only positions 2 and 6 are checked, and item 6's description is only
    // whitespace. The log counts from 1, so position 2 appears as 第 3 个.
    for (int i = 0; i < 8; ++i) {
        ids << add(QStringLiteral("标题%1").arg(i), i == 6 ? QStringLiteral("  \r\n ") : QStringLiteral("<p>描述%1</p>").arg(i));
        entries.append({ids.last(), i == 2 || i == 6});
    }
    // A ninth item, also checked, whose title is blank. It is the third translated item, after
    // positions 2 and 6.
    const qint64 blank = add(QStringLiteral("   "), QStringLiteral("描述"));
    entries.append({blank, true});
    TranslateJob job(m_browser);
    const QStringList log = run(job, entries);
    EXPECT_EQ(job.ending(), App::Job::Ending::AllDone);
    EXPECT_EQ(job.translated(), 3);
    EXPECT_EQ(log.first(), QStringLiteral("程序准备开始翻译..."));
    EXPECT_TRUE(log.contains(QStringLiteral("正在翻译第 3 个宝贝: 标题2")));
    EXPECT_TRUE(log.contains(QStringLiteral("3,成功: EN(标题2)")));
    EXPECT_TRUE(log.contains(QStringLiteral("正在翻译第 7 个宝贝: 标题6")));
    EXPECT_EQ(log.last(), QStringLiteral("执行完毕。请到主界面刷新查看。"));
    EXPECT_EQ(row(ids[2]).value("title").toString(), QStringLiteral("EN(标题2)"));
    EXPECT_EQ(row(ids[2]).value("description").toString(), QStringLiteral("EN(<p>描述2</p>)"));
    // A whitespace-only description is stored as an empty string rather than sent for translation.
    EXPECT_EQ(row(ids[6]).value("description").toString(), QString());   // blank stays blank
    EXPECT_EQ(row(ids[3]).value("title").toString(), QStringLiteral("标题3"));   // unchecked
    // A blank title needs no page work and is no failure.
    EXPECT_EQ(row(blank).value("title").toString(), QString());
    EXPECT_EQ(row(blank).value("description").toString(), QStringLiteral("EN(描述)"));
    // One navigation for the whole run: the page is opened once and reused for every text.
    EXPECT_EQ(m_browser->navigations(), QStringList{"https://translate.example/#zh-CN/en/"});
}

TEST_F(TranslateTest, FailuresLeaveTheRowAndAreNotSuccess)
{
    const struct {
        const char *name;
        std::function<void(PageModel &)> setUp;
        const char *logEnd;
    } cases[] = {
        {"still translating after the polls", [](PageModel &p) { p.readsBeforeResult = 100; }, "网页一直显示“正在翻译...”，没有给出译文"},
        {"error line", [](PageModel &p) {
             p.translate = [](const QString &) { return QString(); };
             p.error = QStringLiteral("服务暂时不可用");
         }, "服务暂时不可用"},
        {"missing element", [](PageModel &p) { p.hasSource = false; }, "找不到网页元素 source"},
        {"empty result", [](PageModel &p) { p.translate = [](const QString &) { return QString(); }; }, "网页没有给出译文"},
    };
    // Each round resets m_page and adds a fresh row, so every case starts from the title 标题 and a
    // failure count of 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_page = PageModel();
        c.setUp(m_page);
        const qint64 id = add(QStringLiteral("标题"), QStringLiteral("描述"));
        TranslateJob job(m_browser);
        const QStringList log = run(job, {{id, true}});
        EXPECT_EQ(job.ending(), App::Job::Ending::WithFailures);
        EXPECT_EQ(job.failed(), 1);
        // A failed title is logged as the 1-based position, "翻译标题失败: " and the page's reason.
        EXPECT_TRUE(log.contains(QStringLiteral("1,翻译标题失败: ") + QString::fromUtf8(c.logEnd))) << log.join(u'|').toStdString();
        EXPECT_EQ(row(id).value("title").toString(), QStringLiteral("标题"));
    }
}

TEST_F(TranslateTest, AResultEqualToTheLastIsStaleOnlyForAnotherSource)
{
    TranslateMemory memory;
    // PageTranslator is used directly, without a job. The callback accepts every int by returning
    // true.
    PageTranslator page(*m_browser, quick(), memory, [](int) { return true; });
    EXPECT_EQ(page.translate(QStringLiteral("甲")).text, QStringLiteral("EN(甲)"));
    // The same text again: the same translation is fresh, and needs no waiting.
    const int reads = m_page.reads;
    const auto same = page.translate(QStringLiteral("甲"));
    EXPECT_TRUE(same.ok);
    // Even for the same source, exactly readsBeforeResult reads happen, one per poll until the box
    // stops saying 正在翻译....
    EXPECT_EQ(m_page.reads - reads, m_page.readsBeforeResult);
    // Another text whose page keeps showing the last translation: a failure.
    m_page.translate = [](const QString &) { return QStringLiteral("EN(甲)"); };
    const auto stale = page.translate(QStringLiteral("乙"));
    EXPECT_FALSE(stale.ok);
    EXPECT_EQ(stale.text, QStringLiteral("网页显示的仍是上一条的译文"));
    // A failed translation does not record its source, so the memory still holds 甲.
    EXPECT_EQ(memory.lastSource, QStringLiteral("甲"));
}

TEST_F(TranslateTest, APageThatDoesNotLoadTouchesNothing)
{
    // The page is set up so that it does not load. The test then expects no click, a NothingDone
    // ending and the row unchanged.
    m_browser->setPage(QStringLiteral("https://translate.example/#zh-CN/en/"), {QString(), QString(), false});
    const qint64 id = add(QStringLiteral("标题"), QStringLiteral("描述"));
    TranslateJob job(m_browser);
    const QStringList log = run(job, {{id, true}});
    EXPECT_EQ(job.ending(), App::Job::Ending::NothingDone);
    EXPECT_EQ(m_page.clicks, 0);
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("翻译网页没有打开")));
    EXPECT_EQ(row(id).value("title").toString(), QStringLiteral("标题"));
}

TEST_F(TranslateTest, StopDuringAnItemFinishesThatItem)
{
    const qint64 a = add(QStringLiteral("甲"), QStringLiteral("一"));
    const qint64 b = add(QStringLiteral("乙"), QStringLiteral("二"));
    TranslateJob job(m_browser);
    // The lambda holds job by reference and runs at the first click, which is item a's title. So
    // stop arrives in the middle of an item.
    m_page.translate = [&](const QString &s) {
        job.stop();   // pressed while the first item's title is on the page
        return QStringLiteral("EN(") + s + u')';
    };
    const QStringList log = run(job, {{a, true}, {b, true}});
    // Item a still gets its description translated after the stop. Item b is never started, which
    // makes the ending WithFailures.
    EXPECT_EQ(row(a).value("description").toString(), QStringLiteral("EN(一)"));
    EXPECT_EQ(row(b).value("title").toString(), QStringLiteral("乙"));
    EXPECT_EQ(log.last(), QStringLiteral("执行完毕。请到主界面刷新查看。"));
    EXPECT_EQ(job.ending(), App::Job::Ending::WithFailures);
}
