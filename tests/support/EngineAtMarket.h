#pragma once
// A FakeMarket that the real browser engine reaches under the real host names
// the way a seller's program does: through a LoopbackProxy set as the
// program's proxy, with the market's CA file. The HTTP clients take the same
// proxy. Header-only: only tests that link the browser engine include it.
//
//   Test::EngineAtMarket at;
//   at.market().route("login.taobao.com", "/member/login.jhtml", page);
//   ASSERT_TRUE(at.settle());
#include "support/FakeMarket.h"
#include "support/LoopbackProxy.h"
#include "web/NetSettings.h"
#include "web/engine/EngineBrowser.h"

#include <QSignalSpy>
#include <QUrl>

namespace Test {

class EngineAtMarket
{
public:
    EngineAtMarket() : m_proxy(m_market)
    {
        Web::NetSettings net;
        net.proxy = m_proxy.httpUrl();
        net.caFile = m_market.caFile();
        Web::setNetSettings(net);
    }
    FakeMarket &market() { return m_market; }

    // The engine's network side takes a new proxy setting a moment after the
    // next request; the program sets it once, before any page.
    bool settle()
    {
        Web::EngineBrowser engine;
        for (int i = 0; i < 50; ++i) {
            QSignalSpy done(&engine, &Web::EngineBrowser::loadCompleted);
            engine.navigate(QUrl(QStringLiteral("http://proxy-settled.taobao.com/")));
            done.wait(10000);
            if ((m_proxy.forwarded() + m_proxy.refused()).join(' ').contains(QLatin1String("proxy-settled.taobao.com")))
                return true;
        }
        return false;
    }

private:
    FakeMarket m_market;
    LoopbackProxy m_proxy;
};

} // namespace Test
