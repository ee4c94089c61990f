#pragma once
// Turns a fuzz input into text fields. Normally the bytes are UTF-8 and the
// fields are separated by U+0001, so seeds stay readable; a first byte 0xFF
// makes the rest raw UTF-16 so lone surrogates and any code unit occur too.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace Fuzz {

inline QStringList fields(const uint8_t *data, size_t size, int count)
{
    QString all;
    if (size > 0 && data[0] == 0xFF) {
        const size_t units = (size - 1) / 2;
        all.resize(qsizetype(units));
        for (size_t i = 0; i < units; ++i)
            all[qsizetype(i)] = QChar(char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
    } else {
        all = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    QStringList parts = all.split(QChar(1));
    while (parts.size() < count)
        parts.append(QString());
    return parts;
}

// True when the text has no unpaired surrogate (so UTF-8 round trips keep it).
inline bool wellFormed(const QString &s)
{
    return QString::fromUtf8(s.toUtf8()) == s;
}

// A broken property is a crash for the fuzzer.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace Fuzz
