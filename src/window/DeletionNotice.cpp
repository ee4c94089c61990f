#include "window/DeletionNotice.h"

#include "app/ServiceUrls.h"
#include "web/HttpClient.h"

#include <QUrl>
#include <thread>

namespace Window {

QString deletionNoticeUrl(const QString &shopId)
{
    const QString base = App::serviceUrl(QString::fromLatin1(kDeletionNoticeKey)).trimmed();
    if (base.isEmpty())
        return {};
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(shopId));
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
        + QStringLiteral("sname=moltrano&servershopid=") + key + QStringLiteral("&serveritemid=");
}

bool sendDeletionNotice(const QString &shopId)
{
    const QString url = deletionNoticeUrl(shopId);
    if (url.isEmpty())
        return false;
    // Detached: nobody waits for the answer, and quitting must not wait either.
    std::thread([url] {
        Web::HttpClient client;
        client.setReadTimeout(30000);
        client.get(url);
    }).detach();
    return true;
}

} // namespace Window
