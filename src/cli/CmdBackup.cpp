// `karvelo-cli backup --out FILE`: a consistent copy of the database, safe
// while the window or another karvelo-cli is using it.
#include "Cli.h"
#include "app/Backup.h"
#include "app/Database.h"

#include <QDir>
#include <QFileInfo>

namespace {

int runBackup(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QString target = p.value(QStringLiteral("out")).trimmed();
    if (target.isEmpty()) {
        err << "backup needs --out FILE\n";
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    App::Database &db = App::db();
    const QFileInfo to(target);
    // canonicalFilePath is empty for a missing file, hence the exists() test first. A symlink or
    // relative path that resolves to the database is refused as a usage error.
    if (to.exists() && to.canonicalFilePath() == QFileInfo(db.fileName()).canonicalFilePath()) {
        err << "--out names the database itself\n";
        return 2;
    }
    QString error;
    // The copy goes to the absolute path, so the message names the same place whatever the current
    // directory is. A failed copy is status 3, with its reason on err.
    if (!App::copyDatabase(db, to.absoluteFilePath(), &error)) {
        err << error << '\n';
        return 3;
    }
    out << "数据库已备份到 " << QDir::toNativeSeparators(to.absoluteFilePath()) << '\n';
    return 0;
}

void declareBackup(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("out"), QStringLiteral("the copy to write (an existing file is replaced once the copy is whole)"),
                 QStringLiteral("FILE")});
}

// Positional fields: name, summary, syntax, declare, run; takesWord keeps its default false.
const Cli::Registrar reg({QStringLiteral("backup"),
                          QStringLiteral("write a consistent copy of the database, also while the window is open"),
                          QStringLiteral("--out FILE"), declareBackup, runBackup});

} // namespace
