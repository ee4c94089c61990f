#pragma once
// Text as the item database stores it (UTF-8) into a QString. The same result
// as QString::fromUtf8, which decodes everything past ASCII one byte at a
// time; item texts are mostly Chinese, three bytes a character.
#include <QByteArrayView>
#include <QString>

namespace App {

QString fromStoredUtf8(QByteArrayView utf8);

} // namespace App
