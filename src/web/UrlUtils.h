#pragma once
// Address helpers for links and picture addresses found in pages.
#include <QAnyStringView>
#include <QString>
#include <QStringView>

namespace Web {

// Value of the query parameter `key`, in lower case; empty when absent.
QString UrlParam(QStringView address, QAnyStringView key);

// Makes a page link absolute: "//host/x" and "/host/x" become "http://host/x",
// an address holding "http://" or "https://" stays; anything else (relative
// paths, "#", "javascript:") gives empty. The text is trimmed first.
QString AbsoluteUrl(QStringView address);

// Strips a picture address's size/quality suffix (".jpg_400x400q90.jpg" ->
// ".jpg"; likewise ".png_" and ".gif_"), so it points at the full picture.
QString PlainImageUrl(const QString &address);

// Last path segment without query, fragment or '&' tail; trimmed.
QString UrlFileName(QStringView address);

} // namespace Web
