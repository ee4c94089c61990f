#pragma once
// Reads a seller-tool package back: the file's text, its records (a quoted
// field may span several lines), the header line, and each record's fields as
// ItemInfo column values. Column names and conversions come from the same
// table the writers use (PackageColumns). Pure functions, no database.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace Export {

struct PackageColumn;

// The text of a UTF-16 package (little-endian with or without its byte-order
// mark, or big-endian with one); nothing when the bytes are not UTF-16 text.
// `incomplete` tells a UTF-16 package cut short (an odd byte count, half a
// character at the end) from a file that is no UTF-16 at all.
std::optional<QString> decodePackageText(const QByteArray &bytes, bool *incomplete = nullptr);

struct PackageRecord {
    QString text; // tabs between fields; line breaks and tabs inside quotes dropped
    int line = 0; // the file line it starts on, from 1
};
// Splits the text into records: a line feed outside quotes ends one, a last
// record without a final line feed counts too, blank records are left out.
// When the text ends inside a quote, `openQuoteLine` gets the line where the
// record holding that quote starts (else 0): every later record is glued into it.
QList<PackageRecord> splitPackageRecords(QStringView text, int *openQuoteLine = nullptr);

// A record's fields, each stripped of one pair of enclosing double quotes.
QStringList packageFields(const QString &record);
// The same as views into the record, without a string per field.
QList<QStringView> packageFieldViews(QStringView record);

// The header names to ItemInfo columns.
class PackageColumnMap
{
public:
    explicit PackageColumnMap(const QStringList &header);
    // The stored values of one record's fields; columns without a field in a
    // short record are left out.
    QVariantMap values(const QStringList &fields) const;
    int size() const { return int(m_columns.size()); }
    // The same values by slot, one slot per name of columns(), without a map
    // or a string per value: texts go to `text` as views (into the record, or
    // while the call lasts into the undoubled text), numbers and flags to
    // `value`. A slot whose field a short record lacks gets no call.
    const QStringList &columns() const { return m_order; }
    void store(const QList<QStringView> &fields, const std::function<void(int slot, QStringView text)> &text,
               const std::function<void(int slot, const QVariant &value)> &value) const;

private:
    struct Entry {
        int position;
        QString column;
        const PackageColumn *def;
        int slot;   // in m_order
    };
    QList<Entry> m_columns;
    QStringList m_order;   // each stored column once, in the order of first appearance
};

struct PackageContent {
    QStringList header;
    QList<PackageRecord> items; // the records after the header
    int openQuoteLine = 0;      // with PackageProblem::OpenQuote
};
enum class PackageProblem { None, NotUtf16, Incomplete, OpenQuote, NoHeader, NoItems };
// The header is the first record holding both "宝贝名称" and "宝贝类目".
PackageProblem readPackage(const QByteArray &bytes, PackageContent *content);

// "CSV数据包格式不正确或无宝贝内容，请重试。" and the reason on a line of its own
// (`line`: where the unclosed quote opened).
QString packageProblemText(PackageProblem problem, int line = 0);

} // namespace Export
