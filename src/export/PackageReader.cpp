#include "export/PackageReader.h"

#include "export/CharScan.h"
#include "export/PackageColumns.h"
#include "web/TextUtils.h"

#include <QStringDecoder>
#include <charconv>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Export {

namespace {

std::optional<QString> decodeUtf16(QByteArrayView bytes)
{
    const auto decode = [&bytes](QStringDecoder::Encoding enc, int skip) -> std::optional<QString> {
        QStringDecoder dec(enc, QStringDecoder::Flag::Stateless);
        QString text = dec.decode(bytes.sliced(skip));
        if (dec.hasError())
            return std::nullopt;
        return text;
    };
    if (bytes.startsWith("\xff\xfe"))
        return decode(QStringDecoder::Utf16LE, 2);
    if (bytes.startsWith("\xfe\xff"))
        return decode(QStringDecoder::Utf16BE, 2);
    // Without a byte-order mark only a text that names the header columns
    // counts: eight-bit text read as UTF-16 gives nothing of the kind.
    std::optional<QString> text = decode(QStringDecoder::Utf16LE, 0);
    if (text && text->contains(QStringLiteral("宝贝名称")) && text->contains(QStringLiteral("宝贝类目")))
        return text;
    return std::nullopt;
}

// A cut between the two halves of a surrogate pair leaves the first half last.
bool endsInHalfCharacter(const QString &text)
{
    return !text.isEmpty() && text.back().isHighSurrogate();
}

} // namespace

std::optional<QString> decodePackageText(const QByteArray &bytes, bool *incomplete)
{
    if (incomplete)
        *incomplete = false;
    if (bytes.size() % 2 == 0) {
        std::optional<QString> text = decodeUtf16(bytes);
        if (text && !endsInHalfCharacter(*text))
            return text;
    }
    // A package cut short: without its last half character it reads as UTF-16.
    const qsizetype whole = bytes.size() - bytes.size() % 2;
    for (qsizetype length : {whole, whole - 2}) {
        if (length >= bytes.size() || length < 2)
            continue;
        if (decodeUtf16(QByteArrayView(bytes).first(length))) {
            if (incomplete)
                *incomplete = true;
            break;
        }
    }
    return std::nullopt;
}

namespace {

// The next character from p that the record split must look at: a line feed,
// a CR, a double quote, and inside quotes a tab.
const char16_t *nextToSplit(const char16_t *p, const char16_t *end, bool inside)
{
    return findFirstOf(p, end, u'\n', u'\r', u'"', inside ? u'\t' : u'"');
}

// Every pair of double quotes as one, left to right (what replacing "\"\""
// by "\"" gives), in one pass.
QString undoubledQuotes(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
#ifdef __SSE2__
    // Eight characters copied at a time, all of them; after a quote the one
    // that follows it is looked at again (the output never outruns the input).
    const __m128i quote = _mm_set1_epi16(u'"');
    while (p + 8 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, quote));
        if (mask == 0) {
            p += 8;
            o += 8;
            continue;
        }
        const int k = int(qCountTrailingZeroBits(quint32(mask)) / 2) + 1; // up to and with the quote
        p += k;
        o += k;
        if (p < end && *p == u'"')
            ++p;
    }
#endif
    while (p < end) {
        const char16_t c = *p++;
        *o++ = c;
        if (c == u'"' && p < end && *p == u'"')
            ++p;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

// A decimal number as QStringView::toDouble reads it. Plain numbers (an
// optional minus, digits, and a point between digits: what packages hold)
// are read here, to the same correctly rounded value at a fraction of the
// cost; everything else is left to Qt.
double decimal(QStringView text, bool *ok)
{
    const qsizetype n = text.size();
    const auto digit = [&text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    char ascii[24];
    qsizetype i = 0;
    if (n > 0 && n < qsizetype(sizeof ascii) && text[0] == u'-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && i < qsizetype(sizeof ascii) && digit(i))
        ++i;
    bool plain = i > intStart;
    if (plain && i < n && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < n && i < qsizetype(sizeof ascii) && digit(i))
            ++i;
        plain = i > fracStart;
    }
    if (plain && i == n && n < qsizetype(sizeof ascii)) {
        for (qsizetype k = 0; k < n; ++k)
            ascii[k] = char(text[k].unicode());
        double v = 0;
        if (std::from_chars(ascii, ascii + n, v).ptr == ascii + n) {
            *ok = true;
            return v;
        }
    }
    return text.toDouble(ok);
}

// Anything but blanks: tabs and white space do not make a record.
bool hasContent(QStringView record)
{
    for (const QChar c : record)
        if (c != u'\t' && !c.isSpace())
            return true;
    return false;
}

} // namespace

QList<PackageRecord> splitPackageRecords(QStringView text, int *openQuoteLine)
{
    QList<PackageRecord> records;
    QString current;
    bool outside = true;
    int line = 1;
    int start = 1;
    const auto flush = [&] {
        if (hasContent(current))
            records.append({current, start});
        current.clear();
    };
    // Kept characters are copied a run at a time, up to the next one dropped.
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    const char16_t *run = p;
    while ((p = nextToSplit(p, end, !outside)) < end) {
        const char16_t c = *p;
        if (c == u'"') {
            outside = !outside;
            ++p;
            continue;
        }
        current += QStringView(run, p - run);
        run = ++p;
        if (c == u'\n') {
            ++line;
            if (outside) {
                flush();
                start = line;
            }
        }
    }
    current += QStringView(run, end - run);
    flush(); // a last record without its line feed
    if (openQuoteLine)
        *openQuoteLine = outside ? 0 : start; // the record that swallowed the rest
    return records;
}

QStringList packageFields(const QString &record)
{
    QStringList fields;
    for (const QStringView f : packageFieldViews(record))
        fields << f.toString();
    return fields;
}

QList<QStringView> packageFieldViews(QStringView record)
{
    QList<QStringView> fields;
    fields.reserve(64);
    const char16_t *p = record.utf16();
    const char16_t *end = p + record.size();
    for (;;) {
        const char16_t *from = p;
        p = findChar(p, end, u'\t');
        QStringView f(from, p);
        if (f.size() > 1 && f.front() == u'"' && f.back() == u'"')
            f = f.sliced(1, f.size() - 2);
        fields << f;
        if (p == end)
            return fields;
        ++p;
    }
}

PackageColumnMap::PackageColumnMap(const QStringList &header)
{
    // The first position of a name counts (the classic layout names 邮费模版ID twice).
    QStringList seen;
    for (int i = 0; i < header.size(); ++i) {
        const QString name = Web::Trim(header[i]);
        const PackageColumn *def = packageColumn(name);
        if (!def || !def->column || seen.contains(name))
            continue;
        seen << name;
        const QString column = QString::fromLatin1(def->column);
        qsizetype slot = m_order.indexOf(column);
        if (slot < 0) {
            slot = m_order.size();
            m_order << column;
        }
        m_columns.append({i, column, def, int(slot)});
    }
}

void PackageColumnMap::store(const QList<QStringView> &fields,
                             const std::function<void(int slot, QStringView text)> &text,
                             const std::function<void(int slot, const QVariant &value)> &value) const
{
    // A later field of the same column wins.
    for (const Entry &e : m_columns) {
        if (e.position >= fields.size())
            continue;
        const QStringView field = fields[e.position];
        switch (e.def->conversion) {
        case Conversion::Text:
            // The writer doubled the quotes of these fields: one quote again,
            // or every round trip would double them once more.
            if (e.def->quoting == Quoting::Doubled && field.contains(u'"'))
                text(e.slot, undoubledQuotes(field));
            else
                text(e.slot, field);
            break;
        case Conversion::Whole: {
            bool ok = false;
            const qint64 v = Web::Trim(field).toLongLong(&ok);
            value(e.slot, ok ? v : qint64(e.def->fallback));
            break;
        }
        case Conversion::Decimal: {
            bool ok = false;
            const double v = decimal(Web::Trim(field), &ok);
            value(e.slot, ok ? v : e.def->fallback);
            break;
        }
        case Conversion::Flag:
            value(e.slot, Web::Trim(field) == QLatin1String("1"));
            break;
        }
    }
}

QVariantMap PackageColumnMap::values(const QStringList &fields) const
{
    QVariantMap out;
    QList<QStringView> views;
    for (const QString &f : fields)
        views << f;
    store(
        views, [&](int slot, QStringView t) { out.insert(m_order[slot], t.toString()); },
        [&](int slot, const QVariant &v) { out.insert(m_order[slot], v); });
    return out;
}

PackageProblem readPackage(const QByteArray &bytes, PackageContent *content)
{
    bool incomplete = false;
    const std::optional<QString> text = decodePackageText(bytes, &incomplete);
    if (!text)
        return incomplete ? PackageProblem::Incomplete : PackageProblem::NotUtf16;
    int openQuote = 0;
    QList<PackageRecord> records = splitPackageRecords(*text, &openQuote);
    if (openQuote > 0) {
        // Every record after that quote would be glued into one field.
        content->openQuoteLine = openQuote;
        return PackageProblem::OpenQuote;
    }
    qsizetype h = 0;
    while (h < records.size()
           && !(records[h].text.contains(QStringLiteral("宝贝名称")) && records[h].text.contains(QStringLiteral("宝贝类目"))))
        ++h;
    if (h == records.size())
        return PackageProblem::NoHeader;
    if (h + 1 == records.size())
        return PackageProblem::NoItems;
    content->header = records[h].text.split(u'\t');
    content->items = records.mid(h + 1);
    return PackageProblem::None;
}

QString packageProblemText(PackageProblem problem, int line)
{
    QString why;
    switch (problem) {
    case PackageProblem::None:
        return QString();
    case PackageProblem::NotUtf16:
        why = QStringLiteral("文件不是UTF-16编码的数据包。");
        break;
    case PackageProblem::Incomplete:
        why = QStringLiteral("文件不完整（可能没有保存完或复制时被截断），请重新导出或复制一份完整的数据包。");
        break;
    case PackageProblem::OpenQuote:
        why = QStringLiteral("第 %1 行开始的引号一直没有结束，数据包不完整或已损坏，没有导入任何宝贝。").arg(line);
        break;
    case PackageProblem::NoHeader:
        why = QStringLiteral("找不到含“宝贝名称”和“宝贝类目”的表头行。");
        break;
    case PackageProblem::NoItems:
        why = QStringLiteral("表头之后没有宝贝记录。");
        break;
    }
    return QStringLiteral("CSV数据包格式不正确或无宝贝内容，请重试。\n") + why;
}

} // namespace Export
