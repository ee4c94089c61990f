// `karvelo-cli import`: reads an upload data package into a new shop.
#include "Cli.h"
#include "Interrupt.h"
#include "export/ImportJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// Formats the elapsed time as minutes:seconds, each zero-padded to two digits. For example, 75300
// ms gives s = 75, which prints as "01:15".
QString clock(const QElapsedTimer &t)
{
    const qint64 s = t.elapsed() / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void declareImport(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("file"),
                 QStringLiteral("the package to import (UTF-16 upload data package, Taobao or classic layout); "
                                "its picture folder stays where it is"),
                 QStringLiteral("PKG.csv")});
}

// Exits 2 without --file and 3 when the database does not open. Otherwise the exit code comes from
// the job's outcome.
int runImport(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QString file = p.value(QStringLiteral("file"));
    if (file.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("import"));
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    Export::ImportJob job;
    job.setFile(file);
    QElapsedTimer timer;
    timer.start();
    // Every log line is prefixed with the clock since the start and flushed at once.
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
        out << clock(timer) << ' ' << line << '\n';
        out.flush();
    });
    Cli::runWithCount(job, err, [&] { out << clock(timer) << ' ' << QStringLiteral("正在停止...") << '\n'; });
    // Dispatches any events still posted to the job before the final flush and the outcome check.
    QCoreApplication::sendPostedEvents(&job);
    out.flush();
    switch (job.outcome()) {
    case Export::ImportJob::Outcome::Imported:
        // An import that completes but has pictures missing still exits 1.
        return job.missingPictures() > 0 ? 1 : 0;
    case Export::ImportJob::Outcome::Stopped:
        return 1;
    // NotRun, Refused and Failed all fall through to exit 3.
    case Export::ImportJob::Outcome::NotRun:
    case Export::ImportJob::Outcome::Refused:
    case Export::ImportJob::Outcome::Failed:
        break;
    }
    return 3;
}

const Cli::Registrar reg({QStringLiteral("import"),
                          QStringLiteral("read an upload data package into a new shop (导入CSV)"),
                          QStringLiteral("--file PKG.csv"), declareImport, runImport});

} // namespace
