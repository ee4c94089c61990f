#pragma once
// The two layouts of the classic exporter: the classic Taobao layout of older
// seller-tool releases (Chinese header only, every item line ends with a tab)
// and the package of the Alibaba seller tool. Value rules and picture naming
// are the Taobao package's.
#include "export/PackageOptions.h"
#include "export/PackagePictures.h"
#include "export/TaobaoPackage.h"

#include <QString>

namespace Export {

class ItemRow;

class ClassicPackage
{
public:
    using Line = TaobaoPackage::Line;
    static constexpr int ColumnCount = 63;

    // sellPro: the main window's "带销售属性"; the other options are fixed.
    ClassicPackage(const PackageShop &shop, const PackageOptions &options, const QString &pictureDir);

    static QString headerText(); // the 63 Chinese names joined by tabs
    Line itemLine(const ItemRow &row); // 63 fields, each followed by a tab

private:
    QString pictureField(const ItemRow &row, Line &line);

    PackageShop m_shop;
    PackageOptions m_options;
    PackagePictures m_pictures;
};

class AlibabaPackage
{
public:
    using Line = TaobaoPackage::Line;
    static constexpr int ColumnCount = 25;

    // pictureCount: how many picture entries a line takes (3 classic, 5 from the export dialog).
    // alibabaShop: the shop's platform code is 1 (its own category and price ranges are kept).
    AlibabaPackage(const PackageShop &shop, bool alibabaShop, int pictureCount, const QString &pictureDir);

    // "appname:alizhuli;version:5.2.6.30894;loginid:" + login id, the English and the Chinese header, joined by '\n'.
    static QString headerText(const QString &loginId);
    Line itemLine(const ItemRow &row);
    static QString productFeatures(const ItemRow &row, bool alibabaShop);

private:
    QString pictureField(const ItemRow &row, Line &line);

    PackageShop m_shop;
    bool m_alibabaShop;
    int m_pictureCount;
    PackagePictures m_pictures;
};

// The Alibaba header's login id, a setting: qzConfig.ini [ExportCSV] AliLoginId (empty unless set).
QString alibabaLoginId();

} // namespace Export
