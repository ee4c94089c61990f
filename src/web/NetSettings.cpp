/*
 * Keeps the process-wide network settings behind one mutex. They are read from the Net section of
 * qzConfig.ini, with environment variables taking precedence, either by initNetSettings at
 * start-up or on the first netSettings call. It also builds a CA bundle: the system bundle with an
 * extra CA file appended, cached in memory per path. That bundle is written to a temporary file
 * whose path is cached as well. caBundleFileWithExtra calls caBundleWithExtra, which takes g_mutex
 * itself, so the caller must not hold g_mutex across that call.
 */
#include "web/NetSettings.h"

#include "app/AppPath.h"
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QMutex>
#include <curl/curl.h>
#include <limits>
#include <memory>

namespace Web {

namespace {

// Guards every global below.
QMutex g_mutex;
NetSettings g_settings;
bool g_loaded = false;

// The extra CA path the cached bundle was built for; any other path rebuilds it.
QString g_bundleFor;
QByteArray g_bundle;

QString g_bundleFileFor;
std::unique_ptr<QTemporaryFile> g_bundleFile;   // removed when the process ends

QString systemBundlePath()
{
    QString path;
    // libcurl is asked for its built-in CA path; when that is empty or missing, a fixed system
    // path is used instead.
    if (CURL *h = curl_easy_init()) {
        char *p = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CAINFO, &p) == CURLE_OK && p)
            path = QString::fromLocal8Bit(p);
        curl_easy_cleanup(h);
    }
    if (path.isEmpty() || !QFile::exists(path))
        path = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    return path;
}

} // namespace

NetSettings netSettings()
{
    {
        QMutexLocker lock(&g_mutex);
        // The lock is dropped while the file is read. Two first callers may both load, but only
        // the first result is stored.
        if (g_loaded)
            return g_settings;
    }
    // First use before start-up installed them: read them now, once.
    const NetSettings loaded = loadNetSettings(App::findAppFile(QStringLiteral("qzConfig.ini")));
    QMutexLocker lock(&g_mutex);
    // Settings installed by setNetSettings in the meantime win over this load.
    if (!g_loaded) {
        g_settings = loaded;
        g_loaded = true;
    }
    return g_settings;
}

void setNetSettings(const NetSettings &settings)
{
    QMutexLocker lock(&g_mutex);
    g_settings = settings;
    g_loaded = true;
}

QStringList parseConnectTo(const QString &text)
{
    QStringList out;
    // Example: "a:443:b:443; ;c" gives ["a:443:b:443", "c"].
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (!entry.isEmpty())
            out << entry;
    }
    return out;
}

NetSettings loadNetSettings(const QString &iniPath)
{
    NetSettings s;
    const App::IniFile ini(iniPath);
    const QString section = QStringLiteral("Net");
    s.proxy = ini.value(section, QStringLiteral("Proxy")).trimmed();
    s.connectTo = parseConnectTo(ini.value(section, QStringLiteral("ConnectTo")));
    s.caFile = ini.value(section, QStringLiteral("CAFile")).trimmed();
    // A missing, unreadable or non-positive value keeps the default: no setting
    // switches a bound off.
    const auto positive = [&](const char *key, qint64 def, qint64 unit = 1) {
        bool ok = false;
        const qint64 v = ini.value(section, QLatin1String(key)).trimmed().toLongLong(&ok);
        // The bound is checked before the value is scaled, so the qint64 product cannot overflow.
        // Example: PageMaxMB=8 gives 8 << 20 bytes, while "0", "-3" or "abc" keep the default.
        return ok && v > 0 && v <= std::numeric_limits<int>::max() ? v * unit : def;
    };
    s.pages.totalSec = int(positive("PageTimeoutSec", s.pages.totalSec));
    s.pages.maxBytes = positive("PageMaxMB", s.pages.maxBytes, 1LL << 20);
    s.pictures.totalSec = int(positive("PictureTimeoutSec", s.pictures.totalSec));
    s.pictures.maxBytes = positive("PictureMaxMB", s.pictures.maxBytes, 1LL << 20);
    // The same two low-speed keys set the limits of both pages and pictures.
    for (TransferLimits *l : {&s.pages, &s.pictures}) {
        l->lowSpeedBytesPerSec = int(positive("LowSpeedBytesPerSec", l->lowSpeedBytesPerSec));
        l->lowSpeedSec = int(positive("LowSpeedSec", l->lowSpeedSec));
    }
    // A set environment variable overrides the ini value.
    if (qEnvironmentVariableIsSet("KARVELO_PROXY"))
        s.proxy = qEnvironmentVariable("KARVELO_PROXY").trimmed();
    if (qEnvironmentVariableIsSet("KARVELO_CONNECT_TO"))
        s.connectTo = parseConnectTo(qEnvironmentVariable("KARVELO_CONNECT_TO"));
    if (qEnvironmentVariableIsSet("KARVELO_CA_FILE"))
        s.caFile = qEnvironmentVariable("KARVELO_CA_FILE").trimmed();
    return s;
}

void initNetSettings()
{
    setNetSettings(loadNetSettings(App::findAppFile(QStringLiteral("qzConfig.ini"))));
}

QByteArray caBundleWithExtra(const QString &caFile)
{
    if (caFile.isEmpty())
        return {};
    QMutexLocker lock(&g_mutex);
    // The cache is keyed on the path alone, so a changed file is not re-read while its path stays
    // the same.
    if (g_bundleFor == caFile)
        return g_bundle;
    QFile extra(caFile);
    // An unreadable extra file gives an empty result and is not cached, so the next call tries it
    // again.
    if (!extra.open(QIODevice::ReadOnly))
        return {};
    QByteArray bundle;
    QFile sys(systemBundlePath());
    if (sys.open(QIODevice::ReadOnly))
        bundle = sys.readAll();
    // Without this newline, the extra file's first line would join the system bundle's last line.
    if (!bundle.isEmpty() && !bundle.endsWith('\n'))
        bundle += '\n';
    bundle += extra.readAll();
    g_bundleFor = caFile;
    g_bundle = bundle;
    return bundle;
}

QString caBundleFileWithExtra(const QString &caFile)
{
    if (caFile.isEmpty())
        return {};
    // One maker at a time: a second one would replace (and so delete) the file
    // the first has just handed to a request that is about to read it.
    static QMutex making;
    // This lock is held for the whole call. g_mutex is held only briefly and released before
    // caBundleWithExtra, which locks it again.
    QMutexLocker maker(&making);
    {
        QMutexLocker lock(&g_mutex);
        // A cached file that has since been deleted from disk is rebuilt.
        if (g_bundleFileFor == caFile && g_bundleFile && QFileInfo::exists(g_bundleFile->fileName()))
            return g_bundleFile->fileName();
    }
    const QByteArray bundle = caBundleWithExtra(caFile);
    if (bundle.isEmpty())
        return {};
    // Private to this user from its creation on: what it holds is trusted.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/karvelo-ca-XXXXXX.pem"));
    // On a failed write the previous cached file stays in place.
    if (!file->open() || file->write(bundle) != bundle.size() || !file->flush())
        return {};
    file->close();
    QMutexLocker lock(&g_mutex);
    g_bundleFileFor = caFile;
    // Replacing the pointer destroys the previous QTemporaryFile, which removes its file.
    g_bundleFile = std::move(file);
    return g_bundleFile->fileName();
}

} // namespace Web
