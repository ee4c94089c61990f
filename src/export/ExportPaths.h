#pragma once
// Where a package goes: the default file name and folder, the picture folder
// beside the file, and the check that prepares both before an export starts.
#include <QDateTime>
#include <QString>

namespace App {
class IniFile;
}

namespace Export {

struct PackageOptions;

enum class PackageKind { Taobao = 0, Alibaba = 1 };

// "TB" (Taobao) or "Ali" (Alibaba) + "yyyyMMddhhmmss" + ".csv".
QString defaultPackageName(PackageKind kind, const QDateTime &now = QDateTime::currentDateTime());
// A folder of the user's for packages: Documents/CSV (else Desktop/CSV, else home/CSV).
QString defaultSaveFolder();
QString defaultSavePath(PackageKind kind, const QDateTime &now = QDateTime::currentDateTime());

// The picture folder of a package file: its folder + the file name without its
// last four characters, with a trailing '/'.
QString pictureFolderFor(const QString &savePath);

struct PathCheck {
    bool ok = false;
    QString savePath;   // trimmed
    QString pictureDir; // created, with trailing '/'
    QString message;    // for the user when !ok
};
// Refuses an existing file (unless it is the imported package being written
// back), then creates the file's folder and the picture folder.
PathCheck checkSavePath(const QString &savePath, bool importedShop);

// The seven options of section "ExportCSV" in qzConfig.ini.
PackageOptions readExportOptions(const App::IniFile &ini);
void writeExportOptions(App::IniFile &ini, const PackageOptions &options);

// The folder of the last package written, kept in qzConfig.ini ("ExportCSV",
// "LastPackageFolder") so that the import's file dialog opens there.
void rememberPackageFolder(App::IniFile &ini, const QString &packageFile);
// "" when none was kept or the folder is gone.
QString lastPackageFolder(const App::IniFile &ini);

} // namespace Export
