#pragma once
// The requests one item page leads to: its SKU data, its description (with
// the shop's custom areas) and its mobile description. Each failure is logged
// and leaves its field empty or as described; none of them fails the item.
#include "web/FetchError.h"

#include <QByteArray>
#include <QString>

namespace Taobao {

struct FetchContext;

// The SKU data answer (empty when the page names none, DoNotDownSKU is on or
// the request failed; a failure is logged and saved as page log -2).
QString FetchSkuData(FetchContext &ctx, const QString &itemId, const QString &page);

// The item's description as read: the description script fetched (one retry
// after 800 ms) or the inline HTML, plus the custom areas when asked; the
// parse finishes it. When the script cannot be fetched, `failed` receives how
// and the text returned is empty.
QString FetchDescription(FetchContext &ctx, const QString &descUrl, const QString &page, const QString &itemId,
                         Web::FetchError *failed = nullptr);

// The mobile description ("" when DownloadWirelessDesc is off).
QString FetchWirelessDesc(FetchContext &ctx, const QString &itemId);

// Waits ms milliseconds the run's way (ends early on stop; tests shorten it).
void PauseRun(const FetchContext &ctx, int ms);

// gzip (RFC 1952) bytes to their content in `out`; anything else is copied as
// it is. false (and `out` empty) when the gzip data ends early, fails its check
// or grows past maxBytes (0: no limit).
bool Gunzip(const QByteArray &bytes, QByteArray *out, qint64 maxBytes = 0);

} // namespace Taobao
