#include "web/engine/LocalPictureScheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace Web {

void registerLocalPictureScheme()
{
    // Skipped when a scheme of this name is already registered, so a second call changes nothing.
    if (QWebEngineUrlScheme::schemeByName(kLocalPictureScheme).name() == kLocalPictureScheme)
        return;
    QWebEngineUrlScheme scheme(kLocalPictureScheme);
    // Path syntax means the address has no host part, so the request's path is the file path
    // itself.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Trusted like https, so that a page of the marketplace may show it; not
    // local, which the engine keeps from such pages altogether.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Every application object registers it before the engine starts.
Q_COREAPP_STARTUP_FUNCTION(registerLocalPictureScheme)

LocalPictureScheme::LocalPictureScheme(Allowed allowed, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_allowed(std::move(allowed))
{
}

void LocalPictureScheme::install(QWebEngineProfile *profile, Allowed allowed)
{
    if (!profile || profile->urlSchemeHandler(kLocalPictureScheme))
        return;
    // The profile becomes the handler's parent, so the handler lives and dies with that profile.
    profile->installUrlSchemeHandler(kLocalPictureScheme, new LocalPictureScheme(std::move(allowed), profile));
}

void LocalPictureScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString path = job->requestUrl().path();
    // An empty predicate denies every request.
    if (!m_allowed || !m_allowed(path)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // MatchContent reads the file's bytes, so a file that is not a picture but is named .png is
    // still refused.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (!type.name().startsWith(QLatin1String("image/"))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The job is the file's parent, so the file is closed and freed together with the job, and
    // reply reads from it.
    auto *file = new QFile(path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(type.name().toUtf8(), file);
}

QString withLocalPictureLinks(const QString &html)
{
    static const QString kFile = QStringLiteral("FILE:///");
    QString out;
    qsizetype done = 0;
    for (qsizetype at = html.indexOf(kFile, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(kFile, done, Qt::CaseInsensitive)) {
        // The link ends where its quoting does (a folder may hold blanks);
        // unquoted, at a blank or the end of the tag.
        const qsizetype from = at + kFile.size();
        const QChar before = at > 0 ? html[at - 1] : QChar();
        qsizetype end = from;
        // After a quote the link ends at the matching quote, and after "(" it ends at the closing
        // bracket; when the closer is missing, end becomes -1 and the link runs to the end of the
        // text.
        if (before == u'"' || before == u'\'') {
            end = html.indexOf(before, from);
        } else if (before == u'(') {
            end = html.indexOf(u')', from);
        } else {
            while (end < html.size() && !html[end].isSpace() && html[end] != u'>' && html[end] != u'"'
                   && html[end] != u'\'')
                ++end;
        }
        if (end < 0)
            end = html.size();
        QString path = QDir::fromNativeSeparators(html.mid(from, end - from));
        if (!(path.size() > 1 && path[1] == u':'))
            path.prepend(u'/');
        QUrl url;
        url.setScheme(QString::fromLatin1(kLocalPictureScheme));
        url.setPath(path);
        out += QStringView(html).sliced(done, at - done);
        out += url.toString(QUrl::FullyEncoded);
        done = end;
    }
    // When no link was found the input is returned unchanged.
    if (done == 0)
        return html;
    out += QStringView(html).sliced(done);
    return out;
}

} // namespace Web
