#pragma once
// A run's options as the run journal keeps them, to continue the run later:
// one table of fields serves both directions, so a field is never written and
// then forgotten. Cookies, the login address and the folders are left out:
// they belong to the session and the program folder that continue the run.
#include "CommonOptions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Download {

struct JsonWriter {
    QJsonObject &obj;
    void operator()(const char *key, const QString &v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, int v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, bool v) { obj[QLatin1String(key)] = v; }
    void operator()(const char *key, const QStringList &v) { obj[QLatin1String(key)] = QJsonArray::fromStringList(v); }
    void operator()(const char *key, const QVariantMap &v) { obj[QLatin1String(key)] = QJsonObject::fromVariantMap(v); }
};

struct JsonReader {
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
    void operator()(const char *key, QVariantMap &v) const
    {
        if (obj.contains(QLatin1String(key)))
            v = obj[QLatin1String(key)].toObject().toVariantMap();
    }
};

// The fields every marketplace's run shares.
template<typename F>
void eachCommonField(CommonOptions &o, F &&f)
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
    f("Workers", o.Workers);
    f("HostLimit", o.HostLimit);
    f("HostSpacing", o.HostSpacing);
}

// The compact JSON text of an object; the object of a text, false when it is none.
QString jsonText(const QJsonObject &obj);
bool jsonObject(const QString &text, QJsonObject *obj);

} // namespace Download
