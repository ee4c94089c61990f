/*
 * Turns a run's Taobao download options into JSON text and back, and derives the kind label and
 * the address text the run journal records. One field list, eachField, feeds both directions: the
 * writer or reader functor sees the common fields first and then the Taobao ones, by the same
 * names. So a field added there is both written and read. runKind and runAddresses both test
 * isNewDown before DownloadType, so a new-style list run ignores the download type.
 */
#include "RunOptions.h"

#include "DownloadOptions.h"

#include "download/OptionsJson.h"

namespace Taobao {

namespace {

template<typename F>
void eachField(DownloadOptions &o, F &&f)
{
    Download::eachCommonField(o, f);
    f("DownloadType", o.DownloadType);
    f("isNewDown", o.isNewDown);
    f("NewDownType", o.NewDownType);
    f("ShopURL", o.ShopURL);
    f("CatURL", o.CatURL);
    f("URList", o.URList);
    f("DownloadByWW", o.DownloadByWW);
    f("WW", o.WW);
    f("PageNum_Start", o.PageNum_Start);
    f("SplitSave", o.SplitSave);
    f("OrgPrice", o.OrgPrice);
    f("OnlyFreeShipping", o.OnlyFreeShipping);
    f("AutoDelRecommend", o.AutoDelRecommend);
    f("DownCustomArea", o.DownCustomArea);
    f("DownloadWirelessDesc", o.DownloadWirelessDesc);
    f("AutoResizeMainPic", o.AutoResizeMainPic);
    f("DownloadSellPro", o.DownloadSellPro);
}

} // namespace

QString optionsToJson(const DownloadOptions &options)
{
    QJsonObject obj;
    // eachField takes a non-const reference for the reader's sake, so writing goes through a copy
    // of the const options.
    DownloadOptions copy = options;
    eachField(copy, Download::JsonWriter{obj});
    return Download::jsonText(obj);
}

bool optionsFromJson(const QString &json, DownloadOptions *options)
{
    QJsonObject obj;
    // Text that is not a JSON object returns false before any field of `options` is touched.
    if (!Download::jsonObject(json, &obj))
        return false;
    eachField(*options, Download::JsonReader{obj});
    return true;
}

QString runKind(const DownloadOptions &o)
{
    // A new-style list run is labelled "taobao/list" whatever DownloadType holds; the same
    // precedence holds in runAddresses.
    if (o.isNewDown)
        return QStringLiteral("taobao/list");
    switch (o.DownloadType) {
    case DownloadShop:
        return o.DownloadByWW ? QStringLiteral("taobao/seller") : QStringLiteral("taobao/shop");
    case DownloadCategory:
        return QStringLiteral("taobao/category");
    case DownloadItemList:
        return QStringLiteral("taobao/items");
    case DownloadSearch:
        return QStringLiteral("taobao/search");
    case DownloadDistribution:
        return QStringLiteral("taobao/fx");
    default:
        return QStringLiteral("taobao/other");
    }
}

QStringList nonBlankLines(const QString &text)
{
    QStringList out;
    // Splitting on '\n' alone leaves any '\r' at a line's end, which trimmed() then removes; e.g.
    // " a\r\n\r\nb " gives ["a", "b"].
    for (const QString &l : text.split(u'\n'))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

QString runAddresses(const DownloadOptions &o)
{
    const auto lines = [](const QString &text) { return nonBlankLines(text).join(u'\n'); };
    if (o.isNewDown)
        return lines(o.URList);
    switch (o.DownloadType) {
    case DownloadShop:
        return o.DownloadByWW ? o.WW.trimmed() : o.ShopURL.trimmed();
    case DownloadCategory:
        return o.ShopURL.trimmed();
    case DownloadItemList:
        return lines(o.Items);
    default:
        // Every other type, search and distribution included, takes its address from CatURL.
        return o.CatURL.trimmed();
    }
}

} // namespace Taobao
