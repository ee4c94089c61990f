#include "export/PackageFile.h"

#include "export/CharScan.h"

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

} // namespace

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

namespace {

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

PackageEncoder::PackageEncoder(SaveEncoding encoding)
    : m_encoding(encoding), m_table(passTable(encoding))
{
}

void PackageEncoder::begin(QByteArray &out)
{
    out.append("\xff\xfe", 2);
}

void PackageEncoder::addLine(QStringView line, QByteArray &out)
{
    QString passed;
    if (!m_table && m_encoding != SaveEncoding::Unicode) {
        passed = roundTrip(line.toString(), codecName(m_encoding));
        line = passed;
    }
    // Every character gives at most two units (a lone break becomes CR LF),
    // and so does the break before the line.
    const qsizetype used = out.size();
    out.resize(used + (line.size() * 2 + 2) * 2);
    char *o = out.data() + used;
    const auto put = [&o](char16_t c) {
        *o++ = char(c & 0xff);
        *o++ = char(c >> 8);
    };
    // Every break (CR LF, lone CR, lone LF) becomes CR LF; an LF right after a
    // CR belongs to it.
    const auto putBreak = [&](char16_t c) {
        if (c == u'\n' && m_pendingCr) {
            m_pendingCr = false;
            return;
        }
        put(u'\r');
        put(u'\n');
        m_pendingCr = c == u'\r';
        m_atLineStart = true;
    };
    const auto putChar = [&](char16_t c) {
        if (c == u'\r' || c == u'\n') {
            putBreak(c);
            return;
        }
        put(c);
        m_pendingCr = false;
        m_atLineStart = false;
    };
    if (!m_first)
        putBreak(u'\n');
    m_first = false;

    const char16_t *p = line.utf16();
    const char16_t *end = p + line.size();
    const bool unicode = !m_table;
    if (unicode || m_table->keepsAscii()) {
        // Runs that come through as they are go whole; the rest one by one.
        while (p < end) {
            const char16_t *run = p;
            p = unicode ? findFirstOf(p, end, u'\r', u'\n', u'\r', u'\n') : plainAsciiEnd(p, end);
            if (p > run) {
                if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                    std::memcpy(o, run, (p - run) * 2);
                    o += (p - run) * 2;
                } else {
                    for (const char16_t *c = run; c < p; ++c)
                        put(*c);
                }
                m_pendingCr = false;
                m_atLineStart = false;
            }
            for (; p < end && (unicode ? (*p == u'\r' || *p == u'\n') : (*p >= 0x80 || *p == u'\r' || *p == u'\n'));
                 ++p) {
                const char16_t c = *p;
                if (unicode || c == u'\r' || c == u'\n') {
                    putChar(c);
                } else if (QChar::isSurrogate(c)) {
                    if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
                        ++p; // a character beyond the BMP: one substitute
                    putChar(u'?');
                } else if (const char16_t m = m_table->map(c); m != PassTable::Dropped) {
                    putChar(m);
                }
            }
        }
    } else {
        forEachPassed(line, *m_table, putChar);
    }
    out.truncate(o - out.constData());
}

void PackageEncoder::end(QByteArray &out)
{
    // A break at the very end adds no empty line.
    if (!m_atLineStart)
        out.append("\r\0\n\0", 4);
    m_atLineStart = true;
}

QByteArray packageBytes(const QStringList &lines, SaveEncoding encoding)
{
    QByteArray bytes;
    qsizetype size = 1 + 2;
    for (const QString &line : lines)
        size += line.size() + 2;
    bytes.reserve(size * 2);
    PackageEncoder encoder(encoding);
    encoder.begin(bytes);
    for (const QString &line : lines)
        encoder.addLine(line, bytes);
    encoder.end(bytes);
    return bytes;
}

QByteArray packageBytes(const QString &text, SaveEncoding encoding)
{
    return packageBytes(QStringList{text}, encoding);
}

PackageWriter::PackageWriter(const QString &path, SaveEncoding encoding)
    : m_file(path), m_encoder(encoding)
{
}

PackageWriter::~PackageWriter()
{
    discard();
}

bool PackageWriter::open()
{
    // Unbuffered, and flushed before the commit: a buffered write that fails
    // only when the file is closed (a full disk) would still be renamed into
    // place by commit(), leaving an empty package under the final name.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    m_buffer.reserve(kChunk + kChunk / 4);
    m_encoder.begin(m_buffer);
    return true;
}

bool PackageWriter::addLine(QStringView line)
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return false;
    m_encoder.addLine(line, m_buffer);
    return m_buffer.size() < kChunk || writeBuffer();
}

bool PackageWriter::writeBuffer()
{
    if (m_file.write(m_buffer) != m_buffer.size())
        return failed();
    m_buffer.truncate(0); // keeps its room for the next piece
    return true;
}

bool PackageWriter::commit()
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return false;
    m_encoder.end(m_buffer);
    if (!writeBuffer())
        return false;
    if (!m_file.flush() || !m_file.commit())
        return failed();
    return true;
}

void PackageWriter::discard()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_buffer.clear();
}

bool PackageWriter::failed()
{
    m_error = QStringLiteral("写入数据包失败: ") + QFileInfo(m_file.fileName()).absoluteFilePath() + QStringLiteral(" (")
              + m_file.errorString() + QStringLiteral(")，数据包没有保存。");
    discard();
    return false;
}

bool writePackageFile(const QString &path, const QStringList &lines, SaveEncoding encoding, QString *error)
{
    PackageWriter writer(path, encoding);
    bool ok = writer.open();
    for (qsizetype i = 0; ok && i < lines.size(); ++i)
        ok = writer.addLine(lines[i]);
    ok = ok && writer.commit();
    if (!ok && error)
        *error = writer.errorText();
    return ok;
}

} // namespace Export
