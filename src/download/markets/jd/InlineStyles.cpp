/*
 * Turns a description's class attributes into inline style attributes, using the rules of its
 * first style block, so the HTML keeps its look without the sheet. The sheet text is cut out of
 * the element. Each pass rewrites the first class attribute left, and every identical copy with
 * it. A pass cap sets bounded when classes remain.
 */
#include "InlineStyles.h"

#include "PageText.h"

namespace Jd {

using namespace Text;

QString StylePassesMessage()
{
    return QStringLiteral("处理STYLE数量超过指定数量，程序自行跳出.");
}

namespace {

// The body of the rule of one class name, or empty.
QString ruleBody(const QString &sheet, const QString &name)
{
    // Rules are looked up as ".name {", then ".name{", then ".name " with its brace removed.
    const QString dot = u'.' + name;
    QString body = Web::TextBetween(sheet, dot + QStringLiteral(" {"), u"}");
    if (body.isEmpty())
        body = Web::TextBetween(sheet, dot + u'{', u"}");
    if (body.isEmpty())
        body = Web::TextBetween(sheet, dot + u' ', u"}").remove(u'{');
    return body;
}

} // namespace

InlinedStyles InlineStyles(const QString &description)
{
    InlinedStyles out;
    out.html = description;
    QString sheet = Web::TextBetween(description, u"<style>", u"</style>");
    if (!sheet.isEmpty()) {
        // The element stays, empty.
        const qsizetype at = Web::IndexOfText(out.html, u"<style>") + 7;
        out.html.remove(at, sheet.size());
        sheet.remove(QStringLiteral("\\t"));
        const QString classMark = QStringLiteral(" class=\"");
        for (int pass = 0; Web::ContainsText(out.html, classMark); ++pass) {
            if (pass == kMaxStylePasses) {
                out.bounded = true;
                break;
            }
            const QString list = Web::TextBetween(out.html, classMark, u"\"");
            QStringList bodies;
            const QStringList names = list.split(u' ', Qt::SkipEmptyParts);
            // Only the first three names of an attribute are used.
            for (qsizetype i = 0; i < names.size() && i < 3; ++i)
                bodies << ruleBody(sheet, names[i]);
            // A quote inside a rule (a font name) would end the attribute.
            const QString style = bodies.join(u' ').replace(u'"', u'\'');
            out.html.replace(classMark + list + u'"', QStringLiteral(" style=\"") + style + u'"', Qt::CaseInsensitive);
        }
    }
    out.html.replace(QStringLiteral("image:url(//"), QStringLiteral("image:url(http://"), Qt::CaseInsensitive);
    return out;
}

} // namespace Jd
