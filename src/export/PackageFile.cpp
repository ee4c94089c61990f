#include "export/PackageFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QStringDecoder>
#include <QStringEncoder>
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
            if (piece.size() > 1) {
                m_map.clear();
                return;
            }
            if (piece.size() == 1)
                m_map[c] = piece[0].unicode();
        }
    }
    bool isValid() const { return !m_map.empty(); }

    // The character c becomes, or -1 when the code page drops it.
    int map(char16_t c) const { return m_map[c]; }

    static constexpr int Dropped = -1;

private:
    std::vector<int> m_map;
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
        } else if (const int m = table.map(c); m != PassTable::Dropped) {
            out(char16_t(m));
        }
    }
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

    // Room for the BOM, every character, one more per break and the last CR LF.
    qsizetype size = 1 + 2;
    for (const QString &line : lines) {
        size += line.size() + 2;
        for (const QChar c : line)
            size += (c == u'\r' || c == u'\n');
    }
    QByteArray bytes(size * 2, Qt::Uninitialized);
    char *o = bytes.data();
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
            put(u'\r');
            put(u'\n');
            pendingCr = c == u'\r';
            atLineStart = true;
            return;
        }
        put(c);
        atLineStart = false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            writeChar(u'\n');
        if (table) {
            forEachPassed(lines[i], *table, writeChar);
        } else {
            const QString text = fallback ? roundTrip(lines[i], codecName(encoding)) : lines[i];
            for (const QChar c : text)
                writeChar(c.unicode());
        }
    }
    if (!atLineStart) {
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
