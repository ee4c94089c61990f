#pragma once
// "继续上次未完成的下载" of the download dialogs: the run of the journal a
// dialog offers to continue, the question put to the seller, and the job that
// continues it (the same job `karvelo-cli download --resume` runs).
#include "app/RunJournal.h"

#include <functional>
#include <memory>
#include <optional>

namespace App {
class Job;
}
namespace Web {
class Browser;
}

namespace Download {

class Marketplace;

// "继续上次未完成的下载？\n（记录 1，开始于 ...，已保存 3 个宝贝）"
QString continueQuestion(const App::RunEntry &run);

// The newest unfinished run of the journal whose kind begins with
// `kindPrefix` ("custom/kongfz-" takes every job kind of that site) and that
// `canContinue` says would get further. Runs of processes that are gone are
// marked crashed first. nullopt when there is none or the journal cannot be read.
std::optional<App::RunEntry> lastContinuable(const QString &kindPrefix,
                                             const std::function<bool(const App::RunEntry &)> &canContinue);

// A journalled run of the shared download thread that continuing would get
// further: its shop is still there and its list, failed items or pictures
// are not through. Without its shop the run would start over, as "下载" does.
bool sharedThreadCanContinue(const App::RunEntry &run);

// A dialog's "继续上次未完成的下载" for a marketplace of the shared download
// thread: the newest run of `kindPrefix` it can continue, put to the seller
// through the prompt service; "是" gives `market`'s job that continues it,
// with `browser`. Null when the seller says no, or when there is no such run
// ("没有未完成的下载，无需继续。" is shown).
std::unique_ptr<App::Job> continueLastRun(const Marketplace &market, const QString &kindPrefix, Web::Browser *browser);

} // namespace Download
