/*
 * Fetches the answers an item needs beyond its page: the SKU data, the description (a script or
 * inline HTML, plus optional custom areas) and the mobile description. Each request goes through
 * the context's fetch chain when there is one, and otherwise through a plain retry loop that
 * pauses with PauseRun. The parsing itself is left to the ItemParser functions; this code picks
 * addresses and request profiles, decodes bodies and logs raw answers. A failure yields an empty
 * string, and its text goes to ctx.say, a log or the `failed` out-parameter.
 */
#include "ItemRequests.h"

#include "DownloadOptions.h"
#include "ItemHosts.h"
#include "ItemParser.h"
#include "app/AppPath.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/NetSettings.h"
#include "web/PageFetch.h"
#include "Profiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QThread>
#include <zlib.h>

namespace Taobao {

namespace {

QString decode(const FetchContext &ctx, const QByteArray &body, const QString &url)
{
    // With a fetch chain the body is decoded the way the chain decodes pages; without one the
    // bytes are read as ANSI text.
    return ctx.fetch ? ctx.fetch->decodePage(body, url) : Web::FromAnsi(body);
}

// Through the job's fetch chain; a context without one (tests of a single
// step) still gets the same retry loop with the run's pause.
Web::HttpResult request(FetchContext &ctx, Web::HttpClient &http, const QString &url, const Web::Attempts &attempts = {})
{
    if (ctx.fetch)
        return ctx.fetch->request(http, url, attempts);
    return Web::GetWithRetries(http, url, attempts, [&ctx](int ms) { PauseRun(ctx, ms); }, ctx.stopRequested);
}

// The description script is asked for like a search-list page would ask.
Web::RequestProfile descriptionProfile(const QString &itemId)
{
    Web::RequestProfile p = Profiles::listPage(Hosts::itemPageUrl(itemId, false));
    p.accept = QStringLiteral("*/*");
    p.acceptLanguage = QStringLiteral("zh-CN,zh;q=0.8");
    p.acceptEncoding = false;
    return p;
}

// One custom area: fetch, clean, and keep the raw answer in the named log.
QString fetchArea(FetchContext &ctx, const QString &url, QString (*clean)(const QString &), bool gzipped,
                  QString *areaLog)
{
    if (url.isEmpty())
        return {};
    ctx.http->setProfile(Profiles::listPage(url));
    const Web::HttpResult h = request(ctx, *ctx.http, url);
    if (!h.ok) {
        *areaLog += QStringLiteral("    下载自定义内容异常：") + h.errorText + u'\n';
        return {};
    }
    QByteArray body = h.body;
    // Gunzip passes a body without the gzip magic through unchanged, so a plain answer still gets
    // cleaned here. Only a damaged or oversized stream fails the area.
    if (gzipped && !Gunzip(h.body, &body, Web::netSettings().pages.maxBytes)) {
        *areaLog += QStringLiteral("    下载自定义内容异常：压缩数据不完整或已损坏 ") + url + u'\n';
        return {};
    }
    const QString text = QString::fromUtf8(body);
    *areaLog += url + QStringLiteral("\r\n\r\n") + text + u'\n';
    return clean(text);
}

} // namespace

void PauseRun(const FetchContext &ctx, int ms)
{
    if (ctx.fetch)
        ctx.fetch->sleep(ms);
    else
        QThread::msleep(quint32(ms));
}

// Fewer than 2 bytes, or no 1f 8b magic, means the input is not gzip: it is copied out as a
// success. Passing 16 + MAX_WBITS tells zlib to expect a gzip header.
bool Gunzip(const QByteArray &bytes, QByteArray *out, qint64 maxBytes)
{
    if (bytes.size() < 2 || uchar(bytes[0]) != 0x1f || uchar(bytes[1]) != 0x8b) {
        *out = bytes;
        return true;
    }
    out->clear();
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    char buf[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype n = qsizetype(sizeof buf - z.avail_out);
        // A maxBytes of 0 or less means no limit. With 20000, the first 16384-byte chunk fits, but
        // a second full chunk would reach 32768, so Z_MEM_ERROR ends the loop as a failure.
        if (maxBytes > 0 && out->size() + n > maxBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        out->append(buf, n);
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    // A truncated stream, an inflate error or the size limit all leave `out` empty and return
    // false.
    if (rc != Z_STREAM_END)
        out->clear();
    return rc == Z_STREAM_END;
}

QString FetchSkuData(FetchContext &ctx, const QString &itemId, const QString &page)
{
    // GetData needs the fetch chain, so without the chain or a client no request is made.
    if (ctx.options.DoNotDownSKU || !ctx.fetch || !ctx.http)
        return {};
    const QString url = SkuDataUrl(page);
    if (url.isEmpty())
        return {};
    const Web::FetchResult r = ctx.fetch->GetData(*ctx.http, url, 3, Hosts::itemPageUrl(itemId) + QStringLiteral("&qq-pf-to=pcqq.c2c"),
                                                  Profiles::kAgentFirefox);
    // A failure line goes to the same page-log slot (-2) that a successful answer would fill.
    if (!r.ok()) {
        const QString line = url + QStringLiteral("...下载销售属性价格失败:") + r.error;
        ctx.say(line);
        ctx.fetch->SavePageLog(-2, line);
        return {};
    }
    ctx.fetch->SavePageLog(-2, r.text);
    return r.text;
}

QString FetchDescription(FetchContext &ctx, const QString &descUrl, const QString &page, const QString &itemId,
                         Web::FetchError *failed)
{
    QString desc;
    // A script address with a client is fetched and unwrapped. A value that is not an address is
    // used as the description itself. A script address without a client leaves the description
    // empty, though custom areas may still be appended.
    if (IsDescriptionAddress(descUrl) && ctx.http) {
        ctx.http->setProfile(descriptionProfile(itemId));
        const Web::HttpResult h = request(ctx, *ctx.http, descUrl, {2, 800});
        if (!h.ok) {
            if (failed)
                *failed = {h.kind == Web::ErrorKind::None ? Web::ErrorKind::Network : h.kind,
                           h.errorText + QStringLiteral(" ") + descUrl, h.error().status};
            return {};
        }
        desc = DescriptionFromScript(decode(ctx, h.body, descUrl));
    } else if (!IsDescriptionAddress(descUrl)) {
        desc = descUrl;
    }

    // The three areas are fetched in array order (custom, async, bottom-right). Each non-blank
    // part is appended after a "\r\n<br>\r\n" separator.
    if (ctx.options.DownCustomArea && ctx.http) {
        QString areaLog;
        const QString asyncParam = AsyncAreaParam(page);
        const QString parts[] = {
            fetchArea(ctx, CustomAreaUrl(page), CustomAreaFromAnswer, true, &areaLog),
            fetchArea(ctx, asyncParam.isEmpty() ? QString() : Hosts::asyncAreaUrl(asyncParam), AsyncAreaFromAnswer,
                      false, &areaLog),
            fetchArea(ctx, BottomRightUrl(page), BottomRightFromAnswer, false, &areaLog),
        };
        for (const QString &part : parts) {
            if (!Web::IsBlank(part))
                desc += QStringLiteral("\r\n<br>\r\n") + part;
        }
        if (ctx.fetch && !areaLog.isEmpty())
            ctx.fetch->SaveNamedLog(QStringLiteral("customarea"), areaLog);
    }
    return desc;
}

QString FetchWirelessDesc(FetchContext &ctx, const QString &itemId)
{
    if (!ctx.options.DownloadWirelessDesc || itemId.isEmpty())
        return {};
    // A client of its own: the mobile profile must not leak into the thread client.
    Web::HttpClient mobile;
    // Sharing the abort flag lets a stop cancel this separate client too.
    mobile.setAbortFlag(ctx.abortFlag);
    const QString itemUrl = Hosts::itemPageUrl(itemId);
    mobile.setProfile(Profiles::mobileDescription(itemUrl));
    QString answer;
    Web::HttpResult h = request(ctx, mobile, itemUrl);
    if (h.ok) {
        answer = Web::FromAnsi(h.body);
        // When the item page answer lacks the mobile description, the dedicated address is asked
        // after a 100 ms pause. Its answer is read as UTF-8, while the first answer is read as
        // ANSI.
        if (!HasWirelessDesc(answer)) {
            PauseRun(ctx, 100);
            h = request(ctx, mobile, Hosts::mobileDescriptionUrl(itemId));
            if (h.ok)
                answer = QString::fromUtf8(h.body);
        }
    }
    // Only the last request's error is reported. If the second request fails, the first answer
    // stays in `answer` and is still parsed.
    if (!h.ok)
        ctx.say(QStringLiteral("下载描述详情出错:") + h.errorText);
    // wireless.txt is overwritten on every call; it stays empty when the first request failed.
    Web::WriteTextFile(App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("wireless.txt"), answer);
    return WirelessDescFromAnswer(answer);
}

} // namespace Taobao
