#include "BrowserJob.h"

#include "app/Job.h"
#include "app/ui/JobPanel.h"
#include "web/engine/BrowserProxy.h"

namespace Download {

std::shared_ptr<Web::BrowserProxy> startBrowserJob(App::JobPanel *panel, Web::EngineBrowser *engine,
                                                   const MakeBrowserJob &make)
{
    auto proxy = std::make_shared<Web::BrowserProxy>(engine);
    App::Job *job = make(proxy.get()).release();
    if (!job) {
        proxy->shutDown();
        return nullptr;
    }
    QObject::connect(job, &App::Job::finished, job, [proxy] {});
    panel->start(job);
    return proxy;
}

} // namespace Download
