#pragma once
// The columns of the Taobao seller tool's packages in one table: the names the
// writers put in the header lines, and how the import reads each named column
// back into an ItemInfo row. The writers and the reader both take their names
// from here, so a column renamed in one place is renamed for both.
#include <QList>
#include <QString>
#include <QStringList>

namespace Export {

// How a package value becomes a stored value.
enum class Conversion {
    Text,    // as it is
    Whole,   // a whole number, else the fallback
    Decimal, // a decimal number, else the fallback
    Flag,    // true exactly when the trimmed text is "1"
};

// How the Taobao writer put the value into the file, so the reader can undo it.
enum class Quoting {
    Plain,   // as it is, or between quotes with nothing doubled
    Doubled, // rule Q: between quotes, every quote inside doubled
};

struct PackageColumn {
    const char *chinese;   // header name in the Chinese header line
    const char *english;   // header name of the Taobao layout's English line; nullptr when it has none
    const char *column;    // ItemInfo column it is imported into; nullptr when not imported
    Conversion conversion = Conversion::Text;
    double fallback = 0;
    Quoting quoting = Quoting::Plain;
};

// Every column any layout names, each once.
const QList<PackageColumn> &packageColumns();
// The column of that Chinese name; nullptr when no layout has one.
const PackageColumn *packageColumn(QStringView chinese);

// The 63 columns of the Taobao package in file order.
const QList<const PackageColumn *> &taobaoColumns();
// The 63 Chinese names of the classic Taobao layout in file order.
QStringList classicHeader();

} // namespace Export
