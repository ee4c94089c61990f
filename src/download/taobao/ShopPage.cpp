#include "ShopPage.h"

#include "PageMarkers.h"
#include "web/Encoding.h"
#include "web/UrlUtils.h"

#include <QDateTime>

using Taobao::Markers::firstBetween;
using Web::TextBetween;
using Web::Trim;

namespace Taobao {

QString shopSearchUrl(const QString &sellerName, const QDate &today)
{
    return QString::fromUtf16(Hosts::ShopSearch) + QStringLiteral("?app=shopsearch&q=") + Web::FormEncode(sellerName)
           + QStringLiteral("&js=1&initiative_id=staobaoz_") + today.toString(QStringLiteral("yyyyMMdd"))
           + QStringLiteral("&ie=utf8");
}

QString shopAddressFromSearch(const QString &page, const QString &sellerName)
{
    QString address;
    const QString block = TextBetween(page, QStringLiteral("<span class=\"H\">") + sellerName + QStringLiteral("</span>"),
                                      QStringLiteral("<span class=\"info-sum\">"));
    if (!block.isEmpty())
        address = TextBetween(block, QStringLiteral("href=\""), QStringLiteral("\"")).trimmed();
    if (address.isEmpty()) {
        const QString entry = TextBetween(page, QStringLiteral("\"nick\":\"") + sellerName + QStringLiteral("\","),
                                          QStringLiteral("\"picUrl\":\""));
        address = TextBetween(entry, QStringLiteral("\"shopUrl\":\""), QStringLiteral("\"")).trimmed();
    }
    address = Web::AbsoluteUrl(address);
    if (!address.contains(QLatin1String(".com/")))
        address.replace(QLatin1String(".com"), QLatin1String(".com/"));
    return address;
}

ShopFacts parseShopHome(const QString &page, const QString &shopUrl)
{
    ShopFacts f;
    f.ShopURL = shopUrl;
    const QString host = TextBetween(shopUrl, QStringLiteral("://"), QStringLiteral(".com"));
    if (!host.trimmed().isEmpty()) {
        f.ShopURL = QStringLiteral("https://") + host + QStringLiteral(".com/");
    } else {
        const QString number = Trim(firstBetween(page, {{u"\"shopId\":\"", u"\""},
                                                         {u"shopId:'", u"'"},
                                                         {u"<input type=\"hidden\" name=\"shopId\" value=\"", u"\""},
                                                         {u"add_collection.htm?id=", u"-"}}));
        // A page without any shop number keeps the address it was read from.
        if (!number.isEmpty() && number.size() <= 12)
            f.ShopURL = QStringLiteral("http://shop") + number + QString::fromUtf16(Hosts::TaobaoDomain) + u'/';
    }

    f.Ownerid = Trim(firstBetween(page, {{u"ownerid=", u"\""}, {u"userId:'", u"'"}}));
    if (f.Ownerid.isEmpty())
        f.Ownerid = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));

    f.ShopName = TextBetween(page, QStringLiteral("<title>"), QStringLiteral("</title>"));
    for (const QString &junk : {QStringLiteral(" "), QStringLiteral("--淘宝网"), QStringLiteral("首页-"),
                                QStringLiteral("\t"), QStringLiteral("\r"), QStringLiteral("\n")})
        f.ShopName.remove(junk);
    f.ShopClass = page.contains(QLatin1String("<ul class=\"nav\">"), Qt::CaseInsensitive) ? 1 : 0;

    if (!page.contains(QLatin1String("<div style='clear:both'>"), Qt::CaseInsensitive))
        f.ShopUser = TextBetween(page, QStringLiteral("recipient_nickname="), QStringLiteral("\""));
    else
        f.ShopUser = TextBetween(page, QStringLiteral("掌柜:</span>"), QStringLiteral("<"));
    if (f.ShopUser.contains(u'%'))
        f.ShopUser = Web::FormDecode(f.ShopUser);
    if (f.ShopUser.trimmed().isEmpty()) {
        const QString li = TextBetween(page, QStringLiteral("<span>掌柜：</span>"), QStringLiteral("</li>"));
        f.ShopUser = TextBetween(li, QStringLiteral(">"), QStringLiteral("<")).trimmed();
        if (!f.ShopUser.isEmpty())
            f.ShopClass = 2;
    }

    f.ItemCount = TextBetween(page, QStringLiteral("<span>宝贝数量：</span>"), QStringLiteral("<")).trimmed();
    if (f.ItemCount.isEmpty())
        f.ItemCount = TextBetween(TextBetween(page, QStringLiteral("<dt>宝贝数：</dt>"), QStringLiteral("</dd>")),
                                  QStringLiteral("<span class=\"text\">"), QStringLiteral("</span>")).trimmed();

    QString block = TextBetween(page, QStringLiteral("<ul id=\"CategoriesList\" class=\"CommonPanelList\">"),
                                QStringLiteral("所有宝贝"));
    if (block.isEmpty())
        block = TextBetween(page, QStringLiteral("<div id=\"ItemCategoriesContent\" >"), QStringLiteral("所有宝贝"));
    f.AllItemURL = TextBetween(block, QStringLiteral("<a href=\""), QStringLiteral("\">"));
    return f;
}

} // namespace Taobao
