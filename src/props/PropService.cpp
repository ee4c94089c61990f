/*
 * Builds the property-file service's settings and per-category addresses. load reads addresses,
 * identification and the read timeout; requestUrl and refererFor shape each request from them.
 * redactedAddress and savedCopyPath serve logging and the saved reply.
 */
#include "props/PropService.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/ServiceUrls.h"

#include <QUrl>

namespace Props {

ServiceSettings ServiceSettings::load()
{
    ServiceSettings s;
    s.url = App::serviceUrl(QLatin1String(App::ServiceKey::PropActiveX)).trimmed();
    if (s.url.isEmpty()) {
        const QString host = App::serviceUrl(QLatin1String(App::ServiceKey::Host)).trimmed();
        if (!host.isEmpty())
            s.url = (host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host)
                + QStringLiteral("/getpropfile.asp");
    }
    s.backupUrl = App::serviceUrl(QLatin1String(App::ServiceKey::PropBackup)).trimmed();
    s.ident = App::serviceUrl(QLatin1String(App::ServiceKey::PropIdent)).trimmed();
    const int seconds = App::Config().integer(QStringLiteral("DownloadProp"), QStringLiteral("ReadTimeoutSec"));
    // Zero or negative seconds mean 60 seconds.
    s.readTimeoutMs = (seconds > 0 ? seconds : 60) * 1000;
    return s;
}

QString ServiceSettings::requestUrl(const QString &script, qint64 cid) const
{
    QString url = script + (script.contains(u'?') ? u'&' : u'?') + QStringLiteral("cid=") + QString::number(cid)
        + QStringLiteral("&ver=") + QString::number(kServiceVersion);
    if (!ident.isEmpty())
        url += (ident.startsWith(u'&') ? QString() : QStringLiteral("&")) + ident;
    return url;
}

QString ServiceSettings::refererFor(const QString &script)
{
    const QUrl u(script);
    return u.scheme() + QStringLiteral("://") + u.authority() + QStringLiteral("/getprop/");
}

QString redactedAddress(const QString &url)
{
    const QUrl u(url.trimmed());
    // An unreadable or host-less address shows only "<redacted>", and a blank one gives empty
    // text.
    if (!u.isValid() || u.host().isEmpty())
        return url.trimmed().isEmpty() ? QString() : QStringLiteral("<redacted>");
    QString shown = u.scheme() + QStringLiteral("://") + u.host() + u.path();
    if (u.hasQuery() || u.hasFragment())
        shown += QStringLiteral("?<redacted>");
    return shown;
}

QString savedCopyPath(qint64 cid)
{
    return App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("prop2013_") + QString::number(cid)
        + QStringLiteral(".htm");
}

} // namespace Props
