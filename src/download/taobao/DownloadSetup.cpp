/*
 * Holds the checks and defaults a Taobao run shares between the dialog and the command line.
 * checkStartInputs returns the message to show, or an empty string when the inputs allow a start.
 * completeRunOptions writes the folders, the charset, the category name and the start page back
 * into the options. The remaining helpers parse shop addresses and number fields and supply the
 * login address and list labels.
 */
#include "DownloadSetup.h"

#include "FetchPolicy.h"
#include "app/AppPath.h"

#include <QUrl>

namespace Taobao {

QString checkStartInputs(const DownloadOptions &o)
{
    if (o.isNewDown) {
        // On the list path (isNewDown) only the list type range and a non-blank list are checked;
        // DownloadType is not looked at.
        if (o.NewDownType < NewDownUserName || o.NewDownType > NewDownSearch)
            return QStringLiteral("请先选择下载类型.");
        if (o.URList.trimmed().isEmpty())
            return QStringLiteral("请先输入下载内容.");
        return {};
    }
    switch (o.DownloadType) {
    case DownloadShop:
        // A shop address of 5 characters or fewer after trimming counts as not filled in; a longer
        // one must pass isWebAddress. When downloading by WW name, only the name is checked.
        if (!o.DownloadByWW && o.ShopURL.trimmed().size() <= 5)
            return QStringLiteral("您还没有填写店铺地址");
        if (!o.DownloadByWW && !isWebAddress(o.ShopURL))
            return notAWebAddressMessage();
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

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.host().contains(u'.')
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString notAWebAddressMessage()
{
    return QStringLiteral("店铺地址不是有效的网址，请填写以 https:// 开头的店铺首页地址，例如 https://shop123456.taobao.com/");
}

void completeRunOptions(DownloadOptions &o, const QDateTime &now)
{
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    // Search runs, old-style or list-style, always read UTF-8; every other run takes encode.txt's
    // value, which may be empty.
    o.EncodeName = o.DownloadType == DownloadSearch || (o.isNewDown && o.NewDownType == NewDownSearch)
                       ? QStringLiteral("utf-8")
                       : ReadEncodeName();
    o.CatURL = o.CatURL.trimmed();
    o.CatName = o.CatName.trimmed();
    if (o.CatName.isEmpty())
        o.CatName = QStringLiteral("分类_") + now.toString(QStringLiteral("yyyyMMddhhmmss"));
    if (o.isNewDown || o.DownloadType != DownloadShop)
        o.PageNum_Start = 1;
    o.PageNum_Start = qBound(1, o.PageNum_Start, 999999);
    // Set on every run, whatever the options held before.
    o.DownloadSellPro = true;
}

int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // " 12 " gives 12; "abc" and "" give `fallback`.
    return ok ? n : fallback;
}

QString loginUrlFromFile()
{
    return ReadLoginAddress();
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
