#pragma once
// Addresses of the maker's web service: built-in values, overridden key by key
// from qzurl.ini, section "SERVERURL". Nothing here reaches the service.
#include <QString>

namespace App {

namespace ServiceKey {
inline constexpr char HelpAgent[] = "SOFT_URL_HELP_AGENT";
inline constexpr char HelpQorvel[] = "SOFT_URL_HELP_QORVEL";
inline constexpr char AboutAgent[] = "SOFT_URL_ABOUT_AGENT";
inline constexpr char AboutQorvel[] = "SOFT_URL_ABOUT_QORVEL";
// The property-file service: its script address (else "getpropfile.asp" on
// the host), its backup script and the identification query it expects. These
// have no built-in value: without them the service is not asked.
inline constexpr char PropActiveX[] = "SOFT_URL_PROPACTIVEX";
inline constexpr char Host[] = "SOFT_HOST";
inline constexpr char PropBackup[] = "SOFT_URL_PROPACTIVEX_BACKUP";
inline constexpr char PropIdent[] = "SOFT_PROP_IDENT";
inline constexpr char StartPage[] = "SOFT_URL_START";
} // namespace ServiceKey

// Resets to the built-in addresses, then applies every key of section
// "SERVERURL" of `path` (default: qzurl.ini in the program folder) when the
// file exists. Keys other than the known ones are kept for the update code.
void loadServiceUrls(const QString &path = QString());
// The address for a key (case-insensitive): override, else built-in, else "".
QString serviceUrl(const QString &key);
// The address qzurl.ini gives for a key, "" when it gives none: for pages the
// program also ships itself (help, about).
QString configuredServiceUrl(const QString &key);
// Help and about pages: the "_AGENT" key with qzData.dat, the "_QORVEL" key
// with qzDatadb.dat (`databaseFileName` as chosen by OpenDatabase).
QString helpPageUrl(const QString &databaseFileName);
QString aboutPageUrl(const QString &databaseFileName);

} // namespace App
