// `karvelo-cli props`: the property download dialog's job, headless.
#include "Cli.h"
#include "Interrupt.h"
#include "props/DownloadPropThr.h"
#include "props/PropsCommand.h"

#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// The bracketed text at the end of a help string is the default reported to the user.
void declareProps(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                 QStringLiteral("SHOP")});
    p.addOption({QStringLiteral("route"),
                 QStringLiteral("service (1.直接下载: the property-file service) or login (2.登录下载: the "
                                "open-platform tool after a login) [service]"),
                 QStringLiteral("ROUTE")});
    p.addOption({QStringLiteral("force"), QStringLiteral("强制下载: download categories that are already downloaded")});
    p.addOption({QStringLiteral("no-auto-fill"),
                 QStringLiteral("do not fill newly required properties (自动填充淘宝新增的必填属性)")});
    p.addOption({QStringLiteral("login-file"), QStringLiteral("login route: log in with the address kept in login.txt")});
    p.addOption({QStringLiteral("ids"), QStringLiteral("the checked items, by row id [every item of the shop]"),
                 QStringLiteral("ID,ID,...")});
    p.addOption({QStringLiteral("pause"), QStringLiteral("pause after every fetched category, in ms [1000]"),
                 QStringLiteral("MS")});
}

// Runs the job with Ctrl-C handling and, on a terminal, its progress line.
void runInterruptible(Props::TDownloadPropThr_2013 &job, QTextStream &out, QTextStream &err)
{
    const bool tty = isatty(fileno(stderr));
    QTimer progress;
    // Reads the job's progress text on each tick and skips drawing while that text is empty.
    QObject::connect(&progress, &QTimer::timeout, &job, [&] {
        const QString text = job.progressText();
        if (tty && !text.isEmpty())
            err << "\r\x1b[K" << text << Qt::flush;
    });
    progress.start(1000);
    Cli::runStoppable(job, [&] {
        out << Props::propsLogLine(QStringLiteral("正在终止线程，请稍候...")) << '\n' << Qt::flush;
    });
    // Stopping the timer before clearing the line keeps a late tick from redrawing progress over
    // the final output.
    progress.stop();
    if (tty)
        err << "\r\x1b[K" << Qt::flush;
}

// Exits 2 on a usage error and 3 when the database does not open. Otherwise the exit code comes
// from runPropsCommand, which is given runInterruptible as the way to run the job.
int runProps(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    Props::PropsRequest r;
    r.shopKey = p.value(QStringLiteral("shop"));
    if (r.shopKey.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("props"));
        return 2;
    }
    // "login" or "2" selects OpenPlatformTool. An empty value, "service" or "1" leaves the
    // request's default route in place, and any other value exits 2.
    const QString route = p.value(QStringLiteral("route")).toLower();
    if (route == QLatin1String("login") || route == QLatin1String("2")) {
        r.route = Props::TDownloadPropThr_2013::OpenPlatformTool;
    } else if (!route.isEmpty() && route != QLatin1String("service") && route != QLatin1String("1")) {
        err << "unknown route: " << route << " (service or login)\n";
        return 2;
    }
    r.force = p.isSet(QStringLiteral("force"));
    r.autoFill = !p.isSet(QStringLiteral("no-auto-fill"));
    r.loginFile = p.isSet(QStringLiteral("login-file"));
    // --pause must parse as an integer and be zero or more. Zero is allowed.
    if (p.isSet(QStringLiteral("pause")) && (!Cli::intValue(p, QStringLiteral("pause"), &r.pauseMs, err) || r.pauseMs < 0))
        return 2;
    if (!Cli::rowIds(p, &r.ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;
    return Props::runPropsCommand(r, out, err,
                                  [&](Props::TDownloadPropThr_2013 &job) { runInterruptible(job, out, err); });
}

const Cli::Registrar reg({QStringLiteral("props"),
                          QStringLiteral("download the category properties of a shop's items and update their "
                                         "property columns"),
                          QStringLiteral("--shop SHOP [options]"), declareProps, runProps});

} // namespace
