/*
 * Default resume for marketplaces that keep no run journal: no crawl.
 */
#include "Marketplace.h"

#include "app/Job.h"

namespace Download {

std::unique_ptr<App::Job> Marketplace::resumeCrawl(qint64, Web::Browser *) const
{
    return nullptr;
}

} // namespace Download
