/*
 * Turns EUC-JP bytes into Shift_JIS by arithmetic and Shift_JIS codes into characters through a
 * text table read from a file; TableDecode chains the two for pages read one character per byte.
 */
#include "JapaneseTable.h"

#include "app/AppPath.h"

#include <QDir>
#include <QFile>

namespace Custom {

QByteArray EucToSjis(const QByteArray &euc)
{
    QByteArray out;
    out.reserve(euc.size());
    for (qsizetype i = 0; i < euc.size(); ++i) {
        const int c = quint8(euc[i]);
        // Bytes up to 128, byte 255, and a lead byte with nothing after it pass through alone.
        if (c <= 128 || c > 254 || i + 1 >= euc.size()) {
            out += char(c);
            continue;
        }
        const int d = quint8(euc[++i]);
        if (c == 142) {
            out += char(d);
            continue;
        }
        const int a = c & 0x7f;
        const int b = d & 0x7f;
        // Example: EUC pair B0 A1 gives a 48 and b 33, lead 49/2 + 112 = 136 and, a being even,
        // trail 159, so Shift_JIS 88 9F.
        const int lead = (a + 1) / 2 + (a > 94 ? 176 : 112);
        int trail;
        if (a % 2 == 0)
            trail = b + 126;
        else
            trail = b < 96 ? b + 31 : b + 32;
        out += char(lead);
        out += char(trail);
    }
    return out;
}

QString SjisTable::programFile()
{
    return QDir(App::AppPath()).filePath(QStringLiteral("sjis.txt"));
}

QString SjisTable::missingMessage(const QString &path)
{
    return QStringLiteral("找不着解码文件：") + QDir::toNativeSeparators(path) + QStringLiteral(" ,程序无法解码!");
}

std::optional<SjisTable> SjisTable::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    SjisTable t;
    const QString text = QString::fromUtf8(f.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf(u'=');
        // Lines without a key before '=' or a character after it are skipped; keys are uppercased
        // to match decode's hex, and a repeated key keeps its last value.
        if (eq <= 0 || eq + 1 >= line.size())
            continue;
        t.m_map.insert(line.left(eq).toString().toUpper(), line.mid(eq + 1).toString());
    }
    return t;
}

QString SjisTable::decode(const QByteArray &sjis) const
{
    auto hex = [](int c) { return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper(); };
    QString out;
    for (qsizetype i = 0; i < sjis.size(); ++i) {
        const int c = quint8(sjis[i]);
        if (c <= 128) {
            out += QChar(c);
            continue;
        }
        // Half-width katakana are one byte in Shift_JIS: taking them with the
        // next byte would lose that one too.
        if (c >= 0xA1 && c <= 0xDF) {
            out += m_map.value(hex(c));
            continue;
        }
        // A lead byte at the very end has no partner and is dropped.
        if (i + 1 >= sjis.size())
            break;
        const int d = quint8(sjis[++i]);
        out += m_map.value(hex(c) + hex(d));
    }
    return out;
}

QString TableDecode(const QString &bytesAsText, const SjisTable *table)
{
    // Without a table every pair gives nothing: the single-byte characters are left.
    static const SjisTable none;
    return (table ? *table : none).decode(EucToSjis(bytesAsText.toLatin1()));
}

} // namespace Custom
