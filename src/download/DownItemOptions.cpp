#include "DownItemOptions.h"

#include "app/Config.h"

namespace Download {

const QList<DownItemKind> &downItemKinds()
{
    static const QList<DownItemKind> all = {
        {ShopType1688, 0, QStringLiteral("按整店下载"), 200, QStringLiteral("阿里巴巴整店-")},
        {ShopType1688, 1, QStringLiteral("按分类地址"), 201, QStringLiteral("阿里巴巴分类-")},
        {ShopType1688, 2, QStringLiteral("按宝贝地址"), 202, QStringLiteral("阿里巴巴商品地址-")},
        {ShopTypePaiPai, 0, QStringLiteral("按整店下载"), 300, QStringLiteral("拍拍整店-")},
        {ShopTypePaiPai, 1, QStringLiteral("按分类地址"), 301, QStringLiteral("拍拍分类-")},
        {ShopTypePaiPai, 2, QStringLiteral("按宝贝地址"), 302, QStringLiteral("拍拍商品地址-")},
        {ShopTypePaiPai, 3, QStringLiteral("按搜索结果"), 302, QStringLiteral("拍拍搜索结果-")},
        {ShopTypeAliEnglish, 0, QStringLiteral("按整店"), 210, QStringLiteral("阿里英文站-")},
        {ShopTypeAliEnglish, 1, QStringLiteral("按分类地址"), 211, QStringLiteral("阿里英文站分类-")},
        {ShopTypeAliEnglish, 2, QStringLiteral("按宝贝地址"), 202, QStringLiteral("阿里英文站商品地址-")},
        {ShopTypeJD, 0, QStringLiteral("按分类链接"), 401, QStringLiteral("京东分类-")},
        {ShopTypeJD, 1, QStringLiteral("按宝贝链接"), 402, QStringLiteral("京东商品-")},
    };
    return all;
}

const DownItemKind *downItemKind(int shopType, int downType)
{
    for (const DownItemKind &k : downItemKinds())
        if (k.shopType == shopType && k.downType == downType)
            return &k;
    return nullptr;
}

QStringList downItemCaptions(int shopType)
{
    QStringList captions;
    for (const DownItemKind &k : downItemKinds())
        if (k.shopType == shopType)
            captions << k.caption;
    return captions;
}

void loadCookieSettings(DownItemOptions &options)
{
    const App::Config config;
    options.BuiltInItemCookie = config.text(QStringLiteral("DownItem"), QStringLiteral("ItemCookie")).trimmed();
    options.BuiltInListCookie = config.text(QStringLiteral("DownItem"), QStringLiteral("ListCookie")).trimmed();
}

QStringList addressLines(const QString &text)
{
    QStringList lines;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace Download
