/*
 * Walks every stored shop's item rows and reports each picture the export would copy whose source
 * file is absent, together with each name the picture lister refuses. The shop settings are
 * rebuilt field by field as the exporters build them, so the same listing rule decides which files
 * a row names.
 */
#include "export/PictureFiles.h"

#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "export/ItemRow.h"
#include "export/PackagePictures.h"
#include "export/TaobaoPackage.h"

#include <QFileInfo>

namespace Export {

qint64 findMissingPictureFiles(App::Database &db, const std::function<void(qint64, const QString &)> &missing)
{
    qint64 looked = 0;
    for (const App::TShop &s : App::ShopStore(db).list()) {
        PackageShop shop;
        shop.shopId = s.ShopID;
        shop.itemPicSep = s.ItemPicSep;
        shop.imported = s.ShopType2 == App::PlatformCsv;
        shop.packageFile = s.ShopURL;
        // Only the copy sources and refused names are read below; the target folder given here
        // takes no part in the check.
        const PackagePictures pictures(shop, QStringLiteral("/nonexistent/"));
        App::Query q(db, QStringLiteral("SELECT id, ItemID, PicList, LocalPic, SellProperties_Pic FROM ItemInfo "
                                        "WHERE ShopID=? ORDER BY id"),
                     {s.ShopID});
        const auto columns = std::make_shared<const ItemColumns>(q);
        while (q.next()) {
            const ItemRow row(q, columns);
            QList<PictureCopy> copies;
            QStringList refused;
            // Only PicList is listed, with the same u'1' the Taobao exporter passes; a row whose
            // picture sits only in LocalPic is not checked.
            pictures.listField(row, row.text("PicList"), u'1', copies, refused);
            const qint64 id = q.toInt64(0);
            for (const PictureCopy &c : copies) {
                ++looked;
                if (!QFileInfo(c.source).isFile())
                    missing(id, c.source);
            }
            // Refused names are reported without a disk check and still counted as looked at.
            for (const QString &name : refused) {
                ++looked;
                missing(id, name);
            }
        }
    }
    return looked;
}

} // namespace Export
