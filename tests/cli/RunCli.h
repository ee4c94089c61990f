#pragma once
// karvelo-cli in-process: the exit status and what it printed.
#include "cli/Cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

struct CliResult {
    int code;
    QString out, err;
};

inline CliResult runCli(const QStringList &args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = Cli::run(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}
