#include "export/PackageReader.h"

#include "export/PackageColumns.h"
#include "web/TextUtils.h"

#include <QStringDecoder>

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

QList<PackageRecord> splitPackageRecords(QStringView text, int *openQuoteLine)
{
    QList<PackageRecord> records;
    QString current;
    current.reserve(4096);
    bool outside = true;
    int line = 1;
    int start = 1;
    bool hasContent = false; // anything but blanks in `current`
    const auto flush = [&] {
        if (hasContent)
            records.append({current, start});
        current.clear();
        hasContent = false;
    };
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n') {
            ++line;
            if (outside) {
                flush();
                start = line;
            }
            continue;
        }
        if (c == u'\r')
            continue;
        if (c == u'"')
            outside = !outside;
        else if (c == u'\t' && !outside)
            continue;
        if (!hasContent && c != u'\t' && !ch.isSpace())
            hasContent = true;
        current += ch;
    }
    flush(); // a last record without its line feed
    if (openQuoteLine)
        *openQuoteLine = outside ? 0 : start; // the record that swallowed the rest
    return records;
}

QStringList packageFields(const QString &record)
{
    QStringList fields = record.split(u'\t');
    for (QString &f : fields) {
        if (f.size() > 1 && f.startsWith(u'"') && f.endsWith(u'"'))
            f = f.mid(1, f.size() - 2);
    }
    return fields;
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

QVariant PackageColumnMap::value(const Entry &e, QString text)
{
    switch (e.def->conversion) {
    case Conversion::Text:
        // The writer doubled the quotes of these fields: one quote again,
        // or every round trip would double them once more.
        if (e.def->quoting == Quoting::Doubled)
            text.replace(QLatin1String("\"\""), QLatin1String("\""));
        return text;
    case Conversion::Whole: {
        bool ok = false;
        const qint64 v = Web::Trim(text).toLongLong(&ok);
        return ok ? v : qint64(e.def->fallback);
    }
    case Conversion::Decimal: {
        bool ok = false;
        const double v = Web::Trim(text).toDouble(&ok);
        return ok ? v : e.def->fallback;
    }
    case Conversion::Flag:
        return Web::Trim(text) == QLatin1String("1");
    }
    return {};
}

QVariantList PackageColumnMap::row(const QStringList &fields) const
{
    QVariantList out(m_order.size());
    // A later field of the same column wins, as in values().
    for (const Entry &e : m_columns)
        if (e.position < fields.size())
            out[e.slot] = value(e, fields[e.position]);
    return out;
}

QVariantMap PackageColumnMap::values(const QStringList &fields) const
{
    QVariantMap out;
    for (const Entry &e : m_columns)
        if (e.position < fields.size())
            out.insert(e.column, value(e, fields[e.position]));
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
