/*
 * Cleans marketplace item descriptions as plain text with string searches and regular expressions;
 * each function copies its input and returns the edited copy. Recommendation blocks are removed
 * kind by kind through removeBlocks, with each kind supplying how to find its opening and closing
 * tags. The picture functions share one lazy <img …> pattern and rewrite matched tags in place.
 * Link removal strips anchors, then image maps together with the pictures that use them.
 */
#include "DescClean.h"

#include "TextUtils.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace Web {

namespace {

// Caps the rounds per kind, so a probe that stays in the text after a removal cannot loop forever.
constexpr int kMaxBlocksPerKind = 9;

struct BlockTags {
    QString start;
    QString end;
};

// Removes up to nine blocks found by `tagsOf`: each round takes the tags
// around the first block, and removes every exact copy of tag + block + tag.
// An empty block (or no tags) ends the kind.
void removeBlocks(QString &text, QStringView probe, const std::function<BlockTags(const QString &)> &tagsOf)
{
    for (int round = 0; round < kMaxBlocksPerKind && ContainsText(text, probe); ++round) {
        const BlockTags tags = tagsOf(text);
        if (tags.start.isEmpty() || tags.end.isEmpty())
            return;
        const QString block = TextBetween(text, tags.start, tags.end);
        if (block.isEmpty())
            return;
        // Replaces every copy at once, so identical blocks later in the text go in the same round.
        text.replace(tags.start + block + tags.end, QString());
    }
}

void removeNamedAnchorBlocks(QString &text, const QString &anchor)
{
    removeBlocks(text, anchor, [&anchor](const QString &t) {
        BlockTags tags;
        tags.start = anchor + TextBetween(t, anchor, u"></a>") + QStringLiteral("></a>");
        // The closing anchor is the opening one with "start" made "end": `<a
        // name="recommend_x_start"></a>` pairs with `<a name="recommend_x_end"></a>`.
        tags.end = QString(tags.start).replace(QStringLiteral("start"), QStringLiteral("end"));
        return tags;
    });
}

const QRegularExpression &imgTagPattern()
{
    // Runs from "<img " to the first '>', across line breaks, in any letter case.
    static const QRegularExpression re(QStringLiteral("\\<img\\ .*?\\>"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

QStringList matchesOf(const QRegularExpression &re, const QString &text)
{
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

// The value of attr="…", else attr='…'.
QString attributeValue(const QString &tag, const QString &attr)
{
    const QString v = TextBetween(tag, QString(attr + QStringLiteral("=\"")), u"\"");
    // An empty double-quoted value also falls back to the single-quoted search.
    return v.isEmpty() ? TextBetween(tag, QString(attr + QStringLiteral("='")), u"'") : v;
}

} // namespace

QString DelRecommendStr(const QString &description)
{
    QString text = description;
    removeNamedAnchorBlocks(text, QStringLiteral("<a name=\"recommend_"));
    removeNamedAnchorBlocks(text, QStringLiteral("<a name=\"cmtRecommen"));

    removeBlocks(text, u"_start", [](const QString &t) {
        BlockTags tags;
        const qsizetype p = IndexOfText(t, u"_start");
        const qsizetype lt = t.lastIndexOf(QLatin1Char('<'), p);
        const qsizetype e = IndexOfText(t, u"_end");
        // Without an "_end" the block would run to the end of the text and
        // take the rest of the description with it; leave it alone.
        if (lt < 0 || e < 0)
            return tags;
        // The start tag runs from the '<' before "_start" through "_start"; the end tag runs from
        // "_end" through the next '>'. So in `<div class="a_start">X<div class="a_end">` the whole
        // text is removed, whatever lies between.
        tags.start = t.sliced(lt, p + 6 - lt);
        const qsizetype gt = t.indexOf(QLatin1Char('>'), e);
        tags.end = gt < 0 ? t.sliced(e) : t.sliced(e, gt - e + 1);
        return tags;
    });

    const QString group = QStringLiteral("<div title=\"GROUP@");
    removeBlocks(text, group, [&group](const QString &t) {
        const QString name = TextBetween(t, group, u"\">");
        // For `<div title="GROUP@7">` the block ends at `<a name="GROUP#7"></a></div>`.
        return BlockTags{group + name + QStringLiteral("\">"),
                         QStringLiteral("<a name=\"GROUP#") + name + QStringLiteral("\"></a></div>")};
    });
    return text;
}

QString UpdateImgSrc(const QString &description)
{
    QString text = description;
    for (const QString &tag : matchesOf(imgTagPattern(), description)) {
        const QString src = attributeValue(tag, QStringLiteral("src"));
        const QString lazy = attributeValue(tag, QStringLiteral("data-ks-lazyload"));
        if (src.isEmpty() || lazy.isEmpty())
            continue;
        // Swaps every occurrence of the src text inside the tag: `<img src="a.gif"
        // data-ks-lazyload="b.jpg">` becomes `<img src="b.jpg" data-ks-lazyload="b.jpg">`.
        const QString newTag = QString(tag).replace(src, lazy);
        text.replace(tag, newTag);
    }
    return text;
}

QString ResolveLazyPictures(const QString &description)
{
    // An attribute with its value in double, single or no quotes.
    static const QRegularExpression lazyAttr(
        QStringLiteral("\\s+data-ks-lazyload\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression srcAttr(QStringLiteral("(\\s)src\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Output is built from slices: a skipped tag is not copied here but comes along with the next
    // slice, because done stays where it was.
    QString text;
    qsizetype done = 0;
    for (auto it = imgTagPattern().globalMatch(description); it.hasNext();) {
        const QRegularExpressionMatch tagMatch = it.next();
        QString tag = tagMatch.captured();
        const QRegularExpressionMatch lazy = lazyAttr.match(tag);
        if (!lazy.hasMatch())
            continue;
        // Only the alternative that matched captures anything, so joining the three captures
        // yields the one value.
        const QString address = (lazy.captured(2) + lazy.captured(3) + lazy.captured(4)).trimmed();
        if (address.isEmpty())
            continue;
        tag.remove(lazy.capturedStart(), lazy.capturedLength());
        // Drops inner double quotes so the rewritten value cannot close its own quotes.
        const QString quoted = u'"' + QString(address).remove(u'"') + u'"';
        // The pattern needs whitespace before "src", so an attribute such as data-src is not taken
        // for src.
        const QRegularExpressionMatch src = srcAttr.match(tag);
        if (src.hasMatch())
            tag.replace(src.capturedStart(), src.capturedLength(), src.captured(1) + QStringLiteral("src=") + quoted);
        else
            tag.insert(4, QStringLiteral(" src=") + quoted);
        text += QStringView(description).sliced(done, tagMatch.capturedStart() - done);
        text += tag;
        done = tagMatch.capturedEnd();
    }
    // Zero only when no tag was rewritten; the input is then returned as it is.
    if (done == 0)
        return description;
    text += QStringView(description).sliced(done);
    return text;
}

QString DeleteLinkFromStr(const QString &text, bool delContent)
{
    if (IsBlank(text))
        return {};
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    QString out = text;
    if (delContent) {
        static const QRegularExpression linkWithContent(QStringLiteral("<a\\ .*?><\\/a>"), options);
        out.remove(linkWithContent);
    } else {
        static const QRegularExpression linkStart(QStringLiteral("<a\\ .*?>"), options);
        out.remove(linkStart);
        out.remove(QStringLiteral("</a>")); // lower case only, as the pages write it
    }

    while (ContainsText(out, u"<map ")) {
        for (const QString &tag : matchesOf(imgTagPattern(), out)) {
            if (ContainsText(tag, u" usemap"))
                out.replace(tag, QString());
        }
        // Takes the first map, from "<map " to the first "</map>".
        const QString map = QStringLiteral("<map ") + TextBetween(out, u"<map ", u"</map>") + QStringLiteral("</map>");
        const qsizetype before = out.size();
        out.replace(map, QString());
        // Stops when no map could be removed, which also keeps the loop from repeating forever.
        if (out.size() == before)
            break; // unterminated or differently written: keep the rest
    }
    return out;
}

} // namespace Web
