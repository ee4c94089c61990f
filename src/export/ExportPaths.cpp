/*
 * Decides where a package and its pictures go, and keeps the export dialog's settings. Default
 * names and folders come from the current time and the user's standard folders. checkSavePath
 * validates a chosen file and creates its folder and picture folder. The rest reads and writes the
 * ExportCSV section of an IniFile, including the folder of the last package.
 */
#include "export/ExportPaths.h"

#include "app/IniFile.h"
#include "export/PackageOptions.h"
#include "web/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Export {

namespace {
const QString kSection = QStringLiteral("ExportCSV");
}

QString defaultPackageName(PackageKind kind, const QDateTime &now)
{
    // hh is the 24-hour clock, so the 14 digits sort by time; Alibaba gives "Ali", fourteen digits
    // and ".csv".
    return (kind == PackageKind::Alibaba ? QStringLiteral("Ali") : QStringLiteral("TB"))
           + now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".csv");
}

QString defaultSaveFolder()
{
    // The first of Documents, Desktop and Home that is non-empty and an existing directory is
    // used. If none is, home/CSV is used anyway.
    for (const auto loc : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
                           QStandardPaths::HomeLocation}) {
        const QString dir = QStandardPaths::writableLocation(loc);
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return QDir(dir).filePath(QStringLiteral("CSV")) + u'/';
    }
    return QDir::home().filePath(QStringLiteral("CSV")) + u'/';
}

QString defaultSavePath(PackageKind kind, const QDateTime &now)
{
    return defaultSaveFolder() + defaultPackageName(kind, now);
}

QString pictureFolderFor(const QString &savePath)
{
    const QFileInfo fi(QDir::fromNativeSeparators(savePath));
    QString name = fi.fileName();
    // Four characters are dropped to remove ".csv": "/a/TB1.csv" gives "/a/TB1/". A relative path
    // is resolved against the current directory.
    name.chop(4);
    return fi.absolutePath() + u'/' + name + u'/';
}

PathCheck checkSavePath(const QString &savePath, bool importedShop)
{
    PathCheck r;
    r.savePath = Web::Trim(savePath);
    const QFileInfo fi(r.savePath);
    // A name of four characters or fewer, such as ".csv" alone, is refused. This guarantees that
    // pictureFolderFor leaves at least one character of name.
    if (r.savePath.isEmpty() || fi.fileName().size() <= 4) {
        r.message = r.savePath + QStringLiteral(" 不是有效的数据包文件名，请重新选择。");
        return r;
    }
    // An existing file is refused only for a non-imported shop.
    if (!importedShop && fi.exists()) {
        r.message = r.savePath + QStringLiteral(" 文件已经存在，请重新选择。");
        return r;
    }
    const QString folder = fi.absolutePath();
    // mkpath also succeeds when the folder already exists. A failure leaves ok false with the
    // folder in the message.
    if (!QDir().mkpath(folder)) {
        r.message = folder + QStringLiteral(" 创建CSV目录失败，请保存至其它可写的磁盘下。");
        return r;
    }
    r.pictureDir = pictureFolderFor(r.savePath);
    if (!QDir().mkpath(r.pictureDir)) {
        r.message = r.pictureDir + QStringLiteral(" 创建图片目录失败，请保存至其它可写的磁盘下。");
        return r;
    }
    // ok becomes true only after both folders exist, and message stays empty then.
    r.ok = true;
    return r;
}

PackageOptions readExportOptions(const App::IniFile &ini)
{
    PackageOptions o;
    // A missing key defaults to true for every option except wapDesc, which defaults to false.
    o.properties = ini.boolValue(kSection, QStringLiteral("chkProperties"), true);
    o.sellPro = ini.boolValue(kSection, QStringLiteral("chkSellPro"), true);
    o.fillPro = ini.boolValue(kSection, QStringLiteral("chkFillPro"), true);
    o.addDesc = ini.boolValue(kSection, QStringLiteral("chkAddDesc"), true);
    o.customSkuName = ini.boolValue(kSection, QStringLiteral("chkCustomSkuName"), true);
    o.foodProperties = ini.boolValue(kSection, QStringLiteral("chkFoodProperties"), true);
    o.wapDesc = ini.boolValue(kSection, QStringLiteral("chkWapDesc"), false);
    return o;
}

void writeExportOptions(App::IniFile &ini, const PackageOptions &o)
{
    ini.setBool(kSection, QStringLiteral("chkProperties"), o.properties);
    ini.setBool(kSection, QStringLiteral("chkSellPro"), o.sellPro);
    ini.setBool(kSection, QStringLiteral("chkFillPro"), o.fillPro);
    ini.setBool(kSection, QStringLiteral("chkAddDesc"), o.addDesc);
    ini.setBool(kSection, QStringLiteral("chkCustomSkuName"), o.customSkuName);
    ini.setBool(kSection, QStringLiteral("chkFoodProperties"), o.foodProperties);
    ini.setBool(kSection, QStringLiteral("chkWapDesc"), o.wapDesc);
}

namespace {
const QString kLastPackageFolder = QStringLiteral("LastPackageFolder");
}

void rememberPackageFolder(App::IniFile &ini, const QString &packageFile)
{
    ini.setValue(kSection, kLastPackageFolder, QFileInfo(packageFile).absolutePath());
}

QString lastPackageFolder(const App::IniFile &ini)
{
    const QString folder = ini.value(kSection, kLastPackageFolder);
    // A kept folder that has since been removed or replaced by a file is reported as "".
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace Export
