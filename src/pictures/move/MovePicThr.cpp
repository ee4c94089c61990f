// The picture moving job: the run over the entries, the login for the
// picture space, the closing words and the item outcome.
#include "pictures/move/MovePicThr.h"

#include "app/Database.h"
#include "app/SafePath.h"
#include "web/Accounts.h"
#include "pictures/LocalPictures.h"
#include "pictures/PictureFile.h"
#include "pictures/move/FetchAhead.h"
#include "pictures/move/MoveAddress.h"
#include "pictures/move/PictureHosts.h"
#include "web/HttpClient.h"

#include <QDateTime>
#include <QDir>

namespace Pictures {

// Builds the message the seller sees, naming the folder in native separators and giving the reason
// from the write check. run() and the dialog's start() both use it, so a bad folder is reported in
// the same words either way.
QString folderProblemMessage(const QString &folder, const QString &reason)
{
    return QStringLiteral("图片保存目录不能写入：") + QDir::toNativeSeparators(folder) + QStringLiteral("（") + reason
           + QStringLiteral("）。没有搬动任何图片，宝贝描述都没有改动，请重选目录！");
}

// Puts the current local time in a fixed 24-hour form and two spaces before the text. The dialog's
// job-line format wraps every job line with this.
QString moveLogLine(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
}

TMovePicThr::TMovePicThr(QObject *parent) : App::Job(parent) {}
TMovePicThr::~TMovePicThr() = default;

// Empty until the loop reaches its first entry, then "current/total": for example "3/10" while the
// third of ten entries is handled. m_current is atomic, so another thread may read it during the
// run.
QString TMovePicThr::progressText() const
{
    const int n = m_current.load();
    return n > 0 ? QStringLiteral("%1/%2").arg(n).arg(m_entries.size()) : QString();
}

TMovePicThr::Outcome TMovePicThr::outcomeOf(const QList<Result> &results)
{
    // An item with no picture results is reported as neither complete nor failed.
    if (results.isEmpty())
        return Outcome::NoPictures;
    // A picture that is gone counts: its place in the description holds the
    // placeholder, not the picture.
    bool failure = false;
    for (const Result r : results)
        failure = failure || r != Result::Success;
    // Examples: Success, NotFound, Success gives Partial; Success, DownloadFailed gives Failed;
    // all Success gives Complete.
    if (!failure)
        return Outcome::Complete;
    // Once any result is not Success, only the last result decides between Partial and Failed.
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
    // Both the first pause and every later pause of the fetch rules take the before-fetch delay,
    // so shortened MoveDelays also shorten the fetch chain's waits.
    m_rules.firstPauseMs = m_rules.pauseMs = m_delays.beforeFetchMs;
    m_http = std::make_unique<Web::HttpClient>();
    // The client gets the job's stop flag, so login and picture-space requests see a Stop too.
    m_http->setAbortFlag(stopFlag().get());
    // Mode 1 must log in before any item is touched. A failed login ends the run as NothingDone
    // and makes loginFailed() true.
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
    // Mode 2 only rewrites links, so it needs no folder.
    if (m_options.MoveType != 2) {
        // A folder that takes no file would turn every picture into a save
        // failure: better to say so once, before anything is touched.
        QString folder = m_options.SavePath;
        QString reason = folderWriteProblem(folder);
        // When a shop id is set, the shop's "<id>_ItemPic" subfolder is checked as well, and the
        // message then names that subfolder.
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
        // This is set before the stop check, so progressText counts the entry being handled.
        m_current = n;
        // Stop and pause are checked before each entry. If waitWhilePaused returns false, that is
        // treated as a stop.
        if (isStopped() || !waitWhilePaused()) {
            m_stopped = true;
            log(QStringLiteral("程序被终止，正在结束..."));
            break;
        }
        // An unchecked entry advances the counter but emits no progress, because continue skips
        // the signal.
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
    // A stop and any partial or failed item both end as WithFailures; otherwise no ending is set
    // here.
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
    // When a captured quick-login address is given, it is opened first so the client holds its
    // session before the home page is read.
    if (!m_options.loginurl.isEmpty())
        r = m_http->get(m_options.loginurl);
    const Web::HttpResult page = m_http->get(Hosts::kMyTaobao);
    const QString text = QString::fromUtf8(page.body);
    if (!page.ok || (m_options.loginurl.isEmpty() && !r.ok)) {
        // The reply of a login address may carry its tokens: only its status is told.
        log(account + QStringLiteral(" 登录失败：") + (page.ok ? r.errorText : page.errorText));
        return false;
    }
    // The user id comes from the first source that yields one, in this order: the hidden input on
    // the home page, then the first "userid=" followed by digits, then the accounts service's
    // seller-id lookup.
    CUserID = textBetweenNoCase(text, QStringLiteral("<input id=\"mtb-userid\" type=\"hidden\" value=\""), QStringLiteral("\""));
    if (CUserID.isEmpty()) {
        const qsizetype at = text.indexOf(QLatin1String("userid="), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // 7 is the length of "userid=". For example, "...userid=12345&x" yields "12345", and
            // "userid=" with no digits yields empty.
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
            // If the card was fetched but held no id, the line shows the HTTP status; otherwise it
            // shows the error text.
            log(account + QStringLiteral(" 读取ID失败：") + (card.ok ? QStringLiteral("HTTP %1").arg(card.status) : card.errorText));
            return false;
        }
    }
    log(QStringLiteral("开始把图片搬至 ") + account + u'(' + CUserID + QStringLiteral(") 的相册空间..."));
    return true;
}

bool TMovePicThr::isOwnSpace(const QString &address) const
{
    // Without a user id this is false for every address. With one, the address must contain that
    // id and "taobao" in any letter case.
    return !CUserID.isEmpty() && address.contains(CUserID) && address.contains(QLatin1String("taobao"), Qt::CaseInsensitive);
}

} // namespace Pictures
