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

TEST(HtmlToText, LinesEntitiesAndTextThatOnlyLooksLikeMarkup)
{
    struct Case {
        const char *html;
        const char *text;
    } cases[] = {
        {"a<br><br>b", "a\n\nb"},
        {"a<div>b</div>c", "a\nb\nc"},
        {"<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "a\nb"},
        {"<pre>  a\n  b</pre>x", "a\n  b\nx"},
        {"<P> a </P>\n<P> b </P>", "a\nb"},
        {"a &lt; b &gt; &quot;c&quot; &#x4e2d;&#65;&copy;&eacute; &bogus; &amp;amp; a&nbspb", "a < b > \"c\" 中A©é &bogus; &amp; a&nbspb"},
        {"&#0;&#xD800;&#99999999999;", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a < b and c>d", "a < b and c>d"},
        {"x<!-- <p>hidden</p> -->y<!doctype html><?xml ?>z", "xyz"},
        {"<a title='x>y' href=\"a>b\">link</a> text", "link text"},
        {"<SCRIPT>var a = '<p>';</SCRIPT >shown<style>p{}", "shown"},
        {"<head><meta charset=utf-8>颜色分类&#58;红色", "颜色分类:红色"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(HtmlToText, HostileMarkupOfEightMegabytesEndsWithItsText)
{
    // Each of these once kept the rich-text importer busy for minutes; the
    // time of the pass itself is measured in bench/bench_htmltotext.
    const qsizetype size = 8 << 20;
    auto repeated = [size](const QString &unit) {
        QString s;
        s.reserve(size + unit.size());
        while (s.size() < size)
            s += unit;
        return s;
    };
    // The last "<a href=x<div>" ends at the '>' of its "<div>": only the tail shows.
    EXPECT_EQ(HtmlToText(repeated(QStringLiteral("<div><a href=x")) + QStringLiteral(">tail")), QStringLiteral("tail"));
    EXPECT_EQ(HtmlToText(QStringLiteral("text") + repeated(QStringLiteral("<a<a"))), QStringLiteral("text"));
    EXPECT_EQ(HtmlToText(QStringLiteral("t<b title=\"") + repeated(QStringLiteral("<p>x"))), QStringLiteral("t"));
    EXPECT_EQ(HtmlToText(QStringLiteral("t<!--") + repeated(QStringLiteral("<p>--"))), QStringLiteral("t"));
    EXPECT_EQ(HtmlToText(repeated(QStringLiteral("<div><p>&zzz;</div>"))).count(QStringLiteral("&zzz;")),
              (size + 18) / 19);
    const QString nested = repeated(QStringLiteral("<div><span>")) + QStringLiteral("深处");
    EXPECT_EQ(HtmlToText(nested), QStringLiteral("深处"));
}
