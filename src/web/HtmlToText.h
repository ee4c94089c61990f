#pragma once
// Rendered text of an HTML page, for parsers that need what a reader sees.
#include <QString>

namespace Web {

// The body's text with tags removed, entities resolved and block elements as
// line breaks, trimmed. Scripts are not run, styles and pictures not loaded, and
// nothing is fetched. Empty stays empty. Safe on any thread.
QString HtmlToText(const QString &html);

} // namespace Web
