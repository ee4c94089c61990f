#pragma once
// A download dialog's run that may borrow the dialog's browser: each run gets
// a proxy of its own (the last one was shut down when its run ended), which
// lives as long as the job holding it, released by the dialog or not.
#include <functional>
#include <memory>

namespace App {
class Job;
class JobPanel;
}
namespace Web {
class Browser;
class BrowserProxy;
class EngineBrowser;
}

namespace Download {

using MakeBrowserJob = std::function<std::unique_ptr<App::Job>(Web::Browser *)>;

// Starts in `panel` the job `make` gives for a fresh proxy of `engine`, and
// returns that proxy; null, and nothing started, when `make` gives no job.
std::shared_ptr<Web::BrowserProxy> startBrowserJob(App::JobPanel *panel, Web::EngineBrowser *engine,
                                                   const MakeBrowserJob &make);

} // namespace Download
