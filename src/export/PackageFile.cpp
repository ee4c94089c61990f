#include "export/PackageFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace Export {

namespace {

QString roundTrip(const QString &text, const char *codec)
{
    QStringEncoder enc(codec);
    QStringDecoder dec(codec);
    if (!enc.isValid() || !dec.isValid())
        return text;
    return dec.decode(enc.encode(text));
}

// What every BMP character becomes after one pass through a double-byte code
// page, built once from the codec itself: one character, or nothing (the codec
// drops default-ignorable characters such as the soft hyphen). The table gives
// exactly the codec's result without converting the whole package twice.
class PassTable
{
public:
    explicit PassTable(const char *codec)
    {
        // Each character followed by a line feed, which every code page keeps.
        QString all;
        all.reserve(0x20000);
        for (int c = 1; c < 0x10000; ++c) {
            if (c != u'\n' && !QChar::isSurrogate(char32_t(c)))
                all += QChar(char16_t(c));
            all += u'\n';
        }
        const QStringList back = roundTrip(all, codec).split(u'\n');
        if (back.size() != 0x10000)
            return;
        m_map.assign(0x10000, Dropped);
        m_map[0] = 0;
        m_map[u'\n'] = u'\n';
        for (int c = 1; c < 0x10000; ++c) {
            if (c == u'\n' || QChar::isSurrogate(char32_t(c)))
                continue;
            const QString &piece = back[c - 1];
            // U+FFFF as a result would read as "dropped": no code page gives it.
            if (piece.size() > 1 || (piece.size() == 1 && piece[0].unicode() == Dropped)) {
                m_map.clear();
                return;
            }
            if (piece.size() == 1)
                m_map[c] = piece[0].unicode();
        }
        for (char16_t c = 0; c < 0x80; ++c)
            m_asciiKept = m_asciiKept && m_map[c] == c;
    }
    bool isValid() const { return !m_map.empty(); }
    // Every ASCII character comes through as it is (the usual case).
    bool keepsAscii() const { return m_asciiKept; }

    // The character c becomes, or Dropped when the code page drops it.
    char16_t map(char16_t c) const { return m_map[c]; }

    static constexpr char16_t Dropped = 0xffff;

private:
    std::vector<char16_t> m_map;
    bool m_asciiKept = true;
};

const PassTable *passTable(SaveEncoding encoding)
{
    static const PassTable gbk("GBK");
    static const PassTable big5("Big5");
    const PassTable *table = encoding == SaveEncoding::Big5 ? &big5 : &gbk;
    return encoding != SaveEncoding::Unicode && table->isValid() ? table : nullptr;
}

const char *codecName(SaveEncoding encoding) { return encoding == SaveEncoding::Big5 ? "Big5" : "GBK"; }

// Calls out(c) for every character of `text` after the encoding pass.
template<typename Out>
void forEachPassed(QStringView text, const PassTable &table, Out out)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
                ++p; // a character beyond the BMP: one substitute
            out(u'?');
        } else if (const char16_t m = table.map(c); m != PassTable::Dropped) {
            out(m);
        }
    }
}

// The end of the run from p of ASCII characters other than CR and LF.
const char16_t *plainAsciiEnd(const char16_t *p, const char16_t *end)
{
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; p + 8 <= end; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i plain = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)),
                                               _mm_cmpeq_epi16(_mm_and_si128(v, high), zero));
        const int mask = _mm_movemask_epi8(plain);
        if (mask != 0xffff)
            return p + qCountTrailingZeroBits(quint32(~mask & 0xffff)) / 2;
    }
#endif
    while (p < end && *p < 0x80 && *p != u'\r' && *p != u'\n')
        ++p;
    return p;
}

} // namespace

QString passThroughEncoding(const QString &text, SaveEncoding encoding)
{
    if (encoding == SaveEncoding::Unicode)
        return text;
    const PassTable *table = passTable(encoding);
    if (!table)
        return roundTrip(text, codecName(encoding));
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    forEachPassed(text, *table, [&o](char16_t c) { *o++ = c; });
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

QByteArray packageBytes(const QStringList &lines, SaveEncoding encoding)
{
    // Done in one pass over the lines, as if joined by LF: encoding pass, line
    // ends, UTF-16LE; the package text is never copied into one string.
    const PassTable *table = passTable(encoding);
    const bool fallback = !table && encoding != SaveEncoding::Unicode;

    // Room for the BOM, every character, the break after each line and the
    // last CR LF; a lone CR or LF inside a line (rare: descriptions are
    // flattened) takes one more, and the room is checked as it is used.
    qsizetype size = 1 + 2;
    for (const QString &line : lines)
        size += line.size() + 2;
    QByteArray bytes(size * 2, Qt::Uninitialized);
    char *o = bytes.data();
    const auto room = [&](qsizetype units) {
        if (o + units * 2 <= bytes.constData() + bytes.size())
            return;
        const qsizetype at = o - bytes.constData();
        bytes.resize(bytes.size() + std::max<qsizetype>(units * 2, bytes.size() / 8));
        o = bytes.data() + at;
    };
    const auto put = [&o](char16_t c) {
        *o++ = char(c & 0xff);
        *o++ = char(c >> 8);
    };
    put(0xFEFF);
    // Every break (CR LF, lone CR, lone LF) becomes CR LF, and the last line
    // gets one too; a break at the very end adds no empty line.
    bool pendingCr = false; // a CR was written; an LF right after it belongs to it
    bool atLineStart = true;
    const auto writeChar = [&](char16_t c) {
        if (c == u'\n' && pendingCr) {
            pendingCr = false;
            return;
        }
        pendingCr = false;
        if (c == u'\r' || c == u'\n') {
            room(2);
            put(u'\r');
            put(u'\n');
            pendingCr = c == u'\r';
            atLineStart = true;
            return;
        }
        room(1);
        put(c);
        atLineStart = false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            writeChar(u'\n');
        if (table && table->keepsAscii()) {
            // Runs of ASCII without a break go through whole; the rest one by one.
            const char16_t *p = reinterpret_cast<const char16_t *>(lines[i].utf16());
            const char16_t *end = p + lines[i].size();
            while (p < end) {
                const char16_t *run = p;
                p = plainAsciiEnd(p, end);
                if (p > run) {
                    room(p - run);
                    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                        std::memcpy(o, run, (p - run) * 2);
                        o += (p - run) * 2;
                    } else {
                        for (const char16_t *c = run; c < p; ++c)
                            put(*c);
                    }
                    pendingCr = false;
                    atLineStart = false;
                }
                for (; p < end && (*p >= 0x80 || *p == u'\r' || *p == u'\n'); ++p) {
                    const char16_t c = *p;
                    if (c == u'\r' || c == u'\n') {
                        writeChar(c);
                    } else if (QChar::isSurrogate(c)) {
                        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
                            ++p; // a character beyond the BMP: one substitute
                        writeChar(u'?');
                    } else if (const char16_t m = table->map(c); m == u'\r' || m == u'\n') {
                        writeChar(m);
                    } else if (m != PassTable::Dropped) {
                        room(1);
                        put(m);
                        pendingCr = false;
                        atLineStart = false;
                    }
                }
            }
        } else if (table) {
            forEachPassed(lines[i], *table, writeChar);
        } else {
            const QString text = fallback ? roundTrip(lines[i], codecName(encoding)) : lines[i];
            for (const QChar c : text)
                writeChar(c.unicode());
        }
    }
    if (!atLineStart) {
        room(2);
        put(u'\r');
        put(u'\n');
    }
    bytes.truncate(o - bytes.constData());
    return bytes;
}

QByteArray packageBytes(const QString &text, SaveEncoding encoding)
{
    return packageBytes(QStringList{text}, encoding);
}

bool writePackageFile(const QString &path, const QStringList &lines, SaveEncoding encoding, QString *error)
{
    const QByteArray bytes = packageBytes(lines, encoding);
    QSaveFile file(path);
    QString why;
    // Unbuffered and flushed before the commit: a buffered write that fails
    // only when the file is closed (a full disk) would still be renamed into
    // place by commit(), leaving an empty package under the final name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        why = file.errorString();
    else if (file.write(bytes) != bytes.size())
        why = file.errorString();
    else if (!file.flush())
        why = file.errorString();
    else if (!file.commit())
        why = file.errorString();
    if (why.isEmpty())
        return true;
    file.cancelWriting();
    if (error)
        *error = QStringLiteral("写入数据包失败: ") + QFileInfo(path).absoluteFilePath() + QStringLiteral(" (")
                 + why + QStringLiteral(")，数据包没有保存。");
    return false;
}

} // namespace Export
