/*
 * Resolves web-service addresses by key. loadServiceUrls reads section "SERVERURL" of an ini file
 * into a table keyed by lower-cased key, and swaps it in whole under a mutex. serviceUrl looks in
 * that table first and then in the built-in table. configuredServiceUrl looks only in the ini
 * table.
 */
#include "app/ServiceUrls.h"

#include "app/AppPath.h"
#include "app/IniFile.h"

#include <QHash>
#include <QMutex>

namespace App {

namespace {

// The maker's service lies outside this program; these stand-ins are never
// contacted unless qzurl.ini names real addresses.
const QHash<QString, QString> &builtIn()
{
    // Keys are stored lower-case, so a lowered lookup such as ServiceKey::StartPage
    // "SOFT_URL_START" becomes "soft_url_start" and matches.
    static const QHash<QString, QString> urls = {
        {QStringLiteral("soft_url_help_agent"), QStringLiteral("https://karvelo.example/help/")},
        {QStringLiteral("soft_url_help_qorvel"), QStringLiteral("https://karvelo.example/help/shop/")},
        {QStringLiteral("soft_url_about_agent"), QStringLiteral("https://karvelo.example/about/")},
        {QStringLiteral("soft_url_about_qorvel"), QStringLiteral("https://karvelo.example/about/shop/")},
        {QStringLiteral("soft_url_start"), QStringLiteral("https://karvelo.example/")},
    };
    return urls;
}

// Guards g_overrides, which loadServiceUrls replaces while the lookups read it.
QMutex g_mutex;
QHash<QString, QString> g_overrides;   // lower-case key -> address

} // namespace

void loadServiceUrls(const QString &path)
{
    const QString file = path.isEmpty() ? findAppFile(QStringLiteral("qzurl.ini")) : path;
    const IniFile ini(file);
    // The table is filled locally, so the lock covers only the swap and readers never see it half
    // filled; keys from an earlier load that this file lacks are dropped.
    QHash<QString, QString> overrides;
    const QString section = QStringLiteral("SERVERURL");
    for (const QString &key : ini.keys(section))
        overrides.insert(key.toLower(), ini.value(section, key));
    QMutexLocker lock(&g_mutex);
    g_overrides = overrides;
}

QString serviceUrl(const QString &key)
{
    const QString k = key.toLower();
    {
        QMutexLocker lock(&g_mutex);
        const auto it = g_overrides.constFind(k);
        if (it != g_overrides.constEnd())
            return *it;
    }
    // An unknown key gives an empty string.
    return builtIn().value(k);
}

QString configuredServiceUrl(const QString &key)
{
    QMutexLocker lock(&g_mutex);
    return g_overrides.value(key.toLower());
}

static bool isAltDatabase(const QString &databaseFileName)
{
    // Only this name, in any case, picks the "_QORVEL" keys; every other name picks "_AGENT".
    return databaseFileName.compare(QLatin1String("qzDatadb.dat"), Qt::CaseInsensitive) == 0;
}

QString helpPageUrl(const QString &databaseFileName)
{
    return serviceUrl(QLatin1String(isAltDatabase(databaseFileName) ? ServiceKey::HelpQorvel : ServiceKey::HelpAgent));
}

QString aboutPageUrl(const QString &databaseFileName)
{
    return serviceUrl(QLatin1String(isAltDatabase(databaseFileName) ? ServiceKey::AboutQorvel : ServiceKey::AboutAgent));
}

} // namespace App
