#include "web/HtmlToText.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace Web;

namespace {
const QString kPage = QStringLiteral(
    "<html><head><title>Title</title><style>p{color:red}</style>"
    "<script>document.write('scripted')</script></head>"
    "<body> <p>Hello&nbsp;<b>wo</b>rld</p><div>x &amp; &#20013;</div>"
    "<script>var hidden = 1;</script><style>.x{}</style>"
    "<img src=\"http://127.0.0.1:1/p.jpg\"><br>end </body></html>");
const QString kText = QStringLiteral("Hello\u00a0world\nx & 中\nend");
} // namespace

TEST(HtmlToText, BodyTextWithoutScriptsStylesOrTitle)
{
    EXPECT_EQ(HtmlToText(kPage), kText);
    EXPECT_EQ(HtmlToText(QString()), QString());
    EXPECT_EQ(HtmlToText(QStringLiteral("  <p> x </p>  ")), QStringLiteral("x"));
}

TEST(HtmlToText, WorksOnAJobThread)
{
    QString result;
    QThread *thread = QThread::create([&result] { result = HtmlToText(kPage); });
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
    EXPECT_EQ(result, kText);
}
