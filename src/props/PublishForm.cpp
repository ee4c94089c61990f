/*
 * Pulls property names and their values out of marketplace publish pages and ajax replies by
 * matching text patterns, not by parsing HTML or JSON. Taobao pages yield a property list, value
 * list and parent options from one module block; Taobao child replies add the properties opened by
 * a parent value. Alibaba pages and level replies are cut into records that aliRecords turns into
 * fields with values. All names pass through webText so entities are decoded and spaces trimmed.
 */
#include "props/PublishForm.h"

#include "web/Encoding.h"
#include "web/TextUtils.h"

#include <QRegularExpression>

namespace Props {

namespace {

// The form and reply texts span many lines, so "." must also match line breaks for the lazy
// patterns to cross them.
const QRegularExpression::PatternOptions kDotAll = QRegularExpression::DotMatchesEverythingOption;

qint64 number(const QString &text)
{
    // Text that is not a whole number gives 0.
    return text.trimmed().toLongLong();
}

// The text of a label or option, tags left out.
QString plain(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return QString(html).remove(tags);
}

// Each record runs from the start marker to the nearest following "standardUnit" key. Inside it,
// every "value": up to the next closing brace gives one value whose pid is the field's fid and
// whose pcid equals its own vid.
QList<AliField> aliRecords(const QString &text, const QString &start, qint64 topcid)
{
    QList<AliField> out;
    const QRegularExpression record(QRegularExpression::escape(start) + QStringLiteral(".*?\"standardUnit\""), kDotAll);
    static const QRegularExpression value(QStringLiteral("\"value\":.*?\\}"), kDotAll);
    for (auto it = record.globalMatch(text); it.hasNext();) {
        const QString r = it.next().captured(0);
        AliField f;
        f.fid = number(Web::TextBetween(r, u"\"fid\":", u","));
        f.name = webText(Web::TextBetween(r, u"\"name\":\"", u"\""));
        // A field has children only when the childrenFids list holds something other than spaces.
        f.hasChildren = !Web::TextBetween(r, u"\"childrenFids\":[", u"]").trimmed().isEmpty();
        for (auto v = value.globalMatch(r); v.hasNext();) {
            const QString t = v.next().captured(0);
            WebValue wv;
            wv.pid = f.fid;
            wv.vid = number(Web::TextBetween(t, u"\"vid\":", u"}"));
            wv.pcid = wv.vid;
            wv.name = webText(Web::TextBetween(t, u"\"value\":\"", u"\""));
            wv.topcid = topcid;
            f.values << wv;
        }
        out << f;
    }
    return out;
}

} // namespace

QString webText(const QString &text)
{
    return Web::DecodeNumericEntities(text).trimmed();
}

TaobaoForm parseTaobaoPublishForm(const QString &page)
{
    TaobaoForm form;
    // The property module opens with either of two class orders, and the first one present in the
    // page is used.
    static const QString starts[] = {
        QStringLiteral("<div id=\"J_module-property\" class=\"module-form module-property \">"),
        QStringLiteral("<div id=\"J_module-property\" class=\"module-property module-form \">")};
    int from = -1;
    for (const QString &s : starts) {
        from = page.indexOf(s);
        if (from >= 0)
            break;
    }
    // Without the module, an empty form is returned with found left false.
    if (from < 0)
        return form;
    // The block ends at the title label, or at the end of the page when that label is missing.
    int to = page.indexOf(QStringLiteral("宝贝标题：</label>"), from);
    if (to < 0)
        to = page.size();
    const QString block = page.mid(from, to - from);
    form.found = true;

    static const QRegularExpression li(QStringLiteral("<li.*?</span>"), kDotAll);
    static const QRegularExpression select(QStringLiteral("<select name=\"cp_.*?</select>"), kDotAll);
    static const QRegularExpression option(QStringLiteral("<option.*?</option>"), kDotAll);
    static const QRegularExpression checkbox(QStringLiteral("<input type=\"checkbox\" name=\"cp_.*?</label>"), kDotAll);
    QList<QRegularExpressionMatch> items;
    for (auto it = li.globalMatch(block); it.hasNext();)
        items << it.next();
    for (int i = 0; i < items.size(); ++i) {
        // Each match runs from a "<li" to the first following "</span>" and gives the property's
        // label.
        const QString head = items[i].captured(0);
        // A property's fields run up to the next property.
        const int end = i + 1 < items.size() ? items[i + 1].capturedStart() : block.size();
        const QString part = block.mid(items[i].capturedStart(), end - items[i].capturedStart());
        // The pid is taken from the li's spu_ id, failing that from the select's name, failing
        // that from a checkbox name.
        QString id = Web::TextBetween(head, u"<li class=\"J_spu-property\" id=\"spu_", u"\"");
        if (id.isEmpty())
            id = Web::TextBetween(part, u"<select name=\"cp_", u"\"");
        if (id.isEmpty())
            id = Web::TextBetween(part, u"<input type=\"checkbox\" name=\"cp_", u"\"");
        const qint64 pid = number(id);
        const QString name = webText(Web::TextBetween(head, u"class=\"label-title\">", u"："));
        form.props << WebProp{pid, name, 0, 0};
        // Example: with pid 20000 the prefix is value="20000:, so an option value="20000:123"
        // yields vid 123.
        const QString valuePrefix = QStringLiteral("value=\"") + QString::number(pid) + u':';
        const QRegularExpressionMatch list = select.match(part);
        if (list.hasMatch()) {
            for (auto o = option.globalMatch(list.captured(0)); o.hasNext();) {
                const QString t = o.next().captured(0);
                const qint64 vid = number(Web::TextBetween(t, valuePrefix, u"\""));
                const int gt = t.indexOf(u'>');
                // The option's label is the text between the first '>' and the last "</option>",
                // with inner tags removed.
                const QString vname = webText(plain(t.mid(gt + 1, t.lastIndexOf(QStringLiteral("</option>")) - gt - 1)));
                form.values << WebValue{pid, vid, vname, vid, 0};
                // Only marked options with a nonzero vid are recorded as parent values that open
                // child properties.
                if (t.contains(QStringLiteral("class=\"J_father\"")) && vid != 0)
                    form.fathers << FatherOption{pid, vid, vname};
            }
        }
        for (auto c = checkbox.globalMatch(part); c.hasNext();) {
            const QString t = c.next().captured(0);
            const qint64 vid = number(Web::TextBetween(t, valuePrefix, u"\""));
            const int gt = t.indexOf(QStringLiteral("\">"));
            // The "\">" match is two characters long, hence +2 and -2 around the label text.
            const QString vname = webText(plain(t.mid(gt + 2, t.lastIndexOf(QStringLiteral("</label>")) - gt - 2)));
            form.values << WebValue{pid, vid, vname, vid, 0};
        }
    }
    return form;
}

TaobaoChildren parseTaobaoChildren(const QString &reply, qint64 parentPid, qint64 parentVid)
{
    TaobaoChildren out;
    static const QRegularExpression child(QStringLiteral("\\[.*?,\\ {.*?\\}"), kDotAll);
    static const QRegularExpression value(QStringLiteral("\\:\\[\".*?\\]"), kDotAll);
    // Each match runs from '[' to the first following ", {...}" and describes one child property;
    // its pid follows =[" and its name follows the first ", ".
    for (auto it = child.globalMatch(reply); it.hasNext();) {
        const QString t = it.next().captured(0);
        const qint64 pid = number(Web::TextBetween(t, u"=[\"", u"\""));
        out.props << WebProp{pid, webText(Web::TextBetween(t, u"\", \"", u"\"")), parentVid, 0};
        for (auto v = value.globalMatch(t); v.hasNext();) {
            const QString vt = v.next().captured(0);
            // Values carry parentPid and parentVid, with the value id after :[" and its name after
            // the next ", ".
            out.values << WebValue{parentPid, number(Web::TextBetween(vt, u":[\"", u"\"")),
                                   webText(Web::TextBetween(vt, u"\", \"", u"\"")), parentVid, 0};
        }
    }
    return out;
}

AliForm parseAlibabaForm(const QString &page)
{
    AliForm form;
    // The properties data ends at the first "'>" after the div; &quot; is turned back into quotes
    // so the key patterns below can match.
    QString text = Web::TextBetween(page, u"<div id=\"properties\"", u"'>");
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    form.topcid = number(Web::TextBetween(text, u"\"topCategoryId\":\"", u"\""));
    form.fields = aliRecords(text, QStringLiteral("\"attrType\""), form.topcid);
    return form;
}

QList<AliField> parseAlibabaLevel(const QString &reply, qint64 topcid)
{
    // Level replies are plain JSON text, so records start at each "fid": key instead of
    // "attrType".
    return aliRecords(reply, QStringLiteral("\"fid\":"), topcid);
}

} // namespace Props
