#pragma once
// Where a package line's pictures come from and what they are called in the
// package's picture folder, shared by every layout. Stored names come from
// item rows and, for an imported shop, from a package file: a source is taken
// only inside the program's data folder or, for an imported shop, the
// picture folder of the package it came from.
#include <QList>
#include <QString>
#include <QStringList>

namespace Export {

class ItemRow;
struct PictureCopy;

struct PackageShop {
    QString shopId;
    bool itemPicSep = false; // pictures in data\<ShopID>\<ItemID>\ (one folder per item)
    bool imported = false;   // platform code 21: rows read from a package, written back as read
    QString packageFile;     // imported: the package it was read from (ShopURL)
};

class PackagePictures
{
public:
    // pictureDir: the package's picture folder (with or without trailing separator).
    PackagePictures(const PackageShop &shop, const QString &pictureDir);

    // A new picture name: 32 lower-case hexadecimal digits, new on every call.
    static QString newName(const QString &seed);
    // The program's data folder, with trailing '/'.
    static QString dataFolder();

    // data\<ShopID>\[<ItemID>\]name under the program folder.
    QString stored(const ItemRow &row, const QString &name) const;
    // The folder of them, with trailing '/'.
    QString storedFolder(const ItemRow &row) const;
    // An imported shop's picture `name` in its package's picture folder (name + ".tbi").
    QString inPackage(const QString &name) const;
    // A LocalPic path: relative names are taken from the program folder.
    QString local(const QString &localPic) const;
    QString pictureDir() const { return m_pictureDir; }

    // Adds the copy source -> pictureDir/newName + extension, unless the source
    // lies outside the folders pictures may come from; then `storedName` goes
    // to `refused`.
    void add(QList<PictureCopy> &copies, QStringList &refused, const QString &source, const QString &storedName,
             const QString &newName, const QString &extension) const;

    // The picture column's text of a row's `PicList` ("name:<kind>:<n>:|;" per
    // picture, then the SKU pictures), adding each picture's copy.
    QString listField(const ItemRow &row, const QString &picList, QChar kind, QList<PictureCopy> &copies,
                      QStringList &refused) const;

    // One plain file name: a name from a row or a package is never a path.
    static bool isPlainName(const QString &name);

private:
    PackageShop m_shop;
    QString m_pictureDir;     // with trailing '/'
    QString m_dataDir;        // with trailing '/'
    QString m_shopDir;        // the shop's folder under it, with trailing '/'
    QString m_packagePictures; // imported: the package's own picture folder, with trailing '/'
};

} // namespace Export
