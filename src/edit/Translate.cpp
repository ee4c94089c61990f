/*
 * Drives a translation web page in the shared browser to translate item titles and descriptions,
 * then writes the results back. Each page action is a small script built by elementScript that
 * finds an element by id and answers with an OK: or ERR: prefix. answer turns that reply into
 * either a value or a reason. PageTranslator chains these steps into open and translate, pausing
 * through the supplied callback and checking each result against TranslateMemory. TranslateJob
 * runs the checked entries through one PageTranslator, reading and updating rows through ItemStore
 * and counting successes and failures.
 */
#include "edit/Translate.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "web/Browser.h"
#include "web/PageFetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace Edit {

namespace {

// A text as a script's string literal.
QString literal(const QString &text)
{
    // A compact JSON array of one string, with its brackets cut off, is a quoted and escaped
    // script string. For example, a"b becomes "a\"b".
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Every script answers "OK:" + value or "ERR:" + why.
QString elementScript(const QString &id, const QString &body)
{
    // The two-argument arg fills %1 and %2 in one pass, so a '%' inside the id literal or the body
    // is not substituted again.
    return QStringLiteral("(function(){try{var e=document.getElementById(%1);"
                          "if(!e)return 'ERR:找不到网页元素 '+%1;%2}catch(x){return 'ERR:'+x;}})()")
        .arg(literal(id), body);
}

std::optional<QString> answer(const std::optional<QString> &raw, QString *why)
{
    // A null reply means the script never ran. A reply with neither prefix is passed on whole as
    // the reason.
    if (!raw) {
        *why = QStringLiteral("浏览器没有执行网页脚本");
        return std::nullopt;
    }
    if (raw->startsWith(QLatin1String("OK:")))
        return raw->mid(3);
    *why = raw->startsWith(QLatin1String("ERR:")) ? raw->mid(4) : *raw;
    return std::nullopt;
}

} // namespace

const QStringList &translateDirectionNames()
{
    static const QStringList names{QStringLiteral("中-->英"), QStringLiteral("日-->中"), QStringLiteral("中-->日"),
                                   QStringLiteral("英-->中"), QStringLiteral("日-->英"), QStringLiteral("英-->日")};
    return names;
}

QString languageFragment(TranslateDirection d)
{
    switch (d) {
    case TranslateDirection::ZhEn: return QStringLiteral("#zh-CN/en/");
    case TranslateDirection::JaZh: return QStringLiteral("#ja/zh-CN/");
    case TranslateDirection::ZhJa: return QStringLiteral("#zh-CN/ja/");
    case TranslateDirection::EnZh: return QStringLiteral("#en/zh-CN/");
    case TranslateDirection::JaEn: return QStringLiteral("#ja/en/");
    case TranslateDirection::EnJa: return QStringLiteral("#en/ja/");
    }
    // Reached only for a value outside the enum's named directions.
    return QStringLiteral("#zh-CN/en/");
}

QString defaultTranslatePageUrl()
{
    return QStringLiteral("https://translate.google.cn/");
}

QString translatePageAddress(const QString &page, TranslateDirection d)
{
    // Everything before the first '#' is kept. For example, "page#ja/en/" with EnZh becomes
    // "page#en/zh-CN/".
    return page.section(u'#', 0, 0) + languageFragment(d);
}

QString setSourceScript(const QString &text)
{
    // Input and textarea elements take the text as their value, and any other element takes it as
    // innerText.
    return elementScript(QStringLiteral("source"),
                         QStringLiteral("var t=%1;if(e.tagName=='TEXTAREA'||e.tagName=='INPUT')e.value=t;"
                                        "else e.innerText=t;return 'OK:';")
                             .arg(literal(text)));
}

QString clickScript(const QString &id)
{
    return elementScript(id, QStringLiteral("e.click();return 'OK:';"));
}

QString readScript(const QString &id)
{
    return elementScript(id, QStringLiteral("return 'OK:'+(e.innerText||'');"));
}

PageTranslator::PageTranslator(Web::Browser &browser, const TranslatePacing &pacing, TranslateMemory &memory,
                               std::function<bool(int)> pause)
    : m_browser(browser), m_pacing(pacing), m_memory(memory), m_pause(std::move(pause))
{
}

bool PageTranslator::open(const QString &address, QString *why)
{
    m_browser.navigate(address);
    // A load that failed completes too, with the engine's error page.
    if (!m_browser.waitForLoad(m_pacing.pageLoadMs)
        || Web::IsBrowserErrorPage(m_browser.documentHtml())) {
        *why = QStringLiteral("翻译网页没有打开：") + address;
        return false;
    }
    // The switch is a convenience of the page; a page without it still translates.
    QString ignored;
    // The click's outcome is ignored, so a page without the switch still opens.
    click(QStringLiteral("gt-otf-switch"), &ignored);
    m_pause(m_pacing.afterOpenMs);
    return true;
}

bool PageTranslator::setSource(const QString &text, QString *why)
{
    return answer(m_browser.runScript(setSourceScript(text)), why).has_value();
}

bool PageTranslator::click(const QString &id, QString *why)
{
    return answer(m_browser.runScript(clickScript(id)), why).has_value();
}

std::optional<QString> PageTranslator::read(const QString &id, QString *why)
{
    return answer(m_browser.runScript(readScript(id)), why);
}

PageTranslator::Result PageTranslator::translate(const QString &text)
{
    // Blank text succeeds with an empty translation, without touching the page or the memory.
    if (text.trimmed().isEmpty())
        return {true, QString()};
    QString why;
    // Clear what the page still shows, then give it the text.
    if (!setSource(QString(), &why))
        return {false, why};
    m_pause(m_pacing.clearMs);
    if (!click(QStringLiteral("gt-submit"), &why))
        return {false, why};
    m_pause(m_pacing.clearMs);
    if (!setSource(text, &why))
        return {false, why};
    m_pause(m_pacing.afterTextMs);
    if (!click(QStringLiteral("gt-submit"), &why))
        return {false, why};
    m_pause(m_pacing.afterSubmitMs);
    // The two pauses add up: with the defaults, 1500 plus 1000 ms pass before the first read.
    m_pause(m_pacing.settleMs);

    // The result box, or the error line when the box is empty.
    const auto readResult = [&]() -> Result {
        const auto box = read(QStringLiteral("result_box"), &why);
        if (!box)
            return {false, why};
        const QString result = box->trimmed();
        if (result.isEmpty()) {
            // The error line is consulted only for an empty box. If it cannot be read or is blank,
            // the empty result stays ok and fails below as having no translation.
            const auto error = read(QStringLiteral("gt-res-error"), &why);
            if (error && !error->trimmed().isEmpty())
                return {false, error->trimmed()};
        }
        return {true, result};
    };
    // Fresh: not empty, not still working, and not the translation of another
    // text that the page still shows.
    const auto fresh = [&](const QString &result) {
        // A result equal to the previous one counts as fresh only for the same source. So two
        // different texts with an identical translation make the second one fail as stale.
        return !result.isEmpty() && !result.contains(QString::fromUtf16(kTranslating))
               && (m_memory.lastResult.isEmpty() || result != m_memory.lastResult || text == m_memory.lastSource);
    };
    Result r = readResult();
    // At most polls extra reads are made, 30 × 300 ms = 9 s with the defaults. A failed read ends
    // the loop at once.
    for (int i = 0; i < m_pacing.polls && r.ok && !fresh(r.text); ++i) {
        m_pause(m_pacing.pollMs);
        r = readResult();
    }
    if (!r.ok)
        return r;
    if (r.text.contains(QString::fromUtf16(kTranslating)))
        return {false, QStringLiteral("网页一直显示“正在翻译...”，没有给出译文")};
    if (r.text.isEmpty())
        return {false, QStringLiteral("网页没有给出译文")};
    if (!fresh(r.text))
        return {false, QStringLiteral("网页显示的仍是上一条的译文")};
    // The memory changes only on success, so a failure leaves the previous pair as the reference.
    m_memory = {r.text, text};
    return r;
}

TranslateJob::TranslateJob(std::shared_ptr<Web::Browser> browser, QObject *parent)
    : App::Job(parent), m_browser(std::move(browser))
{
}

void TranslateJob::run()
{
    log(QStringLiteral("程序准备开始翻译..."));
    // The pauses let the page work; a stop ends the pass before the next
    // item, never in the middle of one.
    PageTranslator page(*m_browser, m_pacing, m_memory, [](int ms) {
        // The pause blocks the job's own thread and always reports true.
        QThread::msleep(ulong(std::max(0, ms)));
        return true;
    });
    QString why;
    if (!page.open(m_address, &why)) {
        log(why);
        log(QStringLiteral("执行完毕。请到主界面刷新查看。"));
        setEnding(Ending::NothingDone);
        return;
    }
    App::ItemStore store(App::db());
    int checked = 0;
    bool stopped = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        // Progress is emitted before the stop check, so a stop still shows the position reached.
        emit progress(i, m_entries.size());
        if (isStopped()) {
            stopped = true;
            break;
        }
        if (!m_entries[i].checked)
            continue;
        ++checked;
        const int n = i + 1;
        QVariantMap row;
        try {
            row = store.row(m_entries[i].id, {QStringLiteral("title"), QStringLiteral("description")});
        } catch (const App::DbError &e) {
            ++m_failed;
            log(QStringLiteral("%1,读取宝贝失败: %2").arg(n).arg(e.message()));
            continue;
        }
        // An item deleted since listing is skipped without counting as a failure.
        if (row.isEmpty()) {
            log(QStringLiteral("第 %1 个宝贝（id %2）已不存在，跳过。").arg(n).arg(m_entries[i].id));
            continue;
        }
        const QString title = row.value(QStringLiteral("title")).toString();
        const QString desc = row.value(QStringLiteral("description")).toString();
        log(QStringLiteral("正在翻译第 %1 个宝贝: ").arg(n) + title);
        QThread::msleep(ulong(std::max(0, m_pacing.beforeItemMs)));
        const PageTranslator::Result t = page.translate(title);
        // A failed title skips the description, and nothing is written unless both texts
        // translate.
        if (!t.ok) {
            ++m_failed;
            log(QStringLiteral("%1,翻译标题失败: ").arg(n) + t.text);
            continue;
        }
        QThread::msleep(ulong(std::max(0, m_pacing.betweenTextsMs)));
        const PageTranslator::Result d = page.translate(desc);
        if (!d.ok) {
            ++m_failed;
            log(QStringLiteral("%1,翻译描述失败: ").arg(n) + d.text);
            continue;
        }
        try {
            store.updateOne(m_entries[i].id, {{QStringLiteral("title"), t.text}, {QStringLiteral("description"), d.text}});
        } catch (const App::DbError &e) {
            ++m_failed;
            log(QStringLiteral("%1,保存失败，未修改: %2").arg(n).arg(e.message()));
            continue;
        }
        ++m_translated;
        log(QStringLiteral("%1,成功: ").arg(n) + t.text);
    }
    emit progress(m_entries.size(), m_entries.size());
    log(QStringLiteral("执行完毕。请到主界面刷新查看。"));
    // A stop before any checked item still ends as WithFailures. A run with no failures and no
    // stop leaves the ending unset here.
    if (checked == 0 && !stopped)
        setEnding(Ending::NothingDone);
    else if (stopped || m_failed > 0)
        setEnding(Ending::WithFailures);
}

} // namespace Edit
