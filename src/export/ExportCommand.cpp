#include "export/ExportCommand.h"

#include "app/Config.h"
#include "app/Database.h"
#include "app/Records.h"
#include "export/ExportPaths.h"
#include "export/PackageOptions.h"
#include "export/TExportCSV2015_thr.h"

#include <QElapsedTimer>
#include <QSet>

namespace Export {

namespace {

struct Flag {
    const char *name;
    bool PackageOptions::*member;
};
const Flag kFlags[] = {
    {"properties", &PackageOptions::properties},       {"sell-props", &PackageOptions::sellPro},
    {"fill-props", &PackageOptions::fillPro},          {"desc", &PackageOptions::addDesc},
    {"custom-sku-names", &PackageOptions::customSkuName}, {"food-props", &PackageOptions::foodProperties},
    {"wap-desc", &PackageOptions::wapDesc},            {"sell-promise", &PackageOptions::sellPromise},
    {"seven-day-return", &PackageOptions::newPrepay},
};

bool setFlag(PackageOptions &o, const QString &arg)
{
    for (const Flag &f : kFlags) {
        const QString name = QString::fromLatin1(f.name);
        if (arg == QStringLiteral("--") + name) {
            o.*f.member = true;
            return true;
        }
        if (arg == QStringLiteral("--no-") + name) {
            o.*f.member = false;
            return true;
        }
    }
    return false;
}

std::optional<App::TShop> findShop(const QString &key)
{
    App::Database &db = App::db();
    if (auto shop = App::loadShop(db, key))
        return shop;
    bool ok = false;
    const qint64 rowId = key.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QVariant shopId = db.scalar(QStringLiteral("select ShopID from ShopInfo where id=?"), {rowId});
    return shopId.isValid() ? App::loadShop(db, shopId.toString()) : std::nullopt;
}

QString clock(const QElapsedTimer &t)
{
    const qint64 s = t.elapsed() / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString exportCommandUsage()
{
    QString u = QStringLiteral(
        "usage: karvelo-cli [--program-dir DIR] export --shop SHOP --out FILE.csv [--ids ID,ID,...]\n"
        "       [--encoding unicode|ansi|big5] [option flags]\n"
        "SHOP is the ShopID or the shop's row id (see `karvelo-cli shops`); --ids picks item rows,\n"
        "otherwise every item of the shop is exported. Options default to the export dialog's\n"
        "settings in qzConfig.ini; each can be set with --NAME or --no-NAME:\n ");
    for (const Flag &f : kFlags)
        u += u' ' + QString::fromLatin1(f.name);
    return u + u'\n';
}

int runExportCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    App::Config config;
    PackageOptions options = readExportOptions(config.ini());
    QString shopKey, savePath;
    QSet<qint64> ids;
    bool someIds = false;
    int encode = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--shop") && hasValue) {
            shopKey = args[++i];
        } else if (a == QLatin1String("--out") && hasValue) {
            savePath = args[++i];
        } else if (a == QLatin1String("--ids") && hasValue) {
            someIds = true;
            for (const QString &s : args[++i].split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                ids.insert(s.trimmed().toLongLong(&ok));
                if (!ok) {
                    err << "not a row id: " << s << '\n' << exportCommandUsage();
                    return 2;
                }
            }
        } else if (a == QLatin1String("--encoding") && hasValue) {
            const QString e = args[++i].toLower();
            encode = e == QLatin1String("unicode") ? 0 : e == QLatin1String("big5") ? 2 : e == QLatin1String("ansi") ? 1 : -1;
            if (encode < 0) {
                err << "unknown encoding: " << e << '\n' << exportCommandUsage();
                return 2;
            }
        } else if (!setFlag(options, a)) {
            err << "unknown argument: " << a << '\n' << exportCommandUsage();
            return 2;
        }
    }
    if (shopKey.isEmpty() || savePath.isEmpty()) {
        err << exportCommandUsage();
        return 2;
    }

    try {
        const auto shop = findShop(shopKey);
        if (!shop) {
            err << "找不到店铺 " << shopKey << '\n';
            return 1;
        }
        // The list the window would show, checked as asked.
        QList<TExportCSV2015_thr::ListEntry> entries;
        for (const App::TItem &item : App::loadItems(App::db(), shop->ShopID))
            entries.append({item.id, !someIds || ids.contains(item.id)});

        const PathCheck check = checkSavePath(savePath, shop->ShopType2 == App::PlatformCsv);
        if (!check.ok) {
            err << check.message << '\n';
            return 1;
        }
        TExportCSV2015_thr job;
        job.setSavePath(check.savePath);
        job.setIMGPath(check.pictureDir);
        job.setShop(*shop);
        job.setEntries(entries);
        job.setExportEncode(encode);
        job.setOptions(options);
        job.setTBSellPromiss(options.sellPromise);
        job.setTBNewPrepay(options.newPrepay);

        QElapsedTimer timer;
        timer.start();
        QObject::connect(&job, &App::Job::logLine, [&](const QString &line) {
            out << clock(timer) << ' ' << line << '\n';
            out.flush();
        });
        QObject::connect(&job, &App::Job::progress, [&](qint64 n, qint64 total) {
            out << clock(timer) << ' ' << TExportCSV2015_thr::progressText(n) << ' ' << (n + 1) << '/' << (total - 1)
                << '\n';
        });
        job.runHere();
        out << clock(timer) << ' ' << job.summaryText() << '\n';
        out.flush();
        return job.outcome() == TExportCSV2015_thr::Outcome::Exported ? 0 : 1;
    } catch (const App::DbError &e) {
        err << "导出异常：" << e.message() << '\n';
        return 1;
    }
}

} // namespace Export
