/*
 * Answers the Web::Accounts questions for Taobao by forwarding each call to a function or constant
 * defined elsewhere: the fetch policy, the login.txt address, the local login entry, the
 * trade-card seller-id query and its parsing, and a new Wangwang account list. It keeps no state.
 */
#include "TaobaoAccounts.h"

#include "DownloadSetup.h"
#include "FetchPolicy.h"
#include "SellerId.h"
#include "WangwangAccounts.h"

namespace Taobao {

// The host that answers the trade-card query.
static const QString kTradeCardHost = QStringLiteral("https://rate.taobao.com");

const Web::MarketPolicy &TaobaoAccounts::policy() const
{
    return fetchPolicy();
}

QString TaobaoAccounts::loginUrlFromFile() const
{
    return ReadLoginAddress();
}

QString TaobaoAccounts::localLoginEntry() const
{
    return QString::fromUtf16(kLocalLoginEntry);
}

QString TaobaoAccounts::sellerIdAddress(const QString &nick) const
{
    // The trade-card host, the name-card path, '?' and the encoded nick query are joined into one
    // address.
    return kTradeCardHost + QLatin1String(kNameCardPath) + u'?' + SellerNameCardQuery(nick);
}

QString TaobaoAccounts::sellerIdFromAnswer(const QString &page) const
{
    return SellerIdFromNameCard(page);
}

std::unique_ptr<Web::AccountList> TaobaoAccounts::newAccountList(QObject *parent) const
{
    // The caller owns the returned list; parent is only passed on to the WangwangAccounts
    // constructor.
    return std::make_unique<WangwangAccounts>(parent);
}

} // namespace Taobao
