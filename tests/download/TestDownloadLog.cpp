// What every download log shares: titles as a reader sees them.
#include "download/DownloadLog.h"

#include <gtest/gtest.h>

TEST(DownloadLog, TitlesAreShownWithTheirCharacterReferencesResolved)
{
    const struct {
        const char *raw;
        const char *shown;
    } cases[] = {
        {"O&#39;Neil &quot;夏季&quot; 连衣裙", "O'Neil \"夏季\" 连衣裙"},
        {"&lt;新款&gt; T恤&nbsp;男", "<新款> T恤 男"},
        {"A &amp; B &AMP; C", "A & B & C"},
        {"&#x4E2D;&#20013;", "中中"},
        {"&amp;quot; stays text", "&quot; stays text"},
        {"no references", "no references"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Download::shownTitle(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown)) << c.raw;
}

TEST(DownloadLog, ALineCarriesNoTerminalControls)
{
    // A browser error with a title escape in it, as a hostile page could make it.
    const QString line = Download::downloadLogLine(QStringLiteral("失败 \x1b]0;pwned\x07 \x1b[2J页面"),
                                                   QDateTime(QDate(2026, 12, 13), QTime(8, 5, 1)));
    EXPECT_EQ(line, QStringLiteral("20261213 08:05:01:  失败 ]0;pwned [2J页面"));
}
