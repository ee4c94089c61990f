#pragma once
// What every list walk of the Taobao job shares: its stop, its log and its empty end.
#include "ReadShop.h"

#include "download/ListWalk.h"

namespace Taobao {

class ShopWalk : public Download::ListWalk
{
public:
    explicit ShopWalk(TReadShop &job) : m_job(job) {}

protected:
    bool stopped() const override { return m_job.ended() || m_job.m_ctx.counters.lineLimitReached; }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override
    {
        m_job.m_tally.addFailed(QStringLiteral("未能读出宝贝的页面地址：") + url);
    }

    TReadShop &m_job;
};

} // namespace Taobao
