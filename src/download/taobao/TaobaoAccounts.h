#pragma once
// Taobao's logins as the tools beside the download take them (web/Accounts.h):
// the Wangwang accounts of this computer, login.txt, the trade-card seller id
// and the Taobao fetch policy. Stateless; the registry hands it out.
#include "web/Accounts.h"

namespace Taobao {

class TaobaoAccounts final : public Web::Accounts
{
public:
    const Web::MarketPolicy &policy() const override;
    QString loginUrlFromFile() const override;
    QString localLoginEntry() const override;
    QString sellerIdAddress(const QString &nick) const override;
    QString sellerIdFromAnswer(const QString &page) const override;
    std::unique_ptr<Web::AccountList> newAccountList(QObject *parent = nullptr) const override;
};

} // namespace Taobao
