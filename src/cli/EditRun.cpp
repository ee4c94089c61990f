// The shared part of the edit commands: the target flags, reading flag
// values and files, and the run of a plan.
#include "EditFlags.h"
#include "Interrupt.h"
#include "app/Database.h"
#include "app/IniFile.h"

#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace CliEdit {

// An empty value name makes a switch; otherwise the option takes a value, shown in the help under
// that name.
QCommandLineOption opt(const QString &name, const QString &help, const QString &value)
{
    return value.isEmpty() ? QCommandLineOption(name, help) : QCommandLineOption(name, help, value);
}

void declareTarget(QCommandLineParser &p)
{
    p.addOption(opt(QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                    QStringLiteral("SHOP")));
    p.addOption(opt(QStringLiteral("ids"), QStringLiteral("the checked items, by row id [every item of the shop]"),
                    QStringLiteral("ID,ID,...")));
}

// An unset flag counts as success and leaves *value untouched, so the caller's default stands.
bool number(const QCommandLineParser &p, const QString &name, int *value, QTextStream &err)
{
    return !p.isSet(name) || Cli::intValue(p, name, value, err);
}


// Only a failed open gives false. The bytes are decoded by App::IniFile::decode and cut into lines
// by Edit::boxLines.
bool fileLines(const QString &path, QStringList *lines, QTextStream &err)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "cannot read " << path << '\n';
        return false;
    }
    *lines = Edit::boxLines(App::IniFile::decode(f.readAll()));
    return true;
}

bool fileText(const QString &path, QString *text, QTextStream &err)
{
    // The text is the file's lines joined with CRLF.
    QStringList lines;
    if (!fileLines(path, &lines, err))
        return false;
    *text = lines.join(QStringLiteral("\r\n"));
    return true;
}

int runEdit(const QCommandLineParser &p, QTextStream &out, QTextStream &err, const QString &name,
            const std::function<std::optional<EditPlan>(int shopType2)> &makePlan)
{
    // Usage errors (2) are checked before the database is opened. resolveTarget or a database
    // error gives 3. makePlan runs only after the shop is resolved because it needs the shop's
    // type, and no plan gives 2.
    Edit::EditTarget target;
    target.shopKey = p.value(QStringLiteral("shop"));
    if (target.shopKey.isEmpty()) {
        err << Cli::commandHelp(name);
        return 2;
    }
    if (!Cli::rowIds(p, &target.ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;
    QString shopId;
    int shopType2 = 0;
    QList<qint64> ids;
    try {
        if (!Edit::resolveTarget(target, &shopId, &shopType2, &ids, err))
            return 3;
    } catch (const App::DbError &e) {
        err << e.message() << '\n';
        return 3;
    }
    const std::optional<EditPlan> plan = makePlan(shopType2);
    if (!plan)
        return 2;
    // runPlan gets a callback that runs the job with Ctrl-C handling and the progress count. The
    // stop notice uses the plan's own stamp format.
    return Edit::runPlan(*plan, ids, out, [&](Edit::EditJob &job) {
        Cli::runWithCount(job, err,
                          [&] { out << Edit::stamped(plan->stampFormat, QStringLiteral("正在停止...")) << '\n'; });
    });
}

} // namespace CliEdit
