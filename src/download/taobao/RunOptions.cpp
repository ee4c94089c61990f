#include "RunOptions.h"

#include "DownloadOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Taobao {

namespace {

// One table for both directions, so a field is never written and then forgotten.
template<typename F>
void eachField(DownloadOptions &o, F &&f)
{
    f("CatName", o.CatName);
    f("Items", o.Items);
    f("SpeedTime", o.SpeedTime);
    f("DItemCount", o.DItemCount);
    f("DItemCountType", o.DItemCountType);
    f("SKUCustomValueLen", o.SKUCustomValueLen);
    f("OnlyTitleAndURL", o.OnlyTitleAndURL);
    f("NoRepeat", o.NoRepeat);
    f("RepeatFilterTitle", o.RepeatFilterTitle);
    f("RepeatFilterPrice", o.RepeatFilterPrice);
    f("RepeatFilterFirstImg", o.RepeatFilterFirstImg);
    f("DownloadRepeatItem", o.DownloadRepeatItem);
    f("IERetryWhenException", o.IERetryWhenException);
    f("KeywordsList", o.KeywordsList);
    f("KeywordType", o.KeywordType);
    f("DescAddTitle", o.DescAddTitle);
    f("OnleOnePic", o.OnleOnePic);
    f("ItemPicSep", o.ItemPicSep);
    f("ChangePICMD5", o.ChangePICMD5);
    f("AutoChangeImgSize", o.AutoChangeImgSize);
    f("NewImgWidth", o.NewImgWidth);
    f("ImgHorizontal", o.ImgHorizontal);
    f("NoSKUItem", o.NoSKUItem);
    f("DoNotDownPic", o.DoNotDownPic);
    f("DoNotDownSKU", o.DoNotDownSKU);
    f("DoNotDownSKUPic", o.DoNotDownSKUPic);
    f("CustomSKUQuantity", o.CustomSKUQuantity);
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

struct Writer {
    QJsonObject &obj;
    void operator()(const char *key, const QString &v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, int v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, bool v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, const QStringList &v) { obj[QLatin1String(key)] = QJsonArray::fromStringList(v); }
};

struct Reader {
    const QJsonObject &obj;
    void operator()(const char *key, QString &v) const
    {
        if (obj.contains(QLatin1String(key)))
            v = obj[QLatin1String(key)].toString();
    }
    void operator()(const char *key, int &v) const
    {
        if (obj.contains(QLatin1String(key)))
            v = obj[QLatin1String(key)].toInt(v);
    }
    void operator()(const char *key, bool &v) const
    {
        if (obj.contains(QLatin1String(key)))
            v = obj[QLatin1String(key)].toBool(v);
    }
    void operator()(const char *key, QStringList &v) const
    {
        if (!obj.contains(QLatin1String(key)))
            return;
        v.clear();
        for (const QJsonValue &s : obj[QLatin1String(key)].toArray())
            v << s.toString();
    }
};

} // namespace

QString optionsToJson(const DownloadOptions &options)
{
    QJsonObject obj;
    DownloadOptions copy = options;
    eachField(copy, Writer{obj});
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

bool optionsFromJson(const QString &json, DownloadOptions *options)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    eachField(*options, Reader{obj});
    return true;
}

QString runKind(const DownloadOptions &o)
{
    if (o.isNewDown)
        return QStringLiteral("taobao/list");
    switch (o.DownloadType) {
    case DownloadShop:
        return o.DownloadByWW ? QStringLiteral("taobao/seller") : QStringLiteral("taobao/shop");
    case DownloadCategory:
        return QStringLiteral("taobao/category");
    case DownloadItemList:
        return QStringLiteral("taobao/items");
    default:
        return QStringLiteral("taobao/other");
    }
}

QString runAddresses(const DownloadOptions &o)
{
    const auto lines = [](const QString &text) {
        QStringList out;
        for (const QString &l : text.split(u'\n'))
            if (!l.trimmed().isEmpty())
                out << l.trimmed();
        return out.join(u'\n');
    };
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
        return o.CatURL.trimmed();
    }
}

} // namespace Taobao
