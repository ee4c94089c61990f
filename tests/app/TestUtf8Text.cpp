// Stored UTF-8 into QString: exactly what QString::fromUtf8 gives, for
// well-formed text and for every kind of broken byte sequence.
#include "app/Utf8Text.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

void expectAsQt(const QByteArray &bytes)
{
    const QString qt = QString::fromUtf8(bytes);
    const QString ours = App::fromStoredUtf8(bytes);
    ASSERT_EQ(ours, qt) << bytes.toHex().toStdString();
    ASSERT_EQ(ours.isNull(), qt.isNull()) << bytes.toHex().toStdString();
}

} // namespace

TEST(Utf8Text, TheSameAsQtForTheKindsOfBytesATextCanHold)
{
    const char *const cases[] = {
        "",
        "plain ASCII text that is longer than sixteen bytes, twice over",
        "宝贝详情：纯棉面料，舒适透气",
        "<p style=\"font-size:14px\">机洗不变形不起球</p><img src=\"https://img.alicdn.com/x.jpg\">",
        "é ß € 😀 한글 \xc2\xa0",
        "\xef\xbb\xbf" "with a byte-order mark",
        "cut \xe5\xae",                 // a character cut short at the end
        "lone \x80 continuation",
        "overlong \xc0\xaf and \xe0\x80\xaf",
        "surrogate \xed\xa0\x80 half",
        "beyond \xf4\x90\x80\x80 U+10FFFF",
        "\xff\xfe bytes no UTF-8 has",
        "nul \0 inside",
    };
    for (const char *c : cases)
        expectAsQt(QByteArray(c, qstrlen(c) + (QByteArrayView(c).contains("nul ") ? 8 : 0)));
    expectAsQt(QByteArray());
}

TEST(Utf8Text, TheSameAsQtForRandomMixes)
{
    // Pieces that are whole characters, pieces of characters and bad bytes,
    // with ASCII runs long enough for the sixteen-byte path.
    const QByteArray pieces[] = {"a", "abcdefghijklmnopqrstuvwxyz0123", "宝", "é", "😀", "\xe5", "\xe5\xae",
                                 "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xef\xbb\xbf", "\xff",
                                 QByteArray("\0", 1)};
    QRandomGenerator rng(7);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes;
        const int n = rng.bounded(12);
        for (int i = 0; i < n; ++i)
            bytes += pieces[rng.bounded(int(std::size(pieces)))];
        expectAsQt(bytes);
    }
}
