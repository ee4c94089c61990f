/*
 * Builds the deletion-notice request from a configured service address and sends it as a
 * background task without waiting for the answer.
 */
#include "window/DeletionNotice.h"

#include "app/Background.h"
#include "app/ServiceUrls.h"
#include "web/HttpClient.h"

#include <QUrl>

namespace Window {

QString deletionNoticeUrl(const QString &shopId)
{
    const QString base = App::serviceUrl(QString::fromLatin1(kDeletionNoticeKey)).trimmed();
    if (base.isEmpty())
        return {};
    // The shop id is percent-encoded, and the query is joined with '&' when the base already holds
    // a '?', otherwise with '?'.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(shopId));
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
        + QStringLiteral("sname=moltrano&servershopid=") + key + QStringLiteral("&serveritemid=");
}

bool sendDeletionNotice(const QString &shopId)
{
    const QString url = deletionNoticeUrl(shopId);
    if (url.isEmpty())
        return false;
    // Nobody waits for the answer; quitting stops the request instead of waiting for it.
    return App::Background::run([url](const std::atomic_bool &stop) {
        Web::HttpClient client;
        client.setReadTimeout(30000);
        // The background run's stop flag aborts the request when the program quits.
        client.setAbortFlag(&stop);
        client.get(url);
    });
}

} // namespace Window
