/*
 * Table-driven checks of the URL helpers used by the web code. Each test walks an array of input
 * and expected pairs, calls one helper per row and streams the input into the failure message, so
 * a failing row names itself. An expected empty string means the helper is required to give
 * nothing back for that input.
 */
#include "web/UrlUtils.h"

#include <gtest/gtest.h>

using namespace Web;

namespace {
// Row type shared by the helpers that take one string, with an empty expected value meaning no
// result.
struct Case {
    QString input, expected;
};
} // namespace

TEST(UrlUtils, UrlParamTable)
{
    // Rows here also fix the edge cases: the value runs to the next '&' rather than the next '='
    // ("u=a=b&c=1" gives "a=b"), and a missing key or an empty address both give "".
    const struct {
        QString url, key, expected;
    } cases[] = {
        {"http://item.taobao.com/item.htm?id=123&spm=a", "id", "123"},
        {"http://x/i.htm?spm=a&ID=AbC", "id", "abc"},          // ends the address; lower case
        {"http://x/i.htm?Id=5&x=1", "ID", "5"},                 // key case ignored
        {"http://x/a?uid=7&id=9", "id", "9"},                   // "?uid=" is not "?id="
        {"http://x/a?u=a=b&c=1", "u", "a=b"},
        {"http://x/a?b=1", "id", ""},
        {"http://x/a?a=&b=2", "a", ""},                         // a blank value is blank
        {"", "id", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlParam(c.url, c.key), c.expected) << qPrintable(c.url) << " " << qPrintable(c.key);
}

TEST(UrlUtils, AbsoluteUrlTable)
{
    const Case cases[] = {
        {"//img.alicdn.com/x.jpg", "http://img.alicdn.com/x.jpg"},
        {"  //a.b/c \r\n", "http://a.b/c"},
        {"https://a.b/c", "https://a.b/c"},
        {"HTTP://A.B/c", "HTTP://A.B/c"},
        {"//x.com/?u=http://y", "http://x.com/?u=http://y"},
        {"go?to=http://a.b", "go?to=http://a.b"},              // a scheme anywhere counts
        {"/item.taobao.com/x.htm", "http://item.taobao.com/x.htm"},
        {"//", "http://"},
        {"x/y.htm", ""},
        {"#", ""},
        {"javascript:void(0)", ""},
        {"   ", ""},
        {"Http://a.b", ""},                                     // only the four usual spellings
    };
    for (const auto &c : cases)
        EXPECT_EQ(AbsoluteUrl(c.input), c.expected) << qPrintable(c.input);
}

// Upper-case ".JPG_" is left alone, and a plain name with no size suffix passes through unchanged.
TEST(UrlUtils, PlainImageUrlTable)
{
    const Case cases[] = {
        {"https://img.alicdn.com/i1/123.jpg_400x400q90.jpg", "https://img.alicdn.com/i1/123.jpg"},
        {"http://a/b.png_60x60.png", "http://a/b.png"},
        {"http://a/b.gif_60x60.gif", "http://a/b.gif"},
        {"http://a/x.png_1.jpg_2.jpg", "http://a/x.png_1.jpg"},  // ".jpg_" is tested first
        {"http://a/b.JPG_400x400.jpg", "http://a/b.JPG_400x400.jpg"},
        {"http://a/b.jpg", "http://a/b.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlainImageUrl(c.input), c.expected) << qPrintable(c.input);
}

TEST(UrlUtils, UrlFileNameTable)
{
    // The rows fit taking the text after the last '/' and then cutting at the first '?', '#' or
    // '&'. That is why "b?x=/c.jpg" yields "c.jpg" and "na&me.jpg" yields "na".
    const Case cases[] = {
        {"http://a/b/c/pic.jpg?x=1&y=2", "pic.jpg"},
        {"http://a/b/na&me.jpg", "na"},
        {"http://a/b/pic.jpg#top", "pic.jpg"},
        {"http://a/b/", ""},
        {" name.jpg ", "name.jpg"},
        {"http://a/b?x=/c.jpg", "c.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlFileName(c.input), c.expected) << qPrintable(c.input);
}
