#include "HtmlToText.h"

#include "TextUtils.h"

#include <QTextDocument>
#include <QVariant>

namespace Web {

namespace {

// A document that never reads anything: no style sheets, pictures or local
// files named by the page.
class OfflineDocument final : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

QString HtmlToText(const QString &html)
{
    if (html.isEmpty())
        return {};
    OfflineDocument doc;
    doc.setHtml(html);
    // Raw text keeps non-breaking spaces as the page wrote them; paragraph and
    // line separators become line breaks and picture placeholders go.
    QString text = doc.toRawText();
    QChar *c = text.data();
    const QChar *end = c + text.size();
    for (; c != end; ++c) {
        if (*c == QChar::ParagraphSeparator || *c == QChar::LineSeparator)
            *c = QLatin1Char('\n');
    }
    text.remove(QChar::ObjectReplacementCharacter);
    return Trim(text);
}

} // namespace Web
