/*
 * Runs the startup checks before the main window. It refuses to run from inside an archive, picks
 * and opens the database file, turns any failure into a user message, registers the opened file as
 * the program database and upgrades its schema. databaseFault diagnoses a file in a fixed order
 * and databaseFaultMessage turns the result into text; OpenDatabase and upgradeFailedMessage both
 * use this pair. startCore chains the steps and stops at the first that yields a message. The
 * other helpers work out top-bar captions, button positions, switch buttons and first-run hints
 * from plain inputs.
 */
#include "app/Startup.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/Schema.h"
#include "app/ServiceUrls.h"

#include <QDir>
#include <QFileInfo>

namespace App {

bool isRunFromArchive(const QString &appPath)
{
    // Both separators are checked, so the path matches whether it is written with "\" or "/".
    return appPath.contains(QLatin1String("\\Rar$EX")) || appPath.contains(QLatin1String("/Rar$EX"));
}

QString archiveMessage()
{
    return FixCharSet(QStringLiteral(
        "您的软件未解压,软件不能在压缩包里运行！\r\n\r\n"
        "解压方法1: 在当前已打开的压缩包里,鼠标点中最顶部一行(名称为\"..\"的)，再点顶部的解压到按钮！\r\n\r\n"
        "解压方法2: 打开压缩包所在目录，再鼠标右键点击压缩包，再点\"解压到当前文件夹\"或点\"解压到xxxx\\\" .\r\n\r\n"
        "如果您下载的文件无法解压或解压出错，请到网上重新下载 WinRAR 安装再解压使用!"));
}

QString chooseDatabaseFile()
{
    const QString main = QString::fromLatin1(kDatabaseFile);
    // Falls back to the alternative name even when that file is missing too; OpenDatabase checks
    // for it again.
    return QFileInfo::exists(appFile(main)) ? main : QString::fromLatin1(kDatabaseFileAlt);
}

QString missingDatabaseMessage()
{
    return FixCharSet(QStringLiteral(
        "找不到数据库文件! \r\n\r\n您的软件没解压完整,请重新解压使用!\r\n\r\n"
        "如果您想把软件图标放在桌面使用,请要在软件目录下右键点击主文件，再选发送快捷方式到桌面,"
        "千万不能直接复制主文件出来桌面放着!"));
}

QString openFailedMessage(const QString &error)
{
    return FixCharSet(QStringLiteral("连接数据库文件失败： ") + error);
}

DatabaseFault databaseFault(const QString &path, const QString &openError)
{
    const QFileInfo fi(path);
    // The checks run from the cheapest to the one that reads the file, and the first that matches
    // is returned.
    if (!fi.exists())
        return DatabaseFault::Missing;
    // SQLite keeps its journal beside the file: a folder it cannot write in
    // fails every change, however the file itself is set.
    if (!QFileInfo(fi.absolutePath()).isWritable())
        return DatabaseFault::ReadOnlyFolder;
    // A read-only folder is reported before a read-only file, since making the file writable alone
    // would not help.
    if (!fi.isWritable())
        return DatabaseFault::ReadOnlyFile;
    // A zero-byte file gets its own fault before any probing.
    if (fi.size() == 0)
        return DatabaseFault::Empty;
    // Read through SQLite, never a descriptor of ours (see Database::probe).
    switch (Database::probe(path)) {
    case Database::Probe::NotADatabase:
        return DatabaseFault::NotADatabase;
    case Database::Probe::Damaged:
        return DatabaseFault::Damaged;
    default:
        break;
    }
    // With no open error, a readable file is still rejected when Schema::missingItemTables lists
    // any table.
    if (openError.isEmpty()) {
        if (!Schema::missingItemTables(path).isEmpty())
            return DatabaseFault::NoItemTables;
        return DatabaseFault::None;
    }
    // Otherwise the open error text is matched by substrings: damage words first, then read-only
    // words; anything else is Other.
    if (openError.contains(QLatin1String("malformed")) || openError.contains(QLatin1String("not a database"))
        || openError.contains(QLatin1String("corrupt")))
        return DatabaseFault::Damaged;
    if (openError.contains(QLatin1String("readonly")) || openError.contains(QLatin1String("read-only")))
        return DatabaseFault::ReadOnlyFile;
    return DatabaseFault::Other;
}

QString databaseFaultMessage(DatabaseFault fault, const QString &path, const QString &detail)
{
    // File name and folder come from path for every fault; restore and where are appended to most
    // texts.
    const QString file = QFileInfo(path).fileName();
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString restore = QStringLiteral("请从软件压缩包里重新解压 ") + file
                            + QStringLiteral(" 到软件目录，覆盖这个文件；如果您有备份，请用备份覆盖。");
    const QString where = QStringLiteral("\r\n\r\n软件目录：") + folder;
    QString text;
    switch (fault) {
    case DatabaseFault::None:
        // None gives an empty string and Missing gives the fixed missing-file text; neither gets
        // the detail.
        return {};
    case DatabaseFault::Missing:
        return missingDatabaseMessage();
    case DatabaseFault::Empty:
        text = QStringLiteral("数据库文件 ") + file + QStringLiteral(" 是空文件(0 字节)，里面没有数据表，不能使用。\r\n\r\n") + restore + where;
        break;
    case DatabaseFault::NotADatabase:
        text = file + QStringLiteral(" 不是本软件的数据库文件(可能被其它文件覆盖了)，不能使用。\r\n\r\n") + restore + where;
        break;
    case DatabaseFault::Damaged:
        text = QStringLiteral("数据库文件 ") + file + QStringLiteral(" 已损坏，无法读取。\r\n\r\n请先把这个文件另存一份(以便日后找回数据)，再用您的备份或软件压缩包里的 ")
               + file + QStringLiteral(" 覆盖它。") + where;
        break;
    case DatabaseFault::NoItemTables:
        text = QStringLiteral("数据库文件 ") + file + QStringLiteral(" 缺少店铺或宝贝数据表(") + detail
               + QStringLiteral(")，不是完整的宝贝数据库。\r\n\r\n") + restore + where;
        // Returns early because the detail is already in the text, so it is not appended a second
        // time in parentheses.
        return FixCharSet(text);
    case DatabaseFault::ReadOnlyFolder:
        text = QStringLiteral("软件目录不能写入，数据库无法保存任何修改：\r\n") + folder
               + QStringLiteral("\r\n\r\n请把整个软件文件夹复制到可以写入的位置(例如 D 盘或“我的文档”下的文件夹)，再从那里运行本软件。");
        break;
    case DatabaseFault::ReadOnlyFile:
        text = QStringLiteral("数据库文件 ") + file + QStringLiteral(" 是只读的，软件无法保存数据。\r\n\r\n请在文件属性里去掉“只读”，"
                                                                 "或把整个软件文件夹复制到可以写入的位置后再运行本软件。")
               + where;
        break;
    case DatabaseFault::Other:
        text = QStringLiteral("连接数据库文件失败：无法打开 ") + file
               + QStringLiteral("。请关闭其它正在使用它的程序，然后重新运行本软件；如果仍然不行，请用备份或软件压缩包里的 ") + file
               + QStringLiteral(" 覆盖它。") + where;
        break;
    }
    // A blank detail adds nothing.
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral("\r\n\r\n(") + detail.trimmed() + u')';
    return FixCharSet(text);
}

QString upgradeFailedMessage(const QString &path, const QString &error)
{
    // The file is diagnosed again without an open error, and only a read-only folder or file is
    // kept. Otherwise the upgrade error gives ReadOnlyFile when it mentions "readonly" and Other
    // in any other case; the error itself becomes the detail.
    DatabaseFault fault = databaseFault(path);
    if (fault != DatabaseFault::ReadOnlyFolder && fault != DatabaseFault::ReadOnlyFile)
        fault = error.contains(QLatin1String("readonly")) ? DatabaseFault::ReadOnlyFile : DatabaseFault::Other;
    return databaseFaultMessage(fault, path, error);
}

QStringList databaseAttempts(const QString &fileName, bool tryCurrentDirectory)
{
    // With tryCurrentDirectory the bare name, resolved against the current directory, is tried
    // before the program-folder path.
    if (!tryCurrentDirectory)
        return {appFile(fileName)};
    return {fileName, appFile(fileName)};
}

OpenDatabaseResult OpenDatabase(bool tryCurrentDirectory)
{
    OpenDatabaseResult r;
    r.fileName = chooseDatabaseFile();
    // The alternative name is chosen only when the main one is absent, so here both files are
    // missing.
    if (r.fileName == QLatin1String(kDatabaseFileAlt) && !QFileInfo::exists(appFile(r.fileName))) {
        // One message: the connection attempts would only repeat it in English.
        r.messages << missingDatabaseMessage();
        r.closeRequested = true;
        r.titleShort = true;
        r.error = QStringLiteral("unable to open database file");
        return r;
    }
    // The message is about the program folder's file, whichever attempt failed last.
    QString message;
    // Each later attempt overwrites error and message, so the ones reported come from the last
    // attempt whose file existed.
    for (const QString &attempt : databaseAttempts(r.fileName, tryCurrentDirectory)) {
        if (!QFileInfo::exists(attempt))
            continue;   // the relative attempt when started from elsewhere
        // A file that fails diagnosis is never opened, and the next attempt is tried.
        if (const DatabaseFault fault = databaseFault(attempt); fault != DatabaseFault::None) {
            const QStringList missing = fault == DatabaseFault::NoItemTables ? Schema::missingItemTables(attempt) : QStringList();
            r.error = fault == DatabaseFault::NoItemTables
                          ? QStringLiteral("数据库文件缺少数据表 ") + missing.join(QStringLiteral("、")) + QStringLiteral("：") + attempt
                          : QStringLiteral("cannot use ") + attempt;
            message = databaseFaultMessage(fault, attempt, missing.join(QStringLiteral("、")));
            continue;
        }
        Database probe;
        QString err;
        // The first attempt that opens wins: its absolute path becomes r.path and any earlier
        // error is cleared.
        if (probe.open(attempt, &err)) {
            r.ok = true;
            r.path = QFileInfo(attempt).absoluteFilePath();
            r.error.clear();
            break;
        }
        r.error = err;
        message = databaseFaultMessage(databaseFault(attempt, err), attempt, err);
    }
    if (!r.ok) {
        r.titleShort = true;
        // When no attempt's file existed there is no message, so the missing-file text is shown.
        r.messages << (message.isEmpty() ? missingDatabaseMessage() : message);
        r.closeRequested = true;
        return r;
    }
    // Every thread's App::db() now reaches this file by its absolute path.
    Database::setBusyTimeoutMs(Config().integer(QStringLiteral("Database"), QStringLiteral("BusyTimeoutSec")) * 1000);
    Database::setProgramFile(r.path);
    return r;
}

QStringList downloadButtonCaptions()
{
    return {QStringLiteral("1.淘宝天猫"), QStringLiteral("1.复制阿里"), QStringLiteral("1.复制拍拍"),
            QStringLiteral("1.复制京东"), QStringLiteral("复制其它"),   QStringLiteral("导入CSV"),
            QStringLiteral("使用说明"),   QStringLiteral("软件升级"),   QStringLiteral("关于我们"),
            QStringLiteral("退出软件")};
}

QList<int> LayoutDownloadButtons(const QList<TopBarButton> &buttons, int start)
{
    QList<int> lefts;
    int left = start;
    for (const TopBarButton &b : buttons) {
        if (!b.visible) {
            // A hidden button gets -1 and takes no width, so the next visible one moves left:
            // widths 80, 80 (hidden) and 60 from start 10 give 10, -1, 90.
            lefts << -1;
            continue;
        }
        lefts << left;
        left += b.width;
    }
    return lefts;
}

SwitchButtons switchButtons()
{
    SwitchButtons s;
    // Each button is shown only when hasSwitchFile reports its switch file.
    s.isbn = hasSwitchFile(QStringLiteral("isbn.txt"));
    s.aliProperties = hasSwitchFile(QStringLiteral("ali.txt"));
    return s;
}

bool showFirstRunNotice(int shopCount)
{
    // True only with no shop or a single one.
    return shopCount < 2;
}

bool highlightHelpButton(int shopCount)
{
    // The help button is highlighted while there are at most three shops.
    return shopCount <= 3;
}

QString firstRunNotice()
{
    return FixCharSet(QStringLiteral(
        "1.请按软件上按钮标的一二三四步骤使用本软件. 2.点击\"使用说明\"可快速了解如何使用本软件. "
        "3.把鼠标放在各按钮上,等待两秒可自动显示对应功能说明."));
}

StartupResult startCore(bool tryCurrentDirectory)
{
    StartupResult r;
    // Service URLs are loaded even when startup stops at the archive check.
    loadServiceUrls();
    if (isRunFromArchive(AppPath())) {
        // r.ok stays false, and the archive message is the only message.
        r.messages << archiveMessage();
        return r;
    }
    const OpenDatabaseResult open = OpenDatabase(tryCurrentDirectory);
    r.messages << open.messages;
    r.databaseFileName = open.fileName;
    // A failed open ends startup here with OpenDatabase's messages.
    if (!open.ok || open.closeRequested)
        return r;
    try {
        // Runs on the database that OpenDatabase has just registered.
        Schema::UpgradeSchema(db());
    } catch (const Schema::UpgradeError &e) {
        r.messages << e.message();
        return r;
    } catch (const DbError &e) {
        r.messages << upgradeFailedMessage(Database::programFile(), e.message());
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace App
