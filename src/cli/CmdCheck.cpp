// `karvelo-cli check [--pictures]`: SQLite's integrity check and the
// program's own consistency rules; --pictures also looks for every picture
// file the rows name (opt-in: a large shop names millions of files).
#include "Cli.h"
#include "app/Database.h"
#include "app/DatabaseCheck.h"
#include "export/PictureFiles.h"

namespace {

int runCheck(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    if (!Cli::openProgramDatabase(err))
        return 3;
    try {
        App::Database &db = App::db();
        const App::DatabaseCheckResult r = App::checkDatabase(db);
        // A failed integrity check ends at once with status 3; the consistency rules are not
        // checked on a damaged file.
        if (!r.intact) {
            out << "数据库完整性检查未通过：\n";
            for (const QString &line : r.integrity)
                out << "  " << line << '\n';
            return 3;
        }
        out << "数据库完整性检查：正常\n";
        int problems = 0;
        for (const QString &row : r.orphanItems)
            out << "宝贝记录的店铺不存在：" << row << '\n';
        for (const QString &row : r.orphanMissing)
            out << "缺图记录的宝贝不存在：" << row << '\n';
        // Each orphan row counts as one problem.
        problems += int(r.orphanItems.size() + r.orphanMissing.size());
        if (p.isSet(QStringLiteral("pictures"))) {
            qint64 absent = 0;
            // The callback runs once per missing file, counting and printing it. The return value
            // is how many files were looked for: for example, 10 looked at and 2 absent adds 2
            // problems.
            const qint64 looked = Export::findMissingPictureFiles(db, [&](qint64 id, const QString &path) {
                ++absent;
                out << "图片文件不存在：" << path << " (宝贝 id " << id << ")\n";
            });
            out << "检查了 " << looked << " 个图片文件，缺少 " << absent << " 个。\n";
            problems += int(absent);
        }
        out << (problems ? QStringLiteral("发现 %1 处不一致。\n").arg(problems) : QStringLiteral("没有发现不一致。\n"));
        // Inconsistencies give status 1 (done with failures), unlike the integrity failure's 3.
        return problems ? 1 : 0;
    } catch (const App::DbError &e) {
        err << "检查数据库失败：" << e.message() << '\n';
        return 3;
    }
}

void declareCheck(QCommandLineParser &p)
{
    // A switch without a value: its presence alone turns the picture search on.
    p.addOption({QStringLiteral("pictures"), QStringLiteral("also check that every picture a row names is on disk")});
}

const Cli::Registrar reg({QStringLiteral("check"),
                          QStringLiteral("check the database: integrity, items without their shop, missing-picture "
                                         "records without their item"),
                          QStringLiteral("[--pictures]"), declareCheck, runCheck});

} // namespace
