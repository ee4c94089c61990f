// `karvelo-cli compare-shops`, `merge-shops` and `delete-shops`: the item
// comparison and the shop merge dialog's commands on whole shops.
#include "Cli.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "edit/ShopCompare.h"
#include "edit/ShopMerge.h"

#include <QCommandLineOption>

namespace {

// Without a value name the option is a plain flag; with one it takes an argument.
QCommandLineOption opt(const QString &name, const QString &help, const QString &value = {})
{
    return value.isEmpty() ? QCommandLineOption(name, help) : QCommandLineOption(name, help, value);
}

// The shops named by keys (ShopID or row id), as the shop list orders them;
// false with a line on `err` for a key that names no shop.
bool shopsInListOrder(const QStringList &keys, QList<App::TShop> *shops, QTextStream &err)
{
    App::ShopStore store(App::db());
    // Keys are resolved to ShopIDs and de-duplicated, so a shop named twice, by ShopID and by row
    // id, appears once.
    QStringList wanted;
    for (const QString &key : keys) {
        const auto shop = store.findByKeyOrRow(key.trimmed());
        if (!shop) {
            err << "找不到店铺 " << key << '\n';
            return false;
        }
        if (!wanted.contains(shop->ShopID))
            wanted << shop->ShopID;
    }
    // The result follows the order of store.list(), not the order of the keys. Keys "B,A" with the
    // list ordered A then B give [A, B]. The none_of check keeps a ShopID from being appended
    // twice.
    for (const App::TShop &s : store.list())
        if (wanted.contains(s.ShopID) && std::none_of(shops->cbegin(), shops->cend(),
                                                      [&](const App::TShop &t) { return t.ShopID == s.ShopID; }))
            shops->append(s);
    return true;
}

// Splits --shops on commas and drops blank pieces, so " a , ,b" gives ["a", "b"].
QStringList shopKeys(const QCommandLineParser &p)
{
    QStringList keys;
    for (const QString &k : p.value(QStringLiteral("shops")).split(u',', Qt::SkipEmptyParts))
        if (!k.trimmed().isEmpty())
            keys << k.trimmed();
    return keys;
}

// ----------------------------------------------------------- compare-shops

void declareCompare(QCommandLineParser &p)
{
    p.addOption(opt(QStringLiteral("first"), QStringLiteral("第一次下载记录: the earlier shop (ShopID or row id)"),
                    QStringLiteral("SHOP")));
    p.addOption(opt(QStringLiteral("second"), QStringLiteral("第二次下载记录: the later shop (ShopID or row id)"),
                    QStringLiteral("SHOP")));
    p.addOption(opt(QStringLiteral("only-urls"), QStringLiteral("仅列出链接")));
}

// Needs both --first and --second, and the second shop must have been downloaded strictly later
// than the first. It prints the new items, then the items taken down, then a summary. Lookup and
// database errors exit 3.
int runCompare(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QString k1 = p.value(QStringLiteral("first")).trimmed(), k2 = p.value(QStringLiteral("second")).trimmed();
    if (k1.isEmpty() || k2.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("compare-shops"));
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        App::ShopStore store(App::db());
        auto first = store.findByKeyOrRow(k1), second = store.findByKeyOrRow(k2);
        if (!first || !second) {
            // When both keys are unknown, only the first key is named.
            err << "找不到店铺 " << (first ? k2 : k1) << '\n';
            return 3;
        }
        // Equal download times are refused as well as earlier ones.
        if (!(second->DownloadTime > first->DownloadTime)) {
            err << "第二次下载记录的下载时间必须晚于第一次下载记录。\n";
            return 3;
        }
        const QList<Edit::CompareRow> rows1 = Edit::compareRowsOfShop(first->ShopID);
        const QList<Edit::CompareRow> rows2 = Edit::compareRowsOfShop(second->ShopID);
        // ItemCount is replaced with the real number of rows before compareProblem checks the two
        // shops.
        first->ItemCount = int(rows1.size());
        second->ItemCount = int(rows2.size());
        if (const auto problem = Edit::compareProblem(&*first, &*second)) {
            err << *problem << '\n';
            return 3;
        }
        // With --only-urls the lines list only the links.
        const Edit::CompareResult r = Edit::compareDownloads(rows1, rows2, p.isSet(QStringLiteral("only-urls")));
        out << "新上架的宝贝：\n";
        for (const QString &line : r.newLines)
            out << line << '\n';
        out << "已经下架的宝贝：\n";
        for (const QString &line : r.offLines)
            out << line << '\n';
        out << Edit::compareSummary(r) << '\n';
    } catch (const App::DbError &e) {
        err << "发生异常:" << e.message() << '\n';
        return 3;
    }
    return 0;
}

// ------------------------------------------------------------ merge-shops

void declareMerge(QCommandLineParser &p)
{
    p.addOption(opt(QStringLiteral("shops"), QStringLiteral("the checked shops (ShopID or row id), taken in the shop "
                                                            "list's order"),
                    QStringLiteral("SHOP,SHOP,...")));
    p.addOption(opt(QStringLiteral("down"), QStringLiteral("向下合并所勾选店铺: into the bottom-most checked shop "
                                                           "[向上合并: into the topmost]")));
}

// Resolves the shops in list order and lets mergeProblem refuse the selection. It then picks the
// target, topmost or, with --down, bottom-most, and moves the items into it. A DbError exits 1,
// and the message tells the user that the shops were left unchanged.
int runMerge(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QStringList keys = shopKeys(p);
    if (keys.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("merge-shops"));
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        QList<App::TShop> shops;
        if (!shopsInListOrder(keys, &shops, err))
            return 3;
        QStringList checked;
        for (const App::TShop &s : shops)
            checked << s.ShopID;
        if (const auto problem = Edit::mergeProblem(checked)) {
            err << *problem << '\n';
            return 3;
        }
        const QString target = Edit::mergeTarget(checked, p.isSet(QStringLiteral("down")) ? Edit::MergeDirection::Down
                                                                                          : Edit::MergeDirection::Up);
        // The returned count is the number of items moved into the target, and it is printed in
        // the summary line.
        const int moved = Edit::mergeShops(target, checked);
        out << "合并到店铺 " << target << "，移入 " << moved << " 个宝贝。\n合并完成!\n";
    } catch (const App::DbError &e) {
        err << "合并失败，店铺未作任何修改：" << e.message() << '\n';
        return 1;
    }
    return 0;
}

// ----------------------------------------------------------- delete-shops

void declareDelete(QCommandLineParser &p)
{
    p.addOption(opt(QStringLiteral("shops"), QStringLiteral("the shops to delete with all their items (ShopID or row id)"),
                    QStringLiteral("SHOP,SHOP,...")));
}

// Resolves every key before deleting anything, so one unknown key exits 3 with no shop removed.
int runDelete(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    const QStringList keys = shopKeys(p);
    if (keys.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("delete-shops"));
        return 2;
    }
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        QList<App::TShop> shops;
        if (!shopsInListOrder(keys, &shops, err))
            return 3;
        QStringList ids;
        for (const App::TShop &s : shops)
            ids << s.ShopID;
        // All the resolved shops go to deleteShops in a single call.
        Edit::deleteShops(ids);
        // Lines only after the commit: a failure deleted nothing.
        for (int i = 0; i < shops.size(); ++i)
            out << "删除 " << Edit::mergeCaption(i, shops[i]) << " 完成!\n";
        out << "执行完成.\n";
    } catch (const App::DbError &e) {
        err << "删除失败，店铺未作任何修改：" << e.message() << '\n';
        return 1;
    }
    return 0;
}

// Each Registrar registers one subcommand by name, with its help text, its usage line and its
// declare and run functions.
const Cli::Registrar regCompare({QStringLiteral("compare-shops"),
                                 QStringLiteral("新上/下架检测: items new in and gone from a later download of a shop"),
                                 QStringLiteral("--first SHOP --second SHOP [--only-urls]"), declareCompare, runCompare});
const Cli::Registrar regMerge({QStringLiteral("merge-shops"),
                               QStringLiteral("合并店铺: move the items of the shops into the first (or last) of them"),
                               QStringLiteral("--shops SHOP,SHOP,... [--down]"), declareMerge, runMerge});
const Cli::Registrar regDelete({QStringLiteral("delete-shops"),
                                QStringLiteral("删除所选店铺: delete shops with all their items"),
                                QStringLiteral("--shops SHOP,SHOP,..."), declareDelete, runDelete});

} // namespace
