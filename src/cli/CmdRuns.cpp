// `karvelo-cli runs`: the journal of download runs, newest first.
#include "Cli.h"
#include "app/Database.h"
#include "app/RunJournal.h"

namespace {

// Calls markCrashed on the journal before listing, then writes one tab-separated row per run under
// a header. A DbError while reading exits 3.
int runRuns(const QCommandLineParser &, QTextStream &out, QTextStream &err)
{
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        App::RunJournal journal(App::db());
        journal.markCrashed();
        out << "run\tkind\tstate\tShopID\tpages\tsaved\tfailed\tstarted\tended\taddress\n";
        for (const App::RunEntry &e : journal.list()) {
            // Addresses are stored one per line, with blank lines skipped. Only the first is
            // shown, followed by the count of the others, so three addresses print as "first
            // (+2)".
            const QStringList addresses = e.addresses.split(u'\n', Qt::SkipEmptyParts);
            QString address = addresses.value(0);
            if (addresses.size() > 1)
                address += QStringLiteral(" (+%1)").arg(addresses.size() - 1);
            out << e.id << '\t' << e.kind << '\t' << e.state << '\t' << e.shopId << '\t' << e.pagesDone << '\t'
                << e.saved << '\t' << e.failed << '\t' << e.started << '\t' << e.ended << '\t' << address << '\n';
        }
    } catch (const App::DbError &e) {
        err << "读取下载记录失败：" << e.message() << '\n';
        return 3;
    }
    return 0;
}

const Cli::Registrar reg({QStringLiteral("runs"),
                          QStringLiteral("list the download runs: number, kind, state (running, stopped, crashed, "
                                         "failed, done), shop, list pages done, items saved and failed"),
                          {}, {}, runRuns});

} // namespace
