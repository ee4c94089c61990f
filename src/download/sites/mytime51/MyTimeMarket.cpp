/*
 * Registers the category download with the engine. The one command-line flag feeds category
 * addresses into the category kind, setDefaults selects that kind, and thread() builds a
 * DownloadThread for the options.
 */
#include "MyTimeMarket.h"

#include "DownloadThread.h"

namespace MyTime {

QList<Download::DownItemKind> MyTimeMarket::jobKinds() const
{
    return MyTime::jobKinds();
}

const QList<Download::EngineFlag> &MyTimeMarket::flags() const
{
    static const QList<Download::EngineFlag> all = {
        {"mt-category", "URL|FILE",
         "51mytime category addresses (分类地址): a category's first list page or a file of them, one a line; may repeat",
         [](Download::EngineFlagState &s, const QString &v) { return Download::addKindAddresses(s, KindCategory, v); }},
    };
    return all;
}

void MyTimeMarket::setDefaults(Download::DownItemOptions &o) const
{
    o.ShopType = 0;
    o.DownType = KindCategory;
}

std::unique_ptr<Download::TDownItemThr> MyTimeMarket::thread(const Download::DownItemOptions &o) const
{
    // The thread is made without a parent; the caller owns it through the returned pointer.
    return std::make_unique<DownloadThread>(o);
}

} // namespace MyTime
