// `karvelo-cli export`: writes one shop's items to an upload data package.
#include "CliCommand.h"
#include "export/ExportCommand.h"

#include <QTextStream>

namespace {

int runExport(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.contains(QLatin1String("--help"))) {
        out << Export::exportCommandUsage();
        return 0;
    }
    if (!Cli::openProgramDatabase())
        return 1;
    return Export::runExportCommand(args, out, err);
}

const Cli::Registrar reg({QStringLiteral("export"),
                          QStringLiteral("write a shop's items to an upload data package (see export --help)"),
                          runExport});

} // namespace
