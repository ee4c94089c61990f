#pragma once
// Rendered text of an HTML page, for parsers that need what a reader sees.
#include <QString>

namespace Web {

// The body's text with tags removed, entities resolved and block elements as
// line breaks, trimmed. Scripts, styles and titles are left out; nothing is
// fetched. One pass in time linear in the length, whatever the markup (no
// document is built). Empty stays empty. Safe on any thread.
QString HtmlToText(const QString &html);

} // namespace Web
