#include "DownloadSetup.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/WordList.h"
#include "web/PageFetch.h"


namespace Taobao {

QString downloadLogLine(const QString &text, const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + QStringLiteral(":  ") + text;
}

QString checkStartInputs(const DownloadOptions &o)
{
    if (o.isNewDown) {
        if (o.NewDownType < NewDownUserName || o.NewDownType > NewDownSearch)
            return QStringLiteral("请先选择下载类型.");
        if (o.URList.trimmed().isEmpty())
            return QStringLiteral("请先输入下载内容.");
        return {};
    }
    switch (o.DownloadType) {
    case DownloadShop:
        if (!o.DownloadByWW && o.ShopURL.trimmed().size() <= 5)
            return QStringLiteral("您还没有填写店铺地址");
        if (o.DownloadByWW && o.WW.trimmed().isEmpty())
            return QStringLiteral("您还没有填写旺旺名");
        return {};
    case DownloadCategory:
    case DownloadSearch:
    case DownloadDistribution:
        if (o.CatName.trimmed().isEmpty() || o.CatURL.trimmed().isEmpty())
            return QStringLiteral("请先输入资料.");
        return {};
    case DownloadItemList:
        if (o.CatName.trimmed().isEmpty() || o.Items.trimmed().isEmpty())
            return QStringLiteral("请先输入资料.");
        return {};
    default:
        return QStringLiteral("请先选择下载类型.");
    }
}

void completeRunOptions(DownloadOptions &o, const QDateTime &now)
{
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    o.EncodeName = o.DownloadType == DownloadSearch || (o.isNewDown && o.NewDownType == NewDownSearch)
                       ? QStringLiteral("utf-8")
                       : Web::ReadEncodeName();
    o.CatURL = o.CatURL.trimmed();
    o.CatName = o.CatName.trimmed();
    if (o.CatName.isEmpty())
        o.CatName = QStringLiteral("分类_") + now.toString(QStringLiteral("yyyyMMddhhmmss"));
    if (o.isNewDown || o.DownloadType != DownloadShop)
        o.PageNum_Start = 1;
    o.PageNum_Start = qBound(1, o.PageNum_Start, 999999);
    o.DownloadSellPro = true;
}

int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

KeywordSettings loadKeywordSettings()
{
    KeywordSettings s;
    s.keywords = App::readWordList(QString::fromLatin1(App::kDownloadKeywords));
    s.keywords.removeAll(QString());
    s.type = App::Config().integer(QStringLiteral("download"), QStringLiteral("keywordtype")) == KeywordWhiteList
                 ? KeywordWhiteList
                 : KeywordBlackList;
    return s;
}

bool saveKeywordSettings(const KeywordSettings &s)
{
    App::Config cfg;
    cfg.setInteger(QStringLiteral("download"), QStringLiteral("keywordtype"), s.type);
    const bool iniOk = cfg.save();
    return App::writeWordList(QString::fromLatin1(App::kDownloadKeywords), s.keywords) && iniOk;
}

QString keywordButtonCaption(const KeywordSettings &s)
{
    if (s.keywords.isEmpty())
        return QStringLiteral("设置关键字列表(0个)");
    return (s.type == KeywordWhiteList ? QStringLiteral("关键字白名单(") : QStringLiteral("关键字黑名单("))
           + QString::number(s.keywords.size()) + QStringLiteral("个)");
}

QString checkKeywordSettings(KeywordSettings &s, bool trimLines)
{
    if (trimLines) {
        QStringList kept;
        for (const QString &k : s.keywords)
            if (!k.trimmed().isEmpty())
                kept << k.trimmed();
        s.keywords = kept;
    }
    bool empty = true;
    for (const QString &k : s.keywords)
        empty = empty && k.isEmpty();
    if (s.type == KeywordWhiteList && empty)
        return QStringLiteral("选择白名单请至少设置一个关键字! 不然白名单里没有关键字，下载什么呢？");
    return {};
}

QString loginUrlFromFile()
{
    return Web::ReadLoginAddress();
}

QString listLabel(int newDownType)
{
    switch (newDownType) {
    case NewDownUserName: return QStringLiteral("淘宝/天猫卖家账号列表(一行一个账号)：");
    case NewDownShopUrl: return QStringLiteral("淘宝/天猫店铺地址列表(一行一个地址)：(例如 https://shop123456.taobao.com/)");
    case NewDownCatUrl: return QStringLiteral("淘宝/天猫店内分类或搜索结果地址列表(一行一个地址)：");
    case NewDownItemUrl: return QStringLiteral("淘宝/天猫宝贝地址列表(一行一个地址)：(例如 https://item.taobao.com/item.htm?id=123456789)");
    case NewDownSearch: return QStringLiteral("淘宝/天猫搜索结果地址：(搜索结果地址以 https://s.taobao.com/ 开头)");
    default: return {};
    }
}

} // namespace Taobao
