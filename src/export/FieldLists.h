#pragma once
// The field lists the program folder ships: "csvField.dat" names the fields
// of the Taobao upload package, "ppCsvField.dat" those of the classic layout,
// one field a line in UTF-8. The writers do not read them (the layouts are
// built in); the export command only checks that they are there.
#include <QString>
#include <QStringList>

namespace Export {

inline constexpr char kPackageFieldFile[] = "csvField.dat";
inline constexpr char kClassicFieldFile[] = "ppCsvField.dat";

// The classic layout's 63 column names, in column order.
QStringList classicColumns();

// The file texts: for the package "english<TAB>chinese" a line, for the
// classic layout the Chinese name a line; each line ends with '\n'.
QString packageFieldList();
QString classicFieldList();

// Writes both files into `dir`; false with `error` set when one cannot be written.
bool writeFieldLists(const QString &dir, QString *error);

} // namespace Export
