/*
 * Works out where an item row's pictures are stored and builds the text of a package's picture
 * column, giving each picture a fresh name and queuing a copy of it into the package's picture
 * folder. The constructor fixes every folder with a trailing '/', which storedFolder, inPackage
 * and the prefix test in add rely on. A copy is queued only when its cleaned source lies inside
 * the data folder or, for an imported shop, the package's own picture folder; anything else goes
 * to the refused list.
 */
#include "export/PackagePictures.h"

#include "app/AppPath.h"
#include "app/SkuText.h"
#include "export/CharScan.h"
#include "export/ExportPaths.h"
#include "export/ItemRow.h"
#include "export/TaobaoPackage.h"
#include "web/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>

namespace Export {

namespace {

// A path with "/." or "//" in it: ".", ".." or an empty name to clean away.
bool needsCleaning(QStringView path)
{
    const char16_t *p = path.utf16();
    const char16_t *end = p + path.size();
    // The loop ends when no slash is left or the slash is the last character; "data/./x" returns
    // true at its first slash.
    while ((p = findChar(p, end, u'/')) + 1 < end) {
        if (p[1] == u'.' || p[1] == u'/')
            return true;
        ++p;
    }
    return false;
}

} // namespace

PackagePictures::PackagePictures(const PackageShop &shop, const QString &pictureDir)
    : m_shop(shop), m_dataDir(dataFolder())
{
    m_shopDir = m_dataDir + App::nativeSeparators(m_shop.shopId) + u'/';
    m_pictureDir = App::nativeSeparators(pictureDir);
    if (!m_pictureDir.endsWith(u'/'))
        m_pictureDir += u'/';
    // Without this the package picture folder stays empty, so inPackage returns an empty string
    // and add never accepts a source from there.
    if (m_shop.imported && !Web::IsBlank(m_shop.packageFile))
        m_packagePictures = QDir::cleanPath(pictureFolderFor(App::nativeSeparators(m_shop.packageFile))) + u'/';
}

QString PackagePictures::newName(const QString &seed) { return Web::NewUniqueId(seed, Web::HexCase::Lower); }

bool PackagePictures::isPlainName(const QString &name)
{
    // A name with a separator or ':' could point outside the folder it is appended to, so it is
    // rejected.
    return !Web::IsBlank(name) && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':');
}

QString PackagePictures::listField(const ItemRow &row, const QString &picList, QChar kind, QList<PictureCopy> &copies,
                                   QStringList &refused) const
{
    QString field;
    field.reserve(picList.size() * 4 + 64);
    const char16_t tag[] = {u':', kind.unicode(), u':'};
    const QString folder = storedFolder(row);
    const QStringList entries = picList.split(u';');
    // n counts blank entries too, so "a;;b" gives numbers 0 and 2; an entry "x" with kind '1' adds
    // "<new name>:1:0:|;".
    for (int n = 0; n < entries.size(); ++n) {
        const QString &entry = entries[n];
        if (Web::IsBlank(entry))
            continue;
        const QString name = newName(entry);
        char number[12];
        const auto digits = std::to_chars(number, number + sizeof number, n).ptr;
        field += name;
        field += QStringView(tag, 3);
        field += QLatin1StringView(number, digits - number);
        field += QLatin1StringView(":|;");
        // The entry is not checked with isPlainName here; add refuses it when its cleaned path
        // leaves the allowed folders.
        add(copies, refused, folder + App::nativeSeparators(entry), entry, name, QStringLiteral(".tbi"));
    }
    const QString skuPics = row.text("SellProperties_Pic");
    if (!skuPics.isEmpty()) {
        field += skuPics;
        for (const auto &pic : App::SkuText::parsePictures(skuPics)) {
            if (!isPlainName(pic.baseName)) {
                refused << pic.baseName;
                continue;
            }
            // A SKU picture keeps its base name in the package: the ".jpg" stored file becomes
            // "<baseName>.tbi".
            add(copies, refused, folder + App::nativeSeparators(pic.baseName + QStringLiteral(".jpg")), pic.baseName,
                pic.baseName, QStringLiteral(".tbi"));
        }
    }
    return field;
}

QString PackagePictures::dataFolder() { return QDir::cleanPath(App::appFile(QStringLiteral("data"))) + u'/'; }

QString PackagePictures::stored(const ItemRow &row, const QString &name) const
{
    return storedFolder(row) + App::nativeSeparators(name);
}

QString PackagePictures::storedFolder(const ItemRow &row) const
{
    // A row merged in from another shop keeps its pictures in that shop's
    // folder, which its main picture's path names.
    QString path = m_shopDir;
    const QString localPic = App::nativeSeparators(row.text("LocalPic"));
    if (localPic.startsWith(QLatin1String("data/"))) {
        const QString shop = localPic.section(u'/', 1, 1);
        // A shop name starting with '.' is ignored, so "." or ".." cannot lead outside the data
        // folder.
        if (!shop.isEmpty() && shop != m_shop.shopId && !shop.startsWith(u'.'))
            path = m_dataDir + shop + u'/';
    }
    if (m_shop.itemPicSep) {
        // The item's folder as its pictures were stored: the main picture's
        // folder (a very long id is shortened on disk; the row keeps it whole).
        const QFileInfo localPic(App::nativeSeparators(row.text("LocalPic")));
        const QString folder = localPic.dir().dirName();
        // "data/s/123/123_0.jpg" gives the folder "123", whose name begins the file name;
        // otherwise the folder comes from ItemID.
        const bool perItem = !folder.isEmpty() && folder != QLatin1String(".") && localPic.fileName().startsWith(folder);
        path += (perItem ? folder : App::nativeSeparators(row.text("ItemID"))) + u'/';
    }
    return path;
}

QString PackagePictures::inPackage(const QString &name) const
{
    return m_packagePictures.isEmpty() ? QString() : m_packagePictures + App::nativeSeparators(name) + QStringLiteral(".tbi");
}

QString PackagePictures::local(const QString &localPic) const
{
    const QString path = App::nativeSeparators(localPic);
    // Relative paths are resolved through App::appFile against the program folder.
    return QFileInfo(path).isAbsolute() ? path : App::appFile(localPic);
}

void PackagePictures::add(QList<PictureCopy> &copies, QStringList &refused, const QString &source,
                          const QString &storedName, const QString &newName, const QString &extension) const
{
    // Plain names (the usual case) need no cleaning.
    const QString clean = needsCleaning(source) ? QDir::cleanPath(source) : source;
    const auto inside = [&clean](const QString &folder) {
        // An empty folder never matches, and the folder itself is not accepted as a source,
        // because the path must be longer than the folder.
        return !folder.isEmpty() && clean.startsWith(folder) && clean.size() > folder.size();
    };
    if (!inside(m_dataDir) && !inside(m_packagePictures)) {
        refused << storedName;
        return;
    }
    copies.append({clean, m_pictureDir + newName + extension});
}

} // namespace Export
