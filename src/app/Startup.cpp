#include "app/Startup.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/Schema.h"
#include "app/ServiceUrls.h"

#include <QDir>
#include <QFileInfo>

namespace App {

bool isRunFromArchive(const QString &appPath)
{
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

QStringList databaseAttempts(const QString &fileName, bool tryCurrentDirectory)
{
    if (!tryCurrentDirectory)
        return {appFile(fileName)};
    return {fileName, appFile(fileName)};
}

OpenDatabaseResult OpenDatabase(bool tryCurrentDirectory)
{
    OpenDatabaseResult r;
    r.fileName = chooseDatabaseFile();
    if (r.fileName == QLatin1String(kDatabaseFileAlt) && !QFileInfo::exists(appFile(r.fileName))) {
        r.messages << missingDatabaseMessage();
        r.closeRequested = true;
    }
    for (const QString &attempt : databaseAttempts(r.fileName, tryCurrentDirectory)) {
        Database probe;
        QString err;
        if (const QStringList missing = Schema::missingItemTables(attempt); !missing.isEmpty()) {
            r.error = QStringLiteral("数据库文件缺少数据表 ") + missing.join(QStringLiteral("、")) + QStringLiteral("：") + attempt;
            continue;
        }
        if (probe.open(attempt, &err)) {
            r.ok = true;
            r.path = QFileInfo(attempt).absoluteFilePath();
            r.error.clear();
            break;
        }
        r.error = err;
    }
    if (!r.ok) {
        r.titleShort = true;
        r.messages << openFailedMessage(r.error);
        r.closeRequested = true;
        return r;
    }
    // Every thread's App::db() now reaches this file by its absolute path.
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
    s.isbn = hasSwitchFile(QStringLiteral("isbn.txt"));
    s.aliProperties = hasSwitchFile(QStringLiteral("ali.txt"));
    return s;
}

bool showFirstRunNotice(int shopCount)
{
    return shopCount < 2;
}

bool highlightHelpButton(int shopCount)
{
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
    loadServiceUrls();
    if (isRunFromArchive(AppPath())) {
        r.messages << archiveMessage();
        return r;
    }
    const OpenDatabaseResult open = OpenDatabase(tryCurrentDirectory);
    r.messages << open.messages;
    r.databaseFileName = open.fileName;
    if (!open.ok || open.closeRequested)
        return r;
    try {
        Schema::UpgradeSchema(db());
    } catch (const Schema::UpgradeError &e) {
        r.messages << e.message();
        return r;
    } catch (const DbError &e) {
        r.messages << openFailedMessage(e.message());
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace App
