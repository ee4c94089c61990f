#include "ListWalk.h"

#include <QSet>

namespace Download {

ListWalk::End ListWalk::walk(const QString &first, int firstPage)
{
    QSet<QString> read;
    int pages = 0;
    int emptyPages = 0;
    bool again = false;
    QString address = first;
    for (int k = firstPage; !address.isEmpty();) {
        if (stopped())
            return End::Stopped;
        if (!again) {
            // A page that links to itself, or a list without end, would be read for ever.
            if (read.contains(address)) {
                say(QStringLiteral("下一页地址已读过，本地址的列表到此为止：") + address);
                return End::Repeated;
            }
            if (++pages > kMaxPages) {
                say(QStringLiteral("已读 %1 页列表，达到上限，本地址的列表到此为止：").arg(kMaxPages) + address);
                return End::Capped;
            }
            read.insert(address);
        }
        const std::optional<QString> page = fetch(k, address);
        if (!page)
            return stopped() ? End::Stopped : End::Failed;
        const int entries = take(k, address, *page);
        // A pager may claim any number of pages, and a next-page link may
        // change on every page: pages without a single entry are not worth
        // walking on for. Stop while the page's entries were saved is no empty page.
        emptyPages = entries > 0 || stopped() ? 0 : emptyPages + 1;
        if (emptyPages >= kEmptyPagesInARow) {
            say(QStringLiteral("连续 %1 页未能读出任何宝贝，停止读取列表。").arg(kEmptyPagesInARow));
            endedEmpty(address);
            return End::Empty;
        }
        const Next n = next(k, address, *page, entries);
        switch (n.then) {
        case Next::End:
            return End::Own;
        case Next::Again:
            again = true;
            break;
        case Next::Page:
            again = false;
            address = n.address;
            ++k;
            break;
        }
    }
    return End::Walked;
}

} // namespace Download
