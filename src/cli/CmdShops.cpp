// `karvelo-cli shops`: the shop list as the window's tree shows it.
#include "Cli.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"

namespace {

// Exit status 3 covers both a database that cannot be opened and a database error while loading; 0
// means the whole table was written to stdout.
int runShops(const QCommandLineParser &, QTextStream &out, QTextStream &err)
{
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        // The header names the columns, and each shop then takes one tab-separated line in the
        // order ShopStore::list returns, so the output can be split by column.
        out << "id\tShopID\tname\ttype\tplatform\titems\n";
        for (const App::TShop &s : shops)
            out << s.id << '\t' << s.ShopID << '\t' << s.ShopName << '\t' << s.ShopType << '\t' << s.ShopType2
                << '\t' << s.ItemCount << '\n';
    } catch (const App::DbError &e) {
        err << "加载数据出错：" << e.message() << '\n';
        return 3;
    }
    return 0;
}

const Cli::Registrar reg({QStringLiteral("shops"),
                          QStringLiteral("list the shops: id, ShopID, name, type, platform code, item count"),
                          {}, {}, runShops});

} // namespace
