#include "app/ui/SingleWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace App {

namespace {

QString lockPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".karvelo-window.lock"));
}

// Per folder and per user, short enough for a socket path.
QString serverName(const QString &folder)
{
    const QByteArray key = QFileInfo(folder).canonicalFilePath().toUtf8();
    return QStringLiteral("karvelo-") + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

SingleWindow::SingleWindow(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_folder(programFolder)
    , m_lock(lockPath(programFolder))
{
    // Never stale by age: only a dead owner frees it.
    m_lock.setStaleLockTime(0);
}

SingleWindow::~SingleWindow() = default;

bool SingleWindow::acquire()
{
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError)
            return true;   // no lock file possible here; the database says why
        QLocalSocket first;
        first.connectToServer(serverName(m_folder));
        if (first.waitForConnected(1000)) {
            first.write("raise\n");
            first.waitForBytesWritten(1000);
            first.disconnectFromServer();
        }
        return false;
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder);
    if (!m_server->listen(name)) {
        // A socket left by a killed window: the lock says it is ours now.
        QLocalServer::removeServer(name);
        m_server->listen(name);
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            emit raiseRequested();
        }
    });
    return true;
}

QString SingleWindow::alreadyOpenMessage(const QString &programFolder)
{
    return QStringLiteral("本软件已经打开了，同一个软件目录只能打开一个窗口：\r\n%1\r\n\r\n"
                          "请使用已经打开的窗口(它已被切换到最前面)。")
        .arg(QDir::toNativeSeparators(programFolder));
}

} // namespace App
