/*
 * Rewrites item description HTML for the batch description dialog; each operation maps the old
 * text to a new one. Picture tags are found with one shared regex that ignores case and spans line
 * breaks, and map blocks are cut by removeMaps. The second half repeats replaceCode and insertCode
 * on the stored UTF-8 bytes. Utf8Replace builds one Pattern per search text; for each code point
 * the Pattern lists every encoding a case-insensitive QString search would accept. apply chains
 * the replacements in order and answers Unknown wherever the byte route cannot promise the QString
 * result.
 */
#include "edit/DescEdit.h"

#include "web/TextUtils.h"

#include <QHash>
#include <QRegularExpression>
#include <cstring>

namespace Edit {

namespace {

// Ignoring case lets "<IMG" match, and '.' spanning line breaks keeps a tag that is split over
// lines as one match.
constexpr auto kOptions = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression &pictureTag()
{
    // The lazy ".*?" stops at the first '>' after "<img", so each match is a single tag.
    static const QRegularExpression re(QStringLiteral("<img\\s.*?>"), kOptions);
    return re;
}

// Removes "<map …</map>" blocks; one without its end stays, with the rest.
void removeMaps(QString &text, bool withPictures)
{
    // Each pass removes the first map block. The loop ends when no "<map " is left, or when the
    // first one has no "</map>" after it.
    while (text.contains(QStringLiteral("<map "), Qt::CaseInsensitive)) {
        // In this mode every picture tag that carries " usemap" is cut out on each pass; the text
        // is rebuilt from the spans between those tags.
        if (withPictures) {
            QString kept;
            qsizetype last = 0;
            for (auto it = pictureTag().globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                if (!m.captured().contains(QStringLiteral(" usemap"), Qt::CaseInsensitive))
                    continue;
                kept += QStringView(text).sliced(last, m.capturedStart() - last);
                last = m.capturedEnd();
            }
            text = kept + text.mid(last);
        }
        const qsizetype start = text.indexOf(QStringLiteral("<map "), 0, Qt::CaseInsensitive);
        const qsizetype end = text.indexOf(QStringLiteral("</map>"), start, Qt::CaseInsensitive);
        if (start < 0 || end < 0)
            return;
        // 6 is the length of "</map>", so the closing tag goes with the block.
        text.remove(start, end + 6 - start);
    }
}

struct Tag {
    qsizetype start, end;
};

// Start and end offsets of every picture tag, in document order, so callers can splice them out by
// index.
QList<Tag> pictureTags(const QString &text)
{
    QList<Tag> tags;
    for (auto it = pictureTag().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        tags.append({m.capturedStart(), m.capturedEnd()});
    }
    return tags;
}

} // namespace

bool hasLinks(const QString &d)
{
    // A quick, case-sensitive test for "</a>", "</A>", "<map" or "href", which tells whether the
    // link operations need to run at all.
    return d.contains(QStringLiteral("</a>")) || d.contains(QStringLiteral("</A>")) || d.contains(QStringLiteral("<map"))
           || d.contains(QStringLiteral("href"));
}

QString removeLinks(const QString &description)
{
    static const QRegularExpression linkStart(QStringLiteral("<a\\s.*?>"), kOptions);
    QString out = description;
    // Opening tags are matched by regex; closing tags only as "</a>" or "</A>". Map blocks are
    // then cut, but their pictures are left in place.
    out.remove(linkStart);
    out.remove(QStringLiteral("</a>"));
    out.remove(QStringLiteral("</A>"));
    removeMaps(out, false);
    return out;
}

QString removeLinksWithContent(const QString &description)
{
    // Each element alone: "<a …>" up to its own "</a>", never across the next link.
    static const QRegularExpression link(QStringLiteral("<a\\s[^>]*>.*?</a\\s*>"), kOptions);
    QString out = description;
    out.remove(link);
    removeMaps(out, true);
    return out;
}

QString propertyBlock(const QString &propertiesStr)
{
    // Entries end at ";" and at blanks; a double-quoted part stays whole.
    QStringList entries;
    QString cur;
    bool quoted = false;
    // A '"' toggles quoting and is itself dropped. Outside quotes, ';' and blanks end an entry:
    // `a="x y";b=2 c=3` gives "a=x y", "b=2" and "c=3".
    for (QChar c : propertiesStr) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u';' || c == u' ')) {
            entries << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last entry has no separator after it, so it is added here. Empty entries fall out at the
    // '=' test below.
    entries << cur;

    QStringList names;
    QHash<QString, QString> values;
    for (const QString &e : entries) {
        // Only the first '=' splits, so a value may itself hold '='. An entry with an empty name
        // or value is skipped.
        const qsizetype eq = e.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = Web::Trim(e.left(eq));
        const QString value = Web::Trim(e.mid(eq + 1));
        if (name.isEmpty() || value.isEmpty())
            continue;
        // Names keep the order in which they first appear, and repeats join their values with a
        // blank: "色=红;色=蓝" gives one cell, 色：红 蓝.
        if (values.contains(name)) {
            values[name] += u' ' + value;
        } else {
            names << name;
            values.insert(name, value);
        }
    }
    if (names.isEmpty())
        return {};

    QString block = QString::fromUtf16(kPropertyStart)
                    + QStringLiteral("<DIV style=\"WIDTH: 100%; TEXT-ALIGN: center; PADDING-TOP: 5px; PADDING-RIGHT: 0px; "
                                     "PADDING-BOTTOM: 5px; PADDING-LEFT: 10px\">");
    for (qsizetype i = 0; i < names.size(); ++i) {
        block += QStringLiteral("<DIV style=\"FONT-SIZE: 14px; HEIGHT:25px; WIDTH: 30%; FLOAT: left; "
                                "PADDING-BOTTOM: 5px; TEXT-ALIGN: left; PADDING-TOP: 5px; PADDING-LEFT: 5px; "
                                "PADDING-RIGHT: 5px; OVERFLOW-X: hidden; OVERFLOW-Y: hidden;\">")
                 + names[i] + u'：' + values.value(names[i]) + QStringLiteral("</DIV>");
        // A <BR> after every third cell ends each row of three 30%-wide floated cells.
        if ((i + 1) % 3 == 0)
            block += QStringLiteral("<BR>");
    }
    // The start and end markers around the block are what hasPropertyBlock looks for later.
    return block + QStringLiteral("</DIV><BR>") + QString::fromUtf16(kPropertyEnd);
}

bool hasPropertyBlock(const QString &description)
{
    return description.contains(QString::fromUtf16(kPropertyStart));
}

QString hiddenTitle(const QString &title)
{
    // The title is put in white font colour inside a span, followed by a line break.
    return QStringLiteral("<SPAN><FONT color=#ffffff>") + title + QStringLiteral("</FONT></SPAN><BR>");
}

QString fillCode(const QString &code, const InsertFields &f)
{
    QString out = code;
    out.replace(QStringLiteral("{链接}"), f.itemUrl);
    out.replace(QStringLiteral("{编号}"), f.itemId);
    out.replace(QStringLiteral("{标题}"), f.title);
    out.replace(QStringLiteral("{旺旺}"), f.seller);
    return out;
}

QString insertCode(const QString &description, const QString &code, InsertAt at, int picture)
{
    if (at == InsertAt::Top)
        return code + description;
    if (at == InsertAt::Bottom)
        return description + code;
    // Picture numbers start at 1; with a number below 1 there is no position, and the text is
    // returned as it is.
    if (picture < 1)
        return description;
    qsizetype pos = -1;
    // Each search starts one character past the previous hit, so the loop lands on the picture-th
    // "<img ". For picture = 2 in "<img a><img b>", pos ends at 7.
    for (int i = 0; i < picture; ++i) {
        pos = description.indexOf(QStringLiteral("<img "), pos + 1, Qt::CaseInsensitive);
        if (pos < 0)
            return description;
    }
    // AfterPicture moves past the first '>' that follows the tag's start; BeforePicture leaves pos
    // on the '<'.
    if (at == InsertAt::AfterPicture) {
        const qsizetype gt = description.indexOf(u'>', pos);
        if (gt < 0)
            return description;
        pos = gt + 1;
    }
    return QString(description).insert(pos, code);
}

QString editPictures(const QString &description, PictureAction action, PictureEnd end, int count)
{
    const QList<Tag> tags = pictureTags(description);
    const qsizetype k = tags.size();
    const qsizetype c = qMax(count, 0);
    qsizetype from = 0, to = 0;   // the tags [from, to) are removed
    // This picks the range of tags to delete. With k = 5 and count = 2: delete front removes 0–1,
    // delete back removes 3–4, keep front removes 2–4, keep back removes 0–2. A negative count
    // acts as 0.
    if (action == PictureAction::Delete && end == PictureEnd::Front) {
        to = qMin(c, k);
    } else if (action == PictureAction::Delete) {
        from = qMax<qsizetype>(k - c, 0);
        to = k;
    } else if (end == PictureEnd::Front) {
        from = qMin(c, k);
        to = k;
    } else if (k > c) {
        to = k - c;
    }
    // An empty range returns the input itself, for example when keeping at least as many pictures
    // as there are.
    if (from >= to)
        return description;
    QString out;
    qsizetype last = 0;
    // The text between removed tags is copied and each removed tag's span is skipped. Tags outside
    // the range are copied as part of that text.
    for (qsizetype i = from; i < to; ++i) {
        out += QStringView(description).sliced(last, tags[i].start - last);
        last = tags[i].end;
    }
    return out + description.mid(last);
}

QString keepOnlyPictures(const QString &description)
{
    // Tags closed with "/>" only, each taken alone (never across other tags).
    static const QRegularExpression closed(QStringLiteral("<img\\s[^>]*/\\s?>"), kOptions);
    QString out;
    for (auto it = closed.globalMatch(description); it.hasNext();)
        out += it.next().captured() + QStringLiteral("<br>\r\n");
    // When there is no self-closed tag, the description is returned as it is instead of emptied.
    return out.isEmpty() ? description : out;
}

QString removeTables(const QString &description)
{
    static const QRegularExpression table(QStringLiteral("<table\\s.*?</table>"), kOptions);
    QString out = description;
    // Whole tables go first. Any "</table>" still left, with no opening before it, drops
    // everything from the start through it; 8 is the length of "</table>".
    out.remove(table);
    for (qsizetype p; (p = out.indexOf(QStringLiteral("</table>"), 0, Qt::CaseInsensitive)) >= 0;)
        out.remove(0, p + 8);
    return out;
}

QString cutAtCode(const QString &description, const QString &code, CutAt at, bool includeCode)
{
    // An empty code would be found at 0, so it is treated as not found.
    if (code.isEmpty())
        return description;
    const qsizetype p = description.indexOf(code);
    if (p < 0)
        return description;
    // Before keeps the part from the code on, and After keeps the part up to the code. With
    // includeCode true the code itself is cut away too; with false it stays.
    if (at == CutAt::Before)
        return includeCode ? description.mid(p + code.size()) : description.mid(p);
    return includeCode ? description.left(p) : description.left(p + code.size());
}

QStringList boxLines(const QString &box)
{
    QString text = box;
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    // "a\r\nb\r\n" gives "a" and "b" with no third, empty line; an empty box gives no lines at
    // all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString replaceCode(const QString &text, const QString &left, const QString &right, bool lineMode)
{
    QString out = text;
    if (!lineMode) {
        // Without line mode the whole left text is one search. An empty one is skipped, since it
        // would match everywhere.
        if (!left.isEmpty())
            out.replace(left, right, Qt::CaseInsensitive);
        return out;
    }
    const QStringList from = boxLines(left);
    const QStringList to = boxLines(right);
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (from[i].isEmpty())
            continue;
        // Left line i uses right line i, or the last right line when there are fewer. With no
        // right line at all, the match is deleted.
        const QString with = to.isEmpty() ? QString() : to.value(i, to.last());
        out.replace(from[i], with, Qt::CaseInsensitive);
    }
    return out;
}

} // namespace Edit

// ------------------------------------------------------ on the stored bytes

namespace Edit {

namespace {

// fold -> every code point with that fold, where there is more than one.
const QHash<char32_t, QList<char32_t>> &foldClasses()
{
    // Built once by walking every code point. Each one whose case fold differs from itself joins
    // the class of its fold, and the fold is put in first when it folds to itself. Code points
    // that nothing folds to get no entry.
    static const QHash<char32_t, QList<char32_t>> classes = [] {
        QHash<char32_t, QList<char32_t>> all;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char32_t f = QChar::toCaseFolded(c);
            if (f == c)
                continue;
            QList<char32_t> &members = all[f];
            if (members.isEmpty() && QChar::toCaseFolded(f) == f)
                members << f;
            members << c;
        }
        return all;
    }();
    return classes;
}

QByteArray utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toUtf8();
}

} // namespace

// A search text as UTF-8: per code point, every encoding that QString's
// case-insensitive search takes for it. That search folds unit by unit: a
// BMP character matches the BMP characters of its fold, a surrogate pair the
// pairs with the same high half and the same fold.
struct Utf8Replace::Pattern {
    // forms[i] holds the accepted UTF-8 encodings of the needle's i-th code point.
    QList<QList<QByteArray>> forms;
    bool firstByte[256] = {};
    char onlyFirst = 0;   // the one possible first byte, when there is one
    bool usable = true;

    explicit Pattern(const QString &needle)
    {
        if (!needle.isValidUtf16()) {
            usable = false;
            return;
        }
        const QList<uint> points = needle.toUcs4();
        for (uint p : points) {
            const char32_t c = p;
            if (QChar::isSurrogate(c)) {   // a lone half
                usable = false;
                return;
            }
            const char32_t f = QChar::toCaseFolded(c);
            // A code point with no class has only itself as a form.
            QList<char32_t> members = foldClasses().value(f);
            if (members.isEmpty())
                members << c;
            QList<QByteArray> alts;
            for (char32_t d : members) {
                if (QChar::requiresSurrogates(d) != QChar::requiresSurrogates(c)) {
                    usable = false;   // a fold across planes: leave it to QString
                    return;
                }
                // For a supplementary character only the members that share its high surrogate are
                // kept, just as the unit-by-unit QString search compares pairs.
                if (QChar::requiresSurrogates(c) && QChar::highSurrogate(d) != QChar::highSurrogate(c))
                    continue;
                alts << utf8Of(d);
            }
            forms << alts;
        }
        // An empty needle gives nothing to search for, so the pattern is marked unusable.
        if (forms.isEmpty()) {
            usable = false;
            return;
        }
        for (const QByteArray &a : std::as_const(forms.first()))
            firstByte[uchar(a.front())] = true;
        // When the first code point has a single form, its first byte lets find jump with memchr.
        if (forms.first().size() == 1)
            onlyFirst = forms.first().front().front();
    }

    // The end of a match starting at `at`, or -1.
    qsizetype matchAt(QByteArrayView text, qsizetype at) const
    {
        // UTF-8 encodings are prefix-free, so at most one alternative can fit at a given position;
        // taking the first fit is enough.
        for (const QList<QByteArray> &alts : forms) {
            bool found = false;
            for (const QByteArray &a : alts) {
                if (text.size() - at >= a.size() && std::memcmp(text.data() + at, a.constData(), size_t(a.size())) == 0) {
                    at += a.size();
                    found = true;
                    break;
                }
            }
            if (!found)
                return -1;
        }
        return at;
    }

    // The first match at or after `from` (on valid UTF-8 every form starts
    // on a character boundary); -1 when none.
    qsizetype find(QByteArrayView text, qsizetype from, qsizetype *end) const
    {
        const char *data = text.data();
        const qsizetype n = text.size();
        // With onlyFirst, memchr jumps to the next candidate byte; otherwise each byte is checked
        // against firstByte. A failed match moves on by one byte.
        for (qsizetype at = from; at < n; ++at) {
            if (onlyFirst) {
                const void *hit = std::memchr(data + at, onlyFirst, size_t(n - at));
                if (!hit)
                    return -1;
                at = static_cast<const char *>(hit) - data;
            } else if (!firstByte[uchar(data[at])]) {
                continue;
            }
            const qsizetype e = matchAt(text, at);
            if (e >= 0) {
                *end = e;
                return at;
            }
        }
        return -1;
    }
};

Utf8Replace::Utf8Replace(const QString &left, const QString &right, bool lineMode)
{
    // Each search text becomes a shared Pattern, with its replacement stored as UTF-8. One
    // unusable pattern or invalid replacement marks the whole object unusable, and apply then
    // answers Unknown.
    const auto add = [this](const QString &from, const QString &to) {
        auto p = std::make_shared<const Pattern>(from);
        if (!p->usable || !to.isValidUtf16())
            m_usable = false;
        m_from << p;
        m_to << to.toUtf8();
    };
    if (!lineMode) {
        if (!left.isEmpty())
            add(left, right);
        return;
    }
    const QStringList from = boxLines(left);
    const QStringList to = boxLines(right);
    // Lines are paired exactly as in replaceCode's line mode, with empty left lines skipped.
    for (qsizetype i = 0; i < from.size(); ++i)
        if (!from[i].isEmpty())
            add(from[i], to.isEmpty() ? QString() : to.value(i, to.last()));
}

Utf8Replace::~Utf8Replace() = default;

Utf8Edit Utf8Replace::apply(QByteArrayView text, QByteArray *out) const
{
    if (!m_usable || !text.isValidUtf8())
        return Utf8Edit::Unknown;
    bool changed = false, differs = false;
    QByteArray current;   // the text after the replaces so far, once one matched
    for (qsizetype k = 0; k < m_from.size(); ++k) {
        // Each replacement reads the result of those before it, as replaceCode's successive
        // QString::replace calls do. Until one matches, the input bytes are read in place without
        // a copy.
        const QByteArrayView in = changed ? QByteArrayView(current) : text;
        const Pattern &p = *m_from[k];
        qsizetype end = 0;
        qsizetype at = p.find(in, 0, &end);
        if (at < 0)
            continue;
        QByteArray next;
        next.reserve(in.size() + m_to[k].size());
        qsizetype last = 0;
        while (at >= 0) {
            // A match whose bytes already equal the replacement changes nothing. differs records
            // whether any match really changed.
            if (in.sliced(at, end - at) != QByteArrayView(m_to[k]))
                differs = true;
            next.append(in.sliced(last, at - last)).append(m_to[k]);
            last = end;
            // The search resumes at the end of the match, so matches never overlap and inserted
            // text is not searched again by the same pattern.
            at = p.find(in, end, &end);
        }
        next.append(in.sliced(last));
        current = std::move(next);
        changed = true;
    }
    // One replace changed the text when one of its matches changed; after
    // several, a later one may have put back what an earlier one took.
    if (!changed || !differs || (m_from.size() > 1 && current == text))
        return Utf8Edit::Unchanged;
    *out = std::move(current);
    return Utf8Edit::Changed;
}

Utf8Edit insertCodeUtf8(QByteArrayView description, const QString &code, InsertAt at, int picture, QByteArray *out)
{
    // The result is Unknown when the inputs cannot be carried over to bytes exactly.
    if (!code.isValidUtf16() || !description.isValidUtf8())
        return Utf8Edit::Unknown;
    if (code.isEmpty())
        return Utf8Edit::Unchanged;
    qsizetype pos = 0;
    if (at == InsertAt::Bottom) {
        pos = description.size();
    } else if (at != InsertAt::Top) {
        if (picture < 1)
            return Utf8Edit::Unchanged;
        // The ASCII "<img " pattern is built once. Each search starts one byte past the last hit,
        // which finds the picture-th tag just as insertCode does.
        static const Utf8Replace::Pattern img(QStringLiteral("<img "));
        qsizetype end = 0;
        pos = -1;
        for (int i = 0; i < picture; ++i) {
            pos = img.find(description, pos + 1, &end);
            if (pos < 0)
                return Utf8Edit::Unchanged;
        }
        if (at == InsertAt::AfterPicture) {
            // '>' is ASCII, so the byte after it is a character boundary and inserting there keeps
            // the UTF-8 valid.
            const qsizetype gt = description.indexOf('>', pos);
            if (gt < 0)
                return Utf8Edit::Unchanged;
            pos = gt + 1;
        }
    }
    const QByteArray bytes = code.toUtf8();
    // out is cleared first so nothing it held before remains in front of the new text.
    out->clear();
    out->reserve(description.size() + bytes.size());
    out->append(description.first(pos)).append(bytes).append(description.sliced(pos));
    return Utf8Edit::Changed;
}

} // namespace Edit
