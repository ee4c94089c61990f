#pragma once
// One window per program folder: two windows on one database each take
// themselves for its only user (deleting shops, checkpointing, rebuilding
// lists under the other's feet). The first window holds a lock file in the
// program folder and listens for a second one, which asks it to come to the
// front and then leaves without opening the database.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace App {

class SingleWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleWindow)

public:
    explicit SingleWindow(const QString &programFolder, QObject *parent = nullptr);
    ~SingleWindow() override;

    // True when this is the folder's first window (or the folder cannot hold
    // a lock file: a read-only folder gets its own message at the database).
    // False when another window has it; that window was asked to come forward.
    bool acquire();

    static QString alreadyOpenMessage(const QString &programFolder);

signals:
    void raiseRequested();

private:
    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace App
