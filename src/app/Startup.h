#pragma once
// The start-up steps before the main window's first paint that need no widgets.
// The window calls them in this order and shows what they return:
//   loadServiceUrls()            (ServiceUrls.h)   qzurl.ini overrides
//   isRunFromArchive(AppPath())  -> archiveMessage(), title kTitleShort, close
//   application title kTitleShop
//   LoadLanguage(window)         (Language.h)
//   OpenDatabase()               -> messages, close request
//   UpgradeSchema(db())          -> its message and close when a migration fails
//   caption kMainCaption; LayoutDownloadButtons(...)
#include <QList>
#include <QString>
#include <QStringList>

namespace App {

class Database;

inline constexpr char kTitleShort[] = "Karvelo软件";
inline constexpr char kTitleShop[] = "Karvelo店铺版";
inline constexpr char kMainCaption[] = "店铺Karvelo  v4.80";
inline constexpr char kPromptTitle[] = "提示";

inline constexpr char kDatabaseFile[] = "qzData.dat";
inline constexpr char kDatabaseFileAlt[] = "qzDatadb.dat";

// True when the program folder lies in an archive's temporary folder: it
// contains the marker "\Rar$EX" (exact case) with either path separator.
bool isRunFromArchive(const QString &appPath);
QString archiveMessage();

// "qzData.dat" when it exists in the program folder, else "qzDatadb.dat".
QString chooseDatabaseFile();
QString missingDatabaseMessage();   // "找不到数据库文件! ..."
QString openFailedMessage(const QString &error);   // "连接数据库文件失败： " + error

// What can be wrong with the database file or its folder, each with one
// message that says what is wrong and what to do.
enum class DatabaseFault { None, Missing, Empty, NotADatabase, Damaged, NoItemTables, ReadOnlyFolder, ReadOnlyFile, Other };
// Looks at the file at `path` (which failed to open with `openError`, or is
// about to be opened when the error is empty): read-only folder or file,
// empty, not a database, damaged. Reads the file only.
DatabaseFault databaseFault(const QString &path, const QString &openError = QString());
// The message for a fault; an engine error text, when there is one, follows in brackets.
QString databaseFaultMessage(DatabaseFault fault, const QString &path, const QString &detail = QString());
// A write during the schema upgrade failed: a read-only file or folder says so.
QString upgradeFailedMessage(const QString &path, const QString &error);

// The connection attempts in order: the bare file name (relative to the current
// directory), then the file in the program folder. The two connection-string
// forms of the Jet edition differ only in a user name SQLite has no use for, so
// each path is tried once. A front end whose program folder is given
// explicitly (karvelo-cli) skips the current directory.
QStringList databaseAttempts(const QString &fileName, bool tryCurrentDirectory = true);

struct OpenDatabaseResult {
    bool ok = false;
    QString fileName;       // chosen name: qzData.dat or qzDatadb.dat
    QString path;           // absolute path that opened (empty on failure)
    QString error;          // last attempt's error
    QStringList messages;   // to show, in order (texts already through FixCharSet)
    bool closeRequested = false;
    bool titleShort = false; // application title becomes kTitleShort
};

// Chooses the file, tries the attempts, and on success makes the file the
// program's database (Database::setProgramFile) so that App::db() on every
// thread reaches it. A damaged or non-database file is refused untouched.
OpenDatabaseResult OpenDatabase(bool tryCurrentDirectory = true);

// The top bar: these captions in this order are laid out from the left edge;
// a visible one takes its width, a hidden one no room.
QStringList downloadButtonCaptions();
struct TopBarButton {
    bool visible = true;
    int width = 0;
};
// Left offsets, -1 for hidden buttons.
QList<int> LayoutDownloadButtons(const QList<TopBarButton> &buttons, int start = 0);

// Switch files: isbn.txt shows "导ISBN", ali.txt shows "下载阿里巴巴属性".
struct SwitchButtons {
    bool isbn = false;
    bool aliProperties = false;
};
SwitchButtons switchButtons();

// tmrRun: with fewer than 2 shops the first-run notice is shown and the help
// opened; with 3 or fewer the help button's caption is red.
bool showFirstRunNotice(int shopCount);
bool highlightHelpButton(int shopCount);
QString firstRunNotice();

// The non-widget steps in order for a front end without a window (karvelo-cli):
// service addresses, archive check, OpenDatabase, UpgradeSchema.
struct StartupResult {
    bool ok = false;            // the database is open and upgraded
    QStringList messages;
    QString databaseFileName;
};
StartupResult startCore(bool tryCurrentDirectory = true);

} // namespace App
