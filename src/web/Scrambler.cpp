/*
 * Converts account text to and from a reversed hex form. Scrambling shifts each UTF-16 code down
 * by the offset, writes it as two hex digits and reverses the whole text; unscrambling reverses,
 * reads the pairs and adds the offset back.
 */
#include "Scrambler.h"

#include "TextUtils.h"

namespace Web {

QString ScrambleText(QStringView text, int offset)
{
    QString hex;
    hex.reserve(text.size() * 2);
    for (QChar c : text) {
        // With offset 3, 'A' (0x41) becomes 3E and 'B' becomes 3F, so "AB" gives "3E3F", which is
        // reversed to "F3E3". A code that falls outside 0..255 after the shift makes the whole
        // result empty.
        const int v = int(c.unicode()) - offset;
        if (v < 0 || v > 0xFF)
            return {};
        hex.append(QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return ReverseText(hex);
}

QString UnscrambleText(QStringView text, int offset)
{
    if (text.size() % 2 != 0)
        return {};
    // The text is reversed back first, so the pairs read in their original order: "F3E3" becomes
    // "3E3F", and 3E + 3 gives 'A'.
    const QString hex = ReverseText(text);
    QString out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i].unicode());
        const int lo = HexDigitValue(hex[i + 1].unicode());
        const int code = hi * 16 + lo + offset;
        // Any non-hex digit gives -1, which makes the whole result empty.
        if (hi < 0 || lo < 0 || code < 0 || code > 0xFFFF)
            return {};
        out.append(QChar(char16_t(code)));
    }
    return out;
}

} // namespace Web
