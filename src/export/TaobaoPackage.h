#pragma once
// The upload data package of the Taobao seller tool: its header lines and one
// line per item with the 63 fields and their value rules, plus the list of
// pictures that line refers to. Nobody else builds package text.
#include "export/PackageOptions.h"
#include "export/PackagePictures.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Export {

class ItemRow;

struct PictureCopy {
    QString source; // absolute, checked to lie inside the program's data folder
    QString target; // absolute, inside the picture folder
};

class TaobaoPackage
{
public:
    static constexpr int ColumnCount = 63;

    // pictureDir: the package's picture folder (with or without trailing separator).
    TaobaoPackage(const PackageShop &shop, const PackageOptions &options, const QString &pictureDir);

    // "version 1.00", the English and the Chinese column names, joined by '\n'.
    static QString headerText();
    static QStringList englishColumns();
    static QStringList chineseColumns();

    struct Line {
        QString text;                // the 63 fields joined by tabs
        QList<PictureCopy> pictures; // to copy, in field order
        QStringList refused;         // stored picture names that would leave their folder
    };
    Line itemLine(const ItemRow &row);

    // The program's data folder, which every stored picture must lie in.
    static QString dataFolder();

private:
    QString pictureField(const ItemRow &row, Line &line);

    PackageShop m_shop;
    PackageOptions m_options;
    PackagePictures m_pictures;
};

// The value rules of the package, exposed for the other package layouts.
namespace Rule {
QString Q(const QString &value);   // quoted text; TRUE/FALSE become 1/0
QString QFlat(const QString &value); // the same, then every CR, LF and tab left out (descriptions)
QString N2(double value);          // two decimals
QString Id(const QString &text, int fallback); // I(d): whole number or the fallback
QString E();                       // an empty quoted field
QString B(bool value);
// Rule S for a shop that is not an imported one, without its quotes: the
// stored price list, or SKUs made from the sales properties at the item price.
QString skuList(const ItemRow &row);
} // namespace Rule

} // namespace Export
