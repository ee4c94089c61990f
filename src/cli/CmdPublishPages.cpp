// `karvelo-cli match-categories` and `karvelo-cli publish-props`: the category
// matching and the publish-page property download, headless.
#include "Cli.h"
#include "Interrupt.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "props/DownloadProp2.h"
#include "props/GetCategory.h"
#include "web/Accounts.h"

#include <QCoreApplication>
#include <QTime>

namespace {

// The password of the password login comes from the environment only: a flag
// would show in the process list.
const char *const kPasswordVariable = "KARVELO_LOGIN_PASSWORD";

// Prefixes a line with the local time in hh:mm:ss form and two spaces.
QString logLine(const QString &text)
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ") + text;
}

// Shared by match-categories and publish-props, so both accept the same three ways to log in.
void declareLogin(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("login-file"), QStringLiteral("本地登录文件: log in with the address kept in login.txt")});
    p.addOption({QStringLiteral("login-url"),
                 QStringLiteral("log in with this captured one-time login address (never logged)"), QStringLiteral("URL")});
    p.addOption({QStringLiteral("user"),
                 QStringLiteral("without a login address: the account of the password login; the password is read "
                                "from the environment variable KARVELO_LOGIN_PASSWORD and sent over TLS only"),
                 QStringLiteral("NAME")});
}

// url holds the login address from the file or the flag. user and password are the password-login
// account and the value of the environment variable.
struct LoginFlags {
    QString url, user, password;
};

// 2 on a usage error.
int readLogin(const QCommandLineParser &p, LoginFlags *login, QTextStream &err)
{
    // The two address sources exclude each other. When only --login-file is given, its address is
    // read fresh from login.txt.
    if (p.isSet(QStringLiteral("login-file")) && p.isSet(QStringLiteral("login-url"))) {
        err << "--login-file 和 --login-url 只能选一个\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("login-url")))
        login->url = p.value(QStringLiteral("login-url")).trimmed();
    if (p.isSet(QStringLiteral("login-file"))) {
        const auto accounts = Web::Accounts::process();
        login->url = accounts ? accounts->loginUrlFromFile() : QString();
        // A missing or empty login.txt is reported with 3, not 2, since the flags themselves were
        // valid.
        if (login->url.isEmpty()) {
            err << "login.txt 不存在或为空\n";
            return 3;
        }
    }
    // The account and password are read even when an address is present, and both are passed on to
    // the job.
    login->user = p.value(QStringLiteral("user"));
    login->password = qEnvironmentVariable(kPasswordVariable);
    // A login address alone is enough. Without one, both the user and the environment password are
    // required, so --user without KARVELO_LOGIN_PASSWORD exits 2.
    if (login->url.isEmpty() && (login->user.isEmpty() || login->password.isEmpty())) {
        err << "请用 --login-file 或 --login-url 给出登录链接，或用 --user 加环境变量 " << kPasswordVariable
            << " 给出账号和密码\n";
        return 2;
    }
    return 0;
}

// NothingDone maps to 3 and WithFailures to 1. After AllDone, a stop by the user or a failure
// message still gives 1, and only a clean run gives 0.
int exitStatus(const App::Job &job, bool stopped)
{
    switch (job.ending()) {
    case App::Job::Ending::NothingDone:
        return 3;
    case App::Job::Ending::WithFailures:
        return 1;
    case App::Job::Ending::AllDone:
        break;
    }
    return stopped || !job.failure().isEmpty() ? 1 : 0;
}

// Prints each log line with its time as it comes. It runs the job until it ends or is stopped,
// then drains the remaining queued events and maps the result through exitStatus.
int runJob(App::Job &job, QTextStream &out, const QString &stopLine)
{
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &line) {
        out << logLine(line) << '\n';
        out.flush();
    });
    const bool stopped = Cli::runStoppable(job, [&] { out << logLine(stopLine) << '\n' << Qt::flush; });
    QCoreApplication::processEvents();   // the last queued log lines
    out.flush();
    return exitStatus(job, stopped);
}

// The shop of --shop with at least one item; 0 when found.
int findShop(const QCommandLineParser &p, const QString &command, App::TShop *shop, QTextStream &err)
{
    const QString key = p.value(QStringLiteral("shop"));
    if (key.isEmpty()) {
        err << Cli::commandHelp(command);
        return 2;
    }
    // Opens the database itself, so a caller must call findShop before any store is used.
    if (!Cli::openProgramDatabase(err))
        return 3;
    const auto found = App::ShopStore(App::db()).findByKeyOrRow(key);
    if (!found) {
        err << "找不到店铺 " << key << '\n';
        return 3;
    }
    // A shop with no items is refused with 3, the same code as a shop that is not found.
    if (App::ItemStore(App::db()).countOfShop(found->ShopID) == 0) {
        err << "当间没有宝贝,请先选择您下载了宝贝的店." << '\n';
        return 3;
    }
    *shop = *found;
    return 0;
}

void declareMatch(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                 QStringLiteral("SHOP")});
    p.addOption({QStringLiteral("all"),
                 QStringLiteral("强制全部更新: match also the items that have a category [on for shops that are not "
                                "Taobao's]")});
    p.addOption({QStringLiteral("missing-only"), QStringLiteral("only the items without a category (不勾强制全部更新)")});
    declareLogin(p);
}

// Checks run in order: the flag conflict, the empty --shop, the shop lookup, then the login. A
// missing shop is therefore reported before any login problem.
int runMatch(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    if (p.isSet(QStringLiteral("all")) && p.isSet(QStringLiteral("missing-only"))) {
        err << "--all 和 --missing-only 只能选一个\n";
        return 2;
    }
    LoginFlags login;
    if (p.value(QStringLiteral("shop")).isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("match-categories"));
        return 2;
    }
    App::TShop shop;
    if (const int status = findShop(p, QStringLiteral("match-categories"), &shop, err))
        return status;
    if (const int status = readLogin(p, &login, err))
        return status;
    // The job takes the shop's ShopID, the update-all choice and both login forms, and runJob
    // drives it to the end.
    Props::TGetCategory job;
    job.setShopID(shop.ShopID);
    // As the dialog's check box: on for shops copied from other marketplaces.
    job.setDownAll(p.isSet(QStringLiteral("all")) || (shop.ShopType2 != 0 && !p.isSet(QStringLiteral("missing-only"))));
    job.setLoginURL(login.url);
    job.setAccount(login.user, login.password);
    return runJob(job, out, QStringLiteral("正在终止线程..."));
}

const Cli::Registrar matchReg({QStringLiteral("match-categories"),
                               QStringLiteral("give a shop's items a Taobao category by their titles (匹配宝贝类目)"),
                               QStringLiteral("--shop SHOP (--login-file | --login-url URL | --user NAME) [options]"),
                               declareMatch, runMatch});

void declarePublish(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                 QStringLiteral("SHOP")});
    p.addOption({QStringLiteral("target"),
                 QStringLiteral("where the items will be uploaded: taobao (淘宝/天猫店铺, the publish page) or alibaba "
                                "(阿里巴巴店铺) [the shop's own marketplace]"),
                 QStringLiteral("TARGET")});
    p.addOption({QStringLiteral("force"), QStringLiteral("强制下载: download categories that are already downloaded")});
    p.addOption({QStringLiteral("ids"), QStringLiteral("the checked items, by row id [every item of the shop]"),
                 QStringLiteral("ID,ID,...")});
    p.addOption({QStringLiteral("pause"), QStringLiteral("pause after every fetched category, in ms [1000]"),
                 QStringLiteral("MS")});
    declareLogin(p);
}

// Resolves the target and pause and reads the ids before the shop lookup. The login is read after
// it, and every item of the shop then becomes an entry for TDownloadProp_2.
int runPublish(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    // "paipai" is a recognised target but is refused with 3. Any other non-empty unknown value
    // exits 2.
    const QString targetText = p.value(QStringLiteral("target")).toLower();
    int target = -1;
    if (targetText == QLatin1String("taobao"))
        target = Props::TDownloadProp_2::Taobao;
    else if (targetText == QLatin1String("alibaba"))
        target = Props::TDownloadProp_2::Alibaba;
    else if (targetText == QLatin1String("paipai")) {
        err << "暂未支持下载拍拍属性，请直接导出拍拍CSV数据包即可!\n";
        return 3;
    } else if (!targetText.isEmpty()) {
        err << "unknown target: " << targetText << " (taobao or alibaba)\n";
        return 2;
    }
    int pauseMs = 1000;
    if (p.isSet(QStringLiteral("pause")) && (!Cli::intValue(p, QStringLiteral("pause"), &pauseMs, err) || pauseMs < 0))
        return 2;
    std::optional<QSet<qint64>> ids;
    if (!Cli::rowIds(p, &ids, err))
        return 2;
    App::TShop shop;
    if (const int status = findShop(p, QStringLiteral("publish-props"), &shop, err))
        return status;
    // Without --target the shop's own platform decides. Shops that are neither Taobao nor Alibaba
    // must name a target explicitly.
    if (target < 0) {
        if (shop.ShopType2 != App::PlatformTaobao && shop.ShopType2 != App::PlatformAlibaba) {
            err << "请选择您的商品将上传到什么店铺! (--target taobao|alibaba)\n";
            return 2;
        }
        target = shop.ShopType2 == App::PlatformAlibaba ? Props::TDownloadProp_2::Alibaba : Props::TDownloadProp_2::Taobao;
    }
    LoginFlags login;
    if (const int status = readLogin(p, &login, err))
        return status;
    QList<Props::LoopEntry> entries;
    // Each item of the shop becomes an entry with its checked state and its category id Cid. Items
    // left out by --ids stay in the list but are unchecked.
    for (const App::TItem &item : App::ItemStore(App::db()).itemsOfShop(shop.ShopID))
        entries.append({!ids || ids->contains(item.id), item.Cid});
    Props::TDownloadProp_2 job;
    job.setTarget(target);
    job.setEntries(entries);
    job.setShopID(shop.ShopID);
    // --force is passed as setDownAll, so categories that were already downloaded are fetched
    // again.
    job.setDownAll(p.isSet(QStringLiteral("force")));
    job.setCategoryPause(pauseMs);
    job.setLoginURL(login.url);
    job.setAccount(login.user, login.password);
    return runJob(job, out, QStringLiteral("正在终止线程..."));
}

const Cli::Registrar publishReg({QStringLiteral("publish-props"),
                                 QStringLiteral("download the properties of a shop's categories from the Taobao or "
                                                "Alibaba publish form and update the items for that target"),
                                 QStringLiteral("--shop SHOP --target taobao|alibaba (--login-file | --login-url URL | "
                                                "--user NAME) [options]"),
                                 declarePublish, runPublish});

} // namespace
