#pragma once
// Where the category property sets come from: the maker's property-file
// service (its addresses and identification are settings with no built-in
// value) and the marketplace's open-platform property tool. Addresses only;
// the fetching is TDownloadPropThr_2013's.
#include <QString>

namespace Props {

struct ServiceSettings {
    QString url;         // the script; empty: not configured
    QString backupUrl;   // empty: no backup
    QString ident;       // query text the service expects ("a=1&b=2"), never logged
    int readTimeoutMs = 60000;

    // qzurl.ini [SERVERURL] (SOFT_URL_PROPACTIVEX, else getpropfile.asp on
    // SOFT_HOST; SOFT_URL_PROPACTIVEX_BACKUP; SOFT_PROP_IDENT) and
    // qzConfig.ini [DownloadProp] ReadTimeoutSec.
    static ServiceSettings load();

    // The request address for a category: cid, the program version and the identification.
    QString requestUrl(const QString &script, qint64 cid) const;
    // "/getprop/" on the script's host.
    static QString refererFor(const QString &script);
};

// The fixed program version the service expects.
inline constexpr int kServiceVersion = 480;

// Open-platform property tool and the publish page it is reached from.
namespace OpenPlatform {
inline const QString kToolPage = QStringLiteral("https://open.taobao.com/apitools/apiPropTools.htm");
inline const QString kPropsAjax = QStringLiteral("https://open.taobao.com/apitools/ajax_props.do");
inline const QString kPublishPage =
    QStringLiteral("https://upload.taobao.com/auction/publish/publish.htm?auction_type=b&auth_alert=true");
inline const QString kUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko/20100101 Firefox/22.0");
} // namespace OpenPlatform

// A captured login address is a credential: scheme, host and path stay, the
// query (the one-time ticket) does not.
QString redactedAddress(const QString &url);

// The saved copy of a category's property set: Log/prop2013_<cid>.htm in the
// program folder (the publish-page download keeps its own file names).
QString savedCopyPath(qint64 cid);

} // namespace Props
