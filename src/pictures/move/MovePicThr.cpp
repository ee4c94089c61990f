#include "pictures/move/MovePicThr.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/SafePath.h"
#include "pictures/DescPictures.h"
#include "pictures/LocalPictures.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureOps.h"
#include "pictures/move/PictureHosts.h"
#include "web/Accounts.h"
#include "web/DescClean.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/TextUtils.h"

#include "app/PicturePool.h"

#include <QDateTime>
#include <QSet>
#include <QMutex>
#include <QWaitCondition>
#include <QDir>
#include <QFileInfo>

namespace Pictures {

namespace {

const QString kAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36");

QString between(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (a < 0)
        return {};
    const qsizetype from = a + start.size();
    const qsizetype b = text.indexOf(end, from, Qt::CaseInsensitive);
    return b < 0 ? QString() : text.mid(from, b - from);
}

bool hasSurrogates(const QString &s)
{
    for (const QChar c : s)
        if (c.isSurrogate())
            return true;
    return false;
}

// Only characters outside the Basic Multilingual Plane are escaped; Chinese
// ones stay as they are.
QString escapeAstral(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += Web::Utf8PercentEncode(QStringView(s).mid(i, 2));
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

// The address a picture is fetched from: no "_.webp", plain HTTP, characters
// beyond the basic plane escaped.
QString fetchAddressOf(const QString &source, QString *plain = nullptr)
{
    QString address = source;
    address.remove(QStringLiteral("_.webp"));
    address.replace(QLatin1String("https://"), QLatin1String("http://"), Qt::CaseInsensitive);
    if (plain)
        *plain = address;
    return hasSurrogates(address) ? escapeAstral(address) : address;
}

} // namespace

QString folderProblemMessage(const QString &folder, const QString &reason)
{
    return QStringLiteral("图片保存目录不能写入：") + QDir::toNativeSeparators(folder) + QStringLiteral("（") + reason
           + QStringLiteral("）。没有搬动任何图片，宝贝描述都没有改动，请重选目录！");
}

QString moveLogLine(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
}

TMovePicThr::TMovePicThr(QObject *parent) : App::Job(parent) {}
TMovePicThr::~TMovePicThr() = default;

QString TMovePicThr::progressText() const
{
    const int n = m_current.load();
    return n > 0 ? QStringLiteral("%1/%2").arg(n).arg(m_entries.size()) : QString();
}

TMovePicThr::Outcome TMovePicThr::outcomeOf(const QList<Result> &results)
{
    if (results.isEmpty())
        return Outcome::NoPictures;
    // A picture that is gone counts: its place in the description holds the
    // placeholder, not the picture.
    bool failure = false;
    for (const Result r : results)
        failure = failure || r != Result::Success;
    if (!failure)
        return Outcome::Complete;
    const Result last = results.last();
    return last == Result::Success || last == Result::NotFound ? Outcome::Partial : Outcome::Failed;
}

bool TMovePicThr::sleep(int ms)
{
    return waitUnlessStopped(ms);
}

void TMovePicThr::run()
{
    log(QStringLiteral("准备开始图片搬家..."));
    m_http = std::make_unique<Web::HttpClient>();
    m_http->setAbortFlag(stopFlag().get());
    switch (m_options.MoveType) {
    case 1:
        log(QStringLiteral("本次搬家直接把宝贝描述里的图片从别人的淘宝空间转移至") + m_options.UserName
            + QStringLiteral("的淘宝空间(图片也会先下载至本地做中转).并会自动更新图片链接..."));
        if (!login()) {
            m_loginFailed = true;
            setEnding(Ending::NothingDone);
            log(QStringLiteral("线程退出."));
            return;
        }
        break;
    case 2:
        log(QStringLiteral("本次搬家直接使用原图片链接..."));
        break;
    default:
        log(QStringLiteral("本次搬家直接把宝贝描述里的图片下载至您的硬盘,并会自动把图片链接更改为本地图片路径..."));
        break;
    }
    if (m_options.MoveType != 2) {
        // A folder that takes no file would turn every picture into a save
        // failure: better to say so once, before anything is touched.
        QString folder = m_options.SavePath;
        QString reason = folderWriteProblem(folder);
        if (reason.isEmpty() && !m_shopId.isEmpty()) {
            folder = App::safeJoin(m_options.SavePath, {m_shopId + QStringLiteral("_ItemPic")});
            reason = folderWriteProblem(folder);
        }
        if (!reason.isEmpty()) {
            m_folderProblem = folderProblemMessage(folder, reason);
            log(m_folderProblem);
            setEnding(Ending::NothingDone);
            log(QStringLiteral("线程退出."));
            return;
        }
        // The description preview shows the moved pictures from here.
        rememberPictureFolder(m_options.SavePath);
    }
    m_rows = int(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) {
        const int n = i + 1;
        m_current = n;
        if (isStopped() || !waitWhilePaused()) {
            m_stopped = true;
            log(QStringLiteral("程序被终止，正在结束..."));
            break;
        }
        if (!m_entries[i].checked) {
            log(QStringLiteral("第 %1 个宝贝没有勾选，程序跳过该宝贝...").arg(n));
            continue;
        }
        try {
            moveItem(n, m_entries[i].id);
        } catch (const App::DbError &e) {
            ++m_failed;
            ++m_retryable;   // nothing of the item was stored
            log(QStringLiteral("该宝贝搬家发生异常:") + e.message());
        }
        emit progress(n, m_entries.size());
    }
    if (m_stopped)
        setEnding(Ending::WithFailures);
    else if (m_partial > 0 || m_failed > 0)
        setEnding(Ending::WithFailures);
    if (m_stopped)
        log(QStringLiteral("搬家已停止：已搬完的宝贝已保存，其余宝贝没有改动。"));
    else if (m_partial == 0 && m_failed == 0)
        log(QStringLiteral("执行完成！全部搬家成功.请关闭本窗口,回到主界面导出CSV文件。"));
    else if (m_retryable > 0)
        log(QStringLiteral("执行完成！搬家过程中有部分图片未搬成功,请现在重点一次搬家,软件会把未成功的重新再搬！"));
    else
        // Whatever failed is gone from the descriptions (placeholder, removed
        // or not on the server): another run would not find it.
        log(QStringLiteral("执行完成！搬家过程中有部分图片未搬成功(图片已不存在,或已按设置从描述里替换或删除),"
                           "再搬一次也找不回这些图片,请检查宝贝描述后再导出CSV文件。"));
    log(QStringLiteral("线程退出."));
    sleep(m_delays.endMs);
}

bool TMovePicThr::login()
{
    const QString account = m_options.UserName;
    log(account + QStringLiteral(" 正在登录..."));
    Web::HttpResult r;
    if (!m_options.loginurl.isEmpty())
        r = m_http->get(m_options.loginurl);
    const Web::HttpResult page = m_http->get(Hosts::kMyTaobao);
    const QString text = QString::fromUtf8(page.body);
    if (!page.ok || (m_options.loginurl.isEmpty() && !r.ok)) {
        // The reply of a login address may carry its tokens: only its status is told.
        log(account + QStringLiteral(" 登录失败：") + (page.ok ? r.errorText : page.errorText));
        return false;
    }
    CUserID = between(text, QStringLiteral("<input id=\"mtb-userid\" type=\"hidden\" value=\""), QStringLiteral("\""));
    if (CUserID.isEmpty()) {
        const qsizetype at = text.indexOf(QLatin1String("userid="), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            qsizetype end = at + 7;
            while (end < text.size() && text[end].isDigit())
                ++end;
            CUserID = text.mid(at + 7, end - at - 7);
        }
    }
    if (CUserID.isEmpty()) {
        // The nick's trade card names the id too.
        const auto accounts = Web::Accounts::process();
        Web::HttpResult card;
        if (accounts)
            card = m_http->get(accounts->sellerIdAddress(account));
        else
            card.errorText = QStringLiteral("没有可用的账号服务");
        if (card.ok)
            CUserID = accounts->sellerIdFromAnswer(QString::fromUtf8(card.body));
        if (CUserID.isEmpty()) {
            log(account + QStringLiteral(" 读取ID失败：") + (card.ok ? QStringLiteral("HTTP %1").arg(card.status) : card.errorText));
            return false;
        }
    }
    log(QStringLiteral("开始把图片搬至 ") + account + u'(' + CUserID + QStringLiteral(") 的相册空间..."));
    return true;
}

bool TMovePicThr::isOwnSpace(const QString &address) const
{
    return !CUserID.isEmpty() && address.contains(CUserID) && address.contains(QLatin1String("taobao"), Qt::CaseInsensitive);
}

void TMovePicThr::moveItem(int n, qint64 id)
{
    App::ItemStore store(App::db());
    const QVariantMap row = store.row(id, {QStringLiteral("ShopID"), QStringLiteral("ItemID"), QStringLiteral("title"),
                                           QStringLiteral("ItemURL"), QStringLiteral("description"),
                                           QStringLiteral("WirelessDesc")});
    if (row.isEmpty())
        return;
    const QString itemId = row.value(QStringLiteral("ItemID")).toString().trimmed();
    // Both parts come from pages: they only ever name folders inside SavePath.
    QStringList parts{(m_shopId.isEmpty() ? row.value(QStringLiteral("ShopID")).toString() : m_shopId)
                      + QStringLiteral("_ItemPic")};
    if (!itemId.isEmpty())
        parts << itemId;
    CpicPath = App::safeJoin(m_options.SavePath, parts) + u'/';
    if (m_options.MoveType != 2 && !QDir().mkpath(CpicPath)) {
        // The item stays as it is: its pictures are still there for a later run.
        log(QStringLiteral("第 %1 个宝贝的图片目录不能创建: ").arg(n) + QDir::toNativeSeparators(CpicPath)
            + QStringLiteral(" (") + folderWriteProblem(CpicPath) + QStringLiteral(")，该宝贝没有改动."));
        ++m_failed;
        ++m_retryable;
        return;
    }
    m_title = row.value(QStringLiteral("title")).toString();
    m_referer = row.value(QStringLiteral("ItemURL")).toString().trimmed();

    App::ItemChanges changes;
    QString desc = row.value(QStringLiteral("description")).toString();
    desc.replace(QLatin1String("https://img"), QLatin1String("http://img"));
    // A lazily loaded picture names a placeholder in src: the picture to move
    // is the lazy one, and the moved tag must show it without any script.
    const QString resolved = Web::ResolveLazyPictures(desc);
    const bool lazyResolved = resolved != desc;
    desc = resolved;
    log(m_options.MoveType == 2 ? QStringLiteral("正在修改第 %1 个宝贝的图片链接...").arg(n)
                                : QStringLiteral("正在搬动第 %1 个宝贝的图片...").arg(n));
    bool changed = lazyResolved;
    const Outcome outcome = processDescription(n, desc, &changed);
    if (isStopped()) {
        m_stopped = true;
        return;
    }
    bool failedAny = false;
    switch (outcome) {
    case Outcome::NoPictures:
        log(QStringLiteral("第 %1 个宝贝的宝贝描述没有发现图片.").arg(n));
        break;
    case Outcome::Failed:
        failedAny = true;
        log(QStringLiteral("第 %1 个宝贝的描述图片转移失败或没有图片.").arg(n));
        break;
    case Outcome::Partial:
        ++m_partial;
        log(QStringLiteral("第 %1 个宝贝的描述图片部分转移失败.").arg(n));
        break;
    case Outcome::Complete:
        log(QStringLiteral("第 %1 个宝贝的描述图片已全部转移.").arg(n));
        break;
    }
    // A failed item keeps the pictures that did move: their files exist and
    // the links already point at them.
    if (outcome == Outcome::Complete || outcome == Outcome::Partial || (outcome == Outcome::Failed && changed)) {
        changes.insert(QStringLiteral("description"), desc);
        changes.insert(QStringLiteral("isMovePic"), 0);
    }

    QString wap = row.value(QStringLiteral("WirelessDesc")).toString();
    if (m_options.MoveWapDesc && !wap.trimmed().isEmpty()) {
        wap.replace(QLatin1String("https://img"), QLatin1String("http://img"));
        bool wapChanged = false;
        const Outcome w = processMobile(n, wap, &wapChanged);
        if (isStopped()) {
            m_stopped = true;
            return;
        }
        switch (w) {
        case Outcome::NoPictures:
            log(QStringLiteral("第 %1 个宝贝的宝贝描述没有发现图片.").arg(n));
            break;
        case Outcome::Failed:
            failedAny = true;
            log(QStringLiteral("第 %1 个宝贝的无线详情图片转移失败或没有图片.").arg(n));
            break;
        case Outcome::Partial:
            ++m_partial;
            log(QStringLiteral("第 %1 个宝贝的无线详情图片部分转移失败.").arg(n));
            break;
        case Outcome::Complete:
            log(QStringLiteral("第 %1 个宝贝的无线详情图片已全部转移.").arg(n));
            break;
        }
        if (w == Outcome::Complete || w == Outcome::Partial || (w == Outcome::Failed && wapChanged))
            changes.insert(QStringLiteral("WirelessDesc"), wap);
    }
    if (failedAny)
        ++m_failed;
    if (!changes.isEmpty())
        store.update({{id, changes}});
    ++m_itemsDone;
}

TMovePicThr::Outcome TMovePicThr::processDescription(int n, QString &text, bool *changed)
{
    QList<Result> results;
    QStringList failed;
    int k = 0;
    int i = 0;
    const QStringList addresses = descriptionPictures(text);
    planFetches(Kind::Description, addresses);
    for (const QString &address : addresses) {
        if (isStopped())
            break;
        if (address.contains(Hosts::kOnlineIconPath, Qt::CaseInsensitive)
            && address.contains(Hosts::kMainDomain, Qt::CaseInsensitive))
            continue;
        if (m_options.OnlyMoveTBPic && !Hosts::onPictureCdn(address))
            continue;
        ++i;
        const QString where = QStringLiteral("%1/%2/%3").arg(i).arg(n).arg(m_rows);
        if (isOwnSpace(address)) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片位于自己图片空间: \"") + address + u'"');
            continue;
        }
        if (m_options.MoveType == 0 && address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive)) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片已经位于自己的硬盘: \"") + address + u'"');
            continue;
        }
        if (const auto known = CPicList.constFind(address); known != CPicList.cend()) {
            log(QStringLiteral("第 ") + where + QStringLiteral(" 个图片已经下载: ") + address + QStringLiteral(" --> ")
                + *known);
            if (address != QLatin1String("http://")) {
                const QString before = text;
                text = replacePicture(text, address, *known);
                *changed = *changed || text != before;
            }
            continue;
        }
        ++k;
        log(QStringLiteral("正在下载第 ") + where + QStringLiteral(" 个图片...."));
        const Moved m = movePicture(Kind::Description, k, address);
        if (isStopped())
            break;
        results << m.result;
        switch (m.result) {
        case Result::Success:
            log(QStringLiteral("....成功.  (") + address + QStringLiteral("  ->  ") + m.newAddress
                + QStringLiteral("  ...OK!") + u')');
            CPicList.insert(address, m.newAddress);
            text = replacePicture(text, address, m.newAddress);
            *changed = true;
            break;
        case Result::NotFound:
            text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
            *changed = true;
            break;
        case Result::DownloadFailed:
            log(address + QStringLiteral(" 下载图片失败: ") + m.message);
            failed << address;
            if (m_options.AutoDelFailImg) {
                text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
                *changed = true;
            }
            break;
        default:
            log(address + QStringLiteral("  ->  ") + m.message + QStringLiteral("  ...失败!"));
            log(QStringLiteral("....失败!!!"));
            failed << address;
            // A picture that came but could not be stored here is the
            // folder's fault, not the picture's: the description keeps it.
            if (m_options.AutoDelFailImg && m.result != Result::SaveFailed) {
                text.replace(address, Hosts::kPlaceholder, Qt::CaseInsensitive);
                *changed = true;
            }
            break;
        }
        sleep(m_delays.afterPictureMs);
    }
    endFetches();
    countRetryable(failed, text);
    if (i == 0)
        return Outcome::NoPictures;
    return results.isEmpty() ? Outcome::Complete : outcomeOf(results);
}

TMovePicThr::Outcome TMovePicThr::processMobile(int n, QString &text, bool *changed)
{
    const MobilePictures found = mobilePictures(text);
    *changed = found.text != text;
    text = found.text;
    QList<Result> results;
    QStringList failed;
    int k = 1000;
    int i = 0;
    planFetches(Kind::Mobile, found.addresses);
    for (const QString &address : found.addresses) {
        if (isStopped())
            break;
        ++i;
        log(QStringLiteral("正在搬 %1/%2/%3 个无线详情图片.").arg(i).arg(n).arg(m_rows));
        if (isLocalPicturePath(address)) {
            log(QStringLiteral("该图片已经位于自己的硬盘: \"") + address + u'"');
            continue;
        }
        if (isOwnSpace(address)) {
            log(QStringLiteral("该图片已经位于自己的图片空间: \"") + address + u'"');
            continue;
        }
        if (const auto known = CWireLessPicList.constFind(address); known != CWireLessPicList.cend()) {
            QString shown = *known;
            log(QStringLiteral("该图片已经转移过: ") + address + QStringLiteral(" --> ")
                + shown.remove(QStringLiteral("FILE:///")));
            if (address != QLatin1String("http://")) {
                text = replacePicture(text, address, *known);
                *changed = true;
            }
            continue;
        }
        ++k;
        const Moved m = movePicture(Kind::Mobile, k, address);
        if (isStopped())
            break;
        results << m.result;
        if (m.result == Result::Success) {
            log(QStringLiteral("...成功. (") + address + QStringLiteral("  ->  ") + m.newAddress
                + QStringLiteral("  ...OK!") + u')');
            CWireLessPicList.insert(address, m.newAddress);
            text = replacePicture(text, address, m.newAddress);
            *changed = true;
        } else if (m.result == Result::SaveFailed) {
            // Not the picture's fault: it stays for a run into a folder that takes it.
            log(QStringLiteral("失败: ") + address + QStringLiteral("  ->  ") + m.message);
            failed << address;
        } else {
            if (m.result == Result::DownloadFailed)
                log(address + QStringLiteral(" 下载图片失败: ") + m.message);
            else
                log(QStringLiteral("失败: ") + address + QStringLiteral("  ->  ") + m.message);
            text = removeMobilePicture(text, address);
            *changed = true;
        }
        sleep(m_delays.afterPictureMs);
    }
    endFetches();
    countRetryable(failed, text);
    if (i == 0)
        return Outcome::NoPictures;
    return results.isEmpty() ? Outcome::Complete : outcomeOf(results);
}

void TMovePicThr::countRetryable(const QStringList &failed, const QString &text)
{
    for (const QString &address : failed)
        if (text.contains(address, Qt::CaseInsensitive))
            ++m_retryable;
}

TMovePicThr::Moved TMovePicThr::movePicture(Kind kind, int k, const QString &address)
{
    const bool local = kind == Kind::Description ? address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive)
                                                  : isLocalPicturePath(address);
    if (local) {
        if (m_options.MoveType != 1)
            return {Result::Success, address, {}};
        const QString path = kind == Kind::Description ? localPathOfLink(address) : QDir::fromNativeSeparators(address);
        // A description names any file it likes: only the program's own
        // picture folders are ever sent out.
        bool allowed = false;
        for (const QString &root : std::as_const(m_uploadRoots))
            allowed = allowed || App::isInside(root, path);
        if (!allowed)
            return {Result::OtherFailed, {}, QStringLiteral("拒绝上传数据目录以外的文件: ") + address};
        return upload(path);
    }
    if (m_options.MoveType == 2)
        return {Result::Success, Hosts::rewriteToCurrentCdn(address), {}};
    if (kind == Kind::Mobile && address.contains(QLatin1String("spaceball.gif"), Qt::CaseInsensitive)) {
        log(QStringLiteral("图片不存在,无需下载:") + QStringLiteral(" ..(") + address + u')');
        return {Result::NotFound, {}, QStringLiteral("spaceball.gif")};
    }
    Moved m = download(kind, k, address);
    if (m.result != Result::Success)
        return m;
    if (m_options.MoveType == 1) {
        sleep(m_delays.beforeUploadMs);
        return upload(m.newAddress);
    }
    m.newAddress = kind == Kind::Description ? fileLink(m.newAddress) : QDir::toNativeSeparators(m.newAddress);
    return m;
}

Web::HttpResult TMovePicThr::fetch(const QString &fetchAddress, const QString &referer)
{
    Web::HttpResult r;
    for (int attempt = 0; attempt < 3 && !r.ok && !isStopped(); ++attempt) {
        Web::HttpClient http;
        Web::RequestProfile &p = http.profile();
        p.userAgent = kAgent;
        p.readTimeoutMs = 50000;
        p.acceptEncoding = false;
        p.referer = referer;
        p.picture = true;
        http.setAbortFlag(stopFlag().get());
        sleep(m_delays.beforeFetchMs);
        r = http.get(fetchAddress);
    }
    return r;
}

bool TMovePicThr::willFetch(Kind kind, const QString &address) const
{
    if (m_options.MoveType == 2)
        return false;
    if (kind == Kind::Description) {
        return !(address.contains(Hosts::kOnlineIconPath, Qt::CaseInsensitive)
                 && address.contains(Hosts::kMainDomain, Qt::CaseInsensitive))
            && !(m_options.OnlyMoveTBPic && !Hosts::onPictureCdn(address)) && !isOwnSpace(address)
            && !address.contains(QLatin1String("FILE:///"), Qt::CaseInsensitive) && !CPicList.contains(address);
    }
    return !isLocalPicturePath(address) && !isOwnSpace(address) && !CWireLessPicList.contains(address)
        && !address.contains(QLatin1String("spaceball.gif"), Qt::CaseInsensitive);
}

// The fetches of one description run on the picture pool a few pictures ahead
// of its loop, which takes the answers in its own order. At most kWindow
// answers are under way or waiting at any time, so a description of a
// thousand large pictures holds a handful of them, not all.
struct FetchWindow {
    static constexpr int kWindow = 4;
    QMutex lock;
    QWaitCondition changed;
    QStringList plan;                          // fetch addresses in the loop's order
    qsizetype next = 0;                        // first one not started
    qsizetype taken = 0;                       // where the loop is in the plan
    QSet<QString> running;
    QHash<QString, Web::HttpResult> ready;
    QSet<QString> unwanted;                    // running, but the loop went past them

    // Under the lock: what to start now.
    QStringList fill()
    {
        QStringList start;
        for (; next < plan.size() && running.size() + ready.size() < kWindow; ++next) {
            start << plan[next];
            running.insert(plan[next]);
        }
        return start;
    }
    // Under the lock, from the task: its answer.
    void answer(const QString &address, Web::HttpResult &&result)
    {
        running.remove(address);
        if (!unwanted.remove(address))
            ready.insert(address, std::move(result));
        changed.wakeAll();
    }
};

void TMovePicThr::planFetches(Kind kind, const QStringList &addresses)
{
    auto window = std::make_shared<FetchWindow>();
    QSet<QString> planned;
    for (const QString &a : addresses) {
        const QString f = fetchAddressOf(a);
        if (willFetch(kind, a) && !planned.contains(f)) {
            planned.insert(f);
            window->plan << f;
        }
    }
    // A lone picture is fetched by the loop itself.
    if (window->plan.size() < 2)
        return;
    m_window = window;
    QStringList start;
    {
        const QMutexLocker guard(&window->lock);
        start = window->fill();
    }
    startFetches(start);
}

void TMovePicThr::startFetches(const QStringList &fetchAddresses)
{
    // Whether a task runs or is dropped (a stop), it answers: a dropped one
    // as stopped, when the pool lets go of it.
    struct Answer {
        std::shared_ptr<FetchWindow> window;
        QString address;
        Web::HttpResult result;
        Answer(std::shared_ptr<FetchWindow> w, QString a) : window(std::move(w)), address(std::move(a))
        {
            result.errorText = QStringLiteral("stopped");
        }
        Answer(const Answer &) = delete;
        Answer &operator=(const Answer &) = delete;
        ~Answer()
        {
            const QMutexLocker guard(&window->lock);
            window->answer(address, std::move(result));
        }
    };
    const QString referer = m_referer;
    for (const QString &f : fetchAddresses) {
        auto answer = std::make_shared<Answer>(m_window, f);
        App::PicturePool::instance().start(
            [this, answer = std::move(answer), referer] { answer->result = fetch(answer->address, referer); }, {},
            stopFlag());
    }
}

Web::HttpResult TMovePicThr::fetched(const QString &fetchAddress)
{
    const std::shared_ptr<FetchWindow> w = m_window;
    if (!w)
        return fetch(fetchAddress, m_referer);
    QStringList start;
    {
        QMutexLocker guard(&w->lock);
        // Only what lies ahead in the plan: an address taken before (the same
        // picture under another spelling) is fetched again by the loop.
        const qsizetype at = w->plan.indexOf(fetchAddress, w->taken);
        if (at < 0) {
            guard.unlock();
            return fetch(fetchAddress, m_referer);
        }
        // What the plan had before this address and the loop did not take
        // will never be taken: it leaves the window.
        for (qsizetype j = w->taken; j < at; ++j) {
            const QString &skipped = w->plan[j];
            if (!w->ready.remove(skipped) && w->running.contains(skipped))
                w->unwanted.insert(skipped);
        }
        w->taken = at + 1;
        if (at >= w->next) {
            w->next = at + 1;
            w->running.insert(fetchAddress);
            start << fetchAddress;
        }
    }
    startFetches(start);
    Web::HttpResult result;
    {
        QMutexLocker guard(&w->lock);
        while (!w->ready.contains(fetchAddress))
            w->changed.wait(&w->lock);
        result = w->ready.take(fetchAddress);
        start = w->fill();
    }
    startFetches(start);
    return result;
}

void TMovePicThr::endFetches()
{
    const std::shared_ptr<FetchWindow> w = std::exchange(m_window, nullptr);
    if (!w)
        return;
    // The tasks use this job: none may outlive the description.
    QMutexLocker guard(&w->lock);
    w->next = w->plan.size();
    w->ready.clear();
    w->unwanted = w->running;
    while (!w->running.isEmpty())
        w->changed.wait(&w->lock);
}

// Fetches the picture into the item folder and applies the options; the new
// address is the local path.
TMovePicThr::Moved TMovePicThr::download(Kind kind, int k, const QString &source)
{
    QString address;
    const QString fetchAddress = fetchAddressOf(source, &address);
    if (fetchAddress != address)
        log(fetchAddress);
    QString name = address.section(u'/', -1);
    if (name.contains(u'?') || name.isEmpty())
        name = stamp() + QStringLiteral(".jpg");
    name.replace(u'%', u'_');

    if (isStopped())
        return {Result::DownloadFailed, {}, QStringLiteral("stopped")};
    Web::HttpResult r = fetched(fetchAddress);
    const QString shownPath = QDir::toNativeSeparators(CpicPath + QString::number(k) + u'_' + name);
    if (!r.ok) {
        if (r.status == 404) {
            log(QStringLiteral("图片不存在,无需下载:") + shownPath + QStringLiteral(" ..(") + source + u')');
            return {Result::NotFound, {}, r.errorText};
        }
        log(QStringLiteral("下载图片失败:") + shownPath + QStringLiteral(" ..(") + source + u')');
        return {Result::DownloadFailed, {}, r.errorText};
    }
    QByteArray bytes = std::exchange(r.body, {});
    // What came must be a whole picture within the decoding limits: a login
    // page, a cut-off JPEG or a picture bomb is a failed download, as in the
    // item download, and never lands as a picture file.
    QString why;
    if (!looksLikePicture(bytes))
        why = notAPictureMessage(bytes);
    else
        checkPicture(bytes, &why);
    QString type = pictureType(bytes);
    if (why.isEmpty() && type == QLatin1String(".png")) {
        const QImage image = decodePicture(bytes, &why);
        if (!image.isNull()) {
            bytes = encodeJpeg(image);
            type = pictureType(bytes);
        }
    }
    if (!why.isEmpty()) {
        log(QStringLiteral("下载图片失败:") + shownPath + QStringLiteral(" ..(") + source + u')');
        return {Result::DownloadFailed, {}, why};
    }
    if (!type.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString ext = dot >= 0 ? name.mid(dot).toLower() : QString();
        if (ext != type) {
            if (dot >= 0)
                name[dot] = u'_';
            name += type;
        }
    }
    // The name actually written is the one tested: a file an earlier run
    // linked is never overwritten.
    QString path = App::safeJoin(CpicPath, {QString::number(k) + u'_' + name});
    for (int extra = 0; QFileInfo::exists(path); ++extra)
        path = App::safeJoin(CpicPath, {QString::number(k) + u'_' + stamp() + (extra ? QString::number(extra) : QString())
                                           + (type.isEmpty() ? QStringLiteral(".jpg") : type)});
    return finish(kind, path, bytes);
}

// Stores the bytes under a temporary name, applies the picture options to
// it, and renames it to `path` once whole.
TMovePicThr::Moved TMovePicThr::finish(Kind kind, const QString &path, const QByteArray &bytes)
{
    const auto tmp = tempBeside(path);
    bool written = tmp->open() && tmp->write(bytes) == bytes.size() && tmp->flush();
    tmp->close();
    if (!written || tmp->error() != QFileDevice::NoError) {
        log(QStringLiteral("保存失败:") + QDir::toNativeSeparators(path));
        return {Result::SaveFailed, {}, tmp->errorString()};
    }
    const QString work = tmp->fileName();
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    Moved m{Result::Success, path, {}};
    const bool jpg = path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    PictureSteps steps;
    steps.watermark = jpg && m_options.AddSY;
    steps.text = m_options.watermark.ItemTitle ? m_title : m_options.watermark.SYText;
    steps.settings = &m_options.watermark;
    steps.changeMd5 = jpg && !m_options.AddSY && m_options.ChangePICMD5;
    steps.mirror = m_options.ImgHorizontal;
    const bool limit = kind == Kind::Description ? m_options.AutoChangeImgSize && m_options.NewImgWidth > 0
                                                 : m_options.AutoChangeWirelessImgSize && m_options.NewWirelessImgWidth > 0;
    if (limit)
        steps.maxWidth = kind == Kind::Description ? m_options.NewImgWidth : m_options.NewWirelessImgWidth;
    // One decode and one encode for every step asked for.
    if (steps.watermark || steps.changeMd5 || steps.mirror || steps.maxWidth > 0) {
        const StepsResult r = applySteps(work, steps, [this](int ms) { sleep(ms); });
        if (!r.watermarkError.isEmpty())
            log(QStringLiteral("加水印异常：") + r.watermarkError);
        if (!r.md5Error.isEmpty())
            log(r.md5Error);
        if (!r.mirrorError.isEmpty())
            log(r.mirrorError);
        // A picture the width limit cannot handle (a GIF) is kept as it is:
        // dropping it from the description would lose a good picture.
        if (r.limitUnsupported)
            log(QStringLiteral("图片尺寸未修改: ") + r.limit.message + QStringLiteral(" (") + QDir::toNativeSeparators(path) + u')');
        else if (!r.limit.ok)
            return {Result::OtherFailed, {}, r.limit.message};
    }
    QString why;
    if (!renameOver(work, path, &why)) {
        log(QStringLiteral("保存失败:") + QDir::toNativeSeparators(path));
        return {Result::SaveFailed, {}, why};
    }
    tmp->setAutoRemove(false);
    return m;
}

TMovePicThr::Moved TMovePicThr::upload(const QString &localPath)
{
    QFile f(localPath);
    if (!f.open(QIODevice::ReadOnly))
        return {Result::SaveFailed, {}, f.errorString()};
    const QByteArray data = f.readAll();
    m_http->profile().acceptEncoding = false;
    const Web::HttpResult r = m_http->postMultipart(
        Hosts::uploadAddress(),
        {{QStringLiteral("pic_file"), data, QFileInfo(localPath).fileName(), QStringLiteral("image/jpeg")},
         {QStringLiteral("cat_id"), "0", {}, {}},
         {QStringLiteral("upload_m"), "normal", {}, {}},
         {QStringLiteral("d"), "1", {}, {}}});
    if (!r.ok)
        return {Result::SaveFailed, {}, r.errorText};
    sleep(m_delays.beforeListMs);
    const Web::HttpResult list = m_http->get(Hosts::listAddress());
    QString address = between(QString::fromUtf8(list.body), QStringLiteral("\"fullUrl\":\""), QStringLiteral("\""));
    if (address.isEmpty()) {
        const Web::HttpResult legacy = m_http->get(Hosts::legacyListAddress());
        const QString thumb = between(QString::fromUtf8(legacy.body),
                                      QStringLiteral("<a class=\"thumb\" cmd=\" detail \" >"), QStringLiteral("</a>"));
        address = between(thumb, QStringLiteral("<img src=\""), QStringLiteral("\"")).remove(QStringLiteral("_160x160.jpg"));
    }
    if (address.isEmpty())
        return {Result::OtherFailed, {}, QStringLiteral("图片空间没有返回图片地址")};
    ClastURL = address;
    return {Result::Success, address, {}};
}

} // namespace Pictures
