/*
 * Turns HTML into plain text in one left-to-right pass. Renderer::run hands each '<' to tag and
 * each '&' to entity, collapses white space outside pre and copies runs of other characters
 * straight to the output. tag turns block elements into line ends and br into forced breaks, skips
 * the content of hidden elements up to their end tag and drops every other tag, while m_pre and
 * m_atBlockEnd carry state between tags and text. HtmlToText then turns separator characters into
 * line breaks, drops object replacement characters and passes the result through Trim.
 */
#include "HtmlToText.h"

#include "TextUtils.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace Web {

namespace {

// The named entities of HTML 4, sorted by name (case matters: &Eacute; is not
// &eacute;). Any other name stays as written.
QString namedEntity(QStringView name)
{
    struct Entity {
        std::u16string_view name;
        char16_t ch;
    };
    // Must stay sorted by name in UTF-16 code unit order (capitals before small letters), since
    // lower_bound below relies on it; an entry out of order makes some names miss.
    static constexpr Entity entities[] = {
        {u"AElig", 0x00c6}, {u"Aacute", 0x00c1}, {u"Acirc", 0x00c2}, {u"Agrave", 0x00c0}, {u"Alpha", 0x0391},
        {u"Aring", 0x00c5}, {u"Atilde", 0x00c3}, {u"Auml", 0x00c4}, {u"Beta", 0x0392}, {u"Ccedil", 0x00c7},
        {u"Chi", 0x03a7}, {u"Dagger", 0x2021}, {u"Delta", 0x0394}, {u"ETH", 0x00d0}, {u"Eacute", 0x00c9},
        {u"Ecirc", 0x00ca}, {u"Egrave", 0x00c8}, {u"Epsilon", 0x0395}, {u"Eta", 0x0397}, {u"Euml", 0x00cb},
        {u"Gamma", 0x0393}, {u"Iacute", 0x00cd}, {u"Icirc", 0x00ce}, {u"Igrave", 0x00cc}, {u"Iota", 0x0399},
        {u"Iuml", 0x00cf}, {u"Kappa", 0x039a}, {u"Lambda", 0x039b}, {u"Mu", 0x039c}, {u"Ntilde", 0x00d1},
        {u"Nu", 0x039d}, {u"OElig", 0x0152}, {u"Oacute", 0x00d3}, {u"Ocirc", 0x00d4}, {u"Ograve", 0x00d2},
        {u"Omega", 0x03a9}, {u"Omicron", 0x039f}, {u"Oslash", 0x00d8}, {u"Otilde", 0x00d5}, {u"Ouml", 0x00d6},
        {u"Phi", 0x03a6}, {u"Pi", 0x03a0}, {u"Prime", 0x2033}, {u"Psi", 0x03a8}, {u"Rho", 0x03a1},
        {u"Scaron", 0x0160}, {u"Sigma", 0x03a3}, {u"THORN", 0x00de}, {u"Tau", 0x03a4}, {u"Theta", 0x0398},
        {u"Uacute", 0x00da}, {u"Ucirc", 0x00db}, {u"Ugrave", 0x00d9}, {u"Upsilon", 0x03a5}, {u"Uuml", 0x00dc},
        {u"Xi", 0x039e}, {u"Yacute", 0x00dd}, {u"Yuml", 0x0178}, {u"Zeta", 0x0396}, {u"aacute", 0x00e1},
        {u"acirc", 0x00e2}, {u"acute", 0x00b4}, {u"aelig", 0x00e6}, {u"agrave", 0x00e0}, {u"alefsym", 0x2135},
        {u"alpha", 0x03b1}, {u"amp", 0x0026}, {u"and", 0x2227}, {u"ang", 0x2220}, {u"apos", 0x0027},
        {u"aring", 0x00e5}, {u"asymp", 0x2248}, {u"atilde", 0x00e3}, {u"auml", 0x00e4}, {u"bdquo", 0x201e},
        {u"beta", 0x03b2}, {u"brvbar", 0x00a6}, {u"bull", 0x2022}, {u"cap", 0x2229}, {u"ccedil", 0x00e7},
        {u"cedil", 0x00b8}, {u"cent", 0x00a2}, {u"chi", 0x03c7}, {u"circ", 0x02c6}, {u"clubs", 0x2663},
        {u"cong", 0x2245}, {u"copy", 0x00a9}, {u"crarr", 0x21b5}, {u"cup", 0x222a}, {u"curren", 0x00a4},
        {u"dArr", 0x21d3}, {u"dagger", 0x2020}, {u"darr", 0x2193}, {u"deg", 0x00b0}, {u"delta", 0x03b4},
        {u"diams", 0x2666}, {u"divide", 0x00f7}, {u"eacute", 0x00e9}, {u"ecirc", 0x00ea}, {u"egrave", 0x00e8},
        {u"empty", 0x2205}, {u"emsp", 0x2003}, {u"ensp", 0x2002}, {u"epsilon", 0x03b5}, {u"equiv", 0x2261},
        {u"eta", 0x03b7}, {u"eth", 0x00f0}, {u"euml", 0x00eb}, {u"euro", 0x20ac}, {u"exist", 0x2203},
        {u"fnof", 0x0192}, {u"forall", 0x2200}, {u"frac12", 0x00bd}, {u"frac14", 0x00bc}, {u"frac34", 0x00be},
        {u"frasl", 0x2044}, {u"gamma", 0x03b3}, {u"ge", 0x2265}, {u"gt", 0x003e}, {u"hArr", 0x21d4},
        {u"harr", 0x2194}, {u"hearts", 0x2665}, {u"hellip", 0x2026}, {u"iacute", 0x00ed}, {u"icirc", 0x00ee},
        {u"iexcl", 0x00a1}, {u"igrave", 0x00ec}, {u"image", 0x2111}, {u"infin", 0x221e}, {u"int", 0x222b},
        {u"iota", 0x03b9}, {u"iquest", 0x00bf}, {u"isin", 0x2208}, {u"iuml", 0x00ef}, {u"kappa", 0x03ba},
        {u"lArr", 0x21d0}, {u"lambda", 0x03bb}, {u"lang", 0x2329}, {u"laquo", 0x00ab}, {u"larr", 0x2190},
        {u"lceil", 0x2308}, {u"ldquo", 0x201c}, {u"le", 0x2264}, {u"lfloor", 0x230a}, {u"lowast", 0x2217},
        {u"loz", 0x25ca}, {u"lrm", 0x200e}, {u"lsaquo", 0x2039}, {u"lsquo", 0x2018}, {u"lt", 0x003c},
        {u"macr", 0x00af}, {u"mdash", 0x2014}, {u"micro", 0x00b5}, {u"middot", 0x00b7}, {u"minus", 0x2212},
        {u"mu", 0x03bc}, {u"nabla", 0x2207}, {u"nbsp", 0x00a0}, {u"ndash", 0x2013}, {u"ne", 0x2260}, {u"ni", 0x220b},
        {u"not", 0x00ac}, {u"notin", 0x2209}, {u"nsub", 0x2284}, {u"ntilde", 0x00f1}, {u"nu", 0x03bd},
        {u"oacute", 0x00f3}, {u"ocirc", 0x00f4}, {u"oelig", 0x0153}, {u"ograve", 0x00f2}, {u"oline", 0x203e},
        {u"omega", 0x03c9}, {u"omicron", 0x03bf}, {u"oplus", 0x2295}, {u"or", 0x2228}, {u"ordf", 0x00aa},
        {u"ordm", 0x00ba}, {u"oslash", 0x00f8}, {u"otilde", 0x00f5}, {u"otimes", 0x2297}, {u"ouml", 0x00f6},
        {u"para", 0x00b6}, {u"part", 0x2202}, {u"permil", 0x2030}, {u"perp", 0x22a5}, {u"phi", 0x03c6},
        {u"pi", 0x03c0}, {u"piv", 0x03d6}, {u"plusmn", 0x00b1}, {u"pound", 0x00a3}, {u"prime", 0x2032},
        {u"prod", 0x220f}, {u"prop", 0x221d}, {u"psi", 0x03c8}, {u"quot", 0x0022}, {u"rArr", 0x21d2},
        {u"radic", 0x221a}, {u"rang", 0x232a}, {u"raquo", 0x00bb}, {u"rarr", 0x2192}, {u"rceil", 0x2309},
        {u"rdquo", 0x201d}, {u"real", 0x211c}, {u"reg", 0x00ae}, {u"rfloor", 0x230b}, {u"rho", 0x03c1},
        {u"rlm", 0x200f}, {u"rsaquo", 0x203a}, {u"rsquo", 0x2019}, {u"sbquo", 0x201a}, {u"scaron", 0x0161},
        {u"sdot", 0x22c5}, {u"sect", 0x00a7}, {u"shy", 0x00ad}, {u"sigma", 0x03c3}, {u"sigmaf", 0x03c2},
        {u"sim", 0x223c}, {u"spades", 0x2660}, {u"sub", 0x2282}, {u"sube", 0x2286}, {u"sum", 0x2211},
        {u"sup", 0x2283}, {u"sup1", 0x00b9}, {u"sup2", 0x00b2}, {u"sup3", 0x00b3}, {u"supe", 0x2287},
        {u"szlig", 0x00df}, {u"tau", 0x03c4}, {u"there4", 0x2234}, {u"theta", 0x03b8}, {u"thetasym", 0x03d1},
        {u"thinsp", 0x2009}, {u"thorn", 0x00fe}, {u"tilde", 0x02dc}, {u"times", 0x00d7}, {u"trade", 0x2122},
        {u"uArr", 0x21d1}, {u"uacute", 0x00fa}, {u"uarr", 0x2191}, {u"ucirc", 0x00fb}, {u"ugrave", 0x00f9},
        {u"uml", 0x00a8}, {u"upsih", 0x03d2}, {u"upsilon", 0x03c5}, {u"uuml", 0x00fc}, {u"weierp", 0x2118},
        {u"xi", 0x03be}, {u"yacute", 0x00fd}, {u"yen", 0x00a5}, {u"yuml", 0x00ff}, {u"zeta", 0x03b6},
        {u"zwj", 0x200d}, {u"zwnj", 0x200c},
    };
    const std::u16string_view key(name.utf16(), size_t(name.size()));
    const auto it = std::lower_bound(std::begin(entities), std::end(entities), key,
                                     [](const Entity &e, std::u16string_view k) { return e.name < k; });
    if (it != std::end(entities) && it->name == key)
        return QString(QChar(it->ch));
    // An unknown name comes back as written: "&foo;" stays "&foo;".
    return u'&' + name.toString() + u';';
}

QString numericEntity(QStringView digits)
{
    const bool hex = digits.startsWith(u'x') || digits.startsWith(u'X');
    bool ok = false;
    // Empty digits, as in "&#;" or "&#x;", and non-digits fail the parse and give U+FFFD.
    const qulonglong v = (hex ? digits.mid(1) : digits).toULongLong(&ok, hex ? 16 : 10);
    // The value is capped before the cast to char32_t, so a huge number cannot wrap into a valid
    // code point; the cap itself is then rejected as out of range.
    char32_t c = ok ? char32_t(qMin<qulonglong>(v, 0x110000)) : 0xfffd;
    // Zero, values past U+10FFFF and lone surrogates all become U+FFFD.
    if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        c = 0xfffd;
    return QString::fromUcs4(&c, 1);
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u':';
}

enum class Kind { Inline, Hidden, Block, Break, Pre, Head };

// What an element does to the text. `lower` is the name in lower case.
Kind kindOf(std::u16string_view lower)
{
    // Built once on first use; the keys view string literals, which live as long as the program.
    // Any name not listed is Inline.
    static const std::unordered_map<std::u16string_view, Kind> kinds = [] {
        std::unordered_map<std::u16string_view, Kind> m;
        // Content no reader sees.
        for (const char16_t *n : {u"script", u"style", u"title", u"template"})
            m.emplace(n, Kind::Hidden);
        // Lines of their own.
        for (const char16_t *n : {u"p", u"li", u"ul", u"ol", u"dl", u"dt", u"dd", u"tr", u"td", u"th", u"table",
                                  u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"hr", u"center", u"section",
                                  u"article", u"header", u"footer", u"nav", u"aside", u"address", u"form",
                                  u"fieldset", u"blockquote", u"caption", u"thead", u"tbody", u"tfoot",
                                  u"figure", u"figcaption", u"main", u"body", u"html", u"div"})
            m.emplace(n, Kind::Block);
        m.emplace(u"br", Kind::Break);
        m.emplace(u"pre", Kind::Pre);
        m.emplace(u"head", Kind::Head);
        return m;
    }();
    const auto it = kinds.find(lower);
    return it == kinds.end() ? Kind::Inline : it->second;
}

// One pass over the markup, each character looked at a bounded number of
// times: no tree is built, so no nesting of any depth or unclosed tag can make
// it slow (the rich-text importer took minutes on deep unclosed nesting).
class Renderer
{
public:
    // Holds a reference to the markup, so a Renderer must not outlive the string it was given; the
    // reserve is only a capacity hint.
    explicit Renderer(const QString &html) : m_html(html) { m_out.reserve(html.size() / 2); }

    QString run()
    {
        const qsizetype n = m_html.size();
        qsizetype i = 0;
        // Each branch moves i forward by at least one character, so the loop always ends.
        while (i < n) {
            const char16_t c = m_html.at(i).unicode();
            if (c == u'<')
                i = tag(i);
            else if (c == u'&')
                i = entity(i);
            else if (isSpace(c) && m_pre == 0) {
                text(QChar(c));
                ++i;
            } else {
                // A run of plain text at once.
                qsizetype j = i + 1;
                // The run stops before white space so that the next step can collapse it through
                // text.
                while (j < n) {
                    const char16_t d = m_html.at(j).unicode();
                    if (d == u'<' || d == u'&' || isSpace(d))
                        break;
                    ++j;
                }
                m_out.append(QStringView(m_html).mid(i, j - i));
                m_atBlockEnd = false;
                i = j;
            }
        }
        return m_out;
    }

private:
    void text(QChar c)
    {
        // "a  \n b" gives "a b", and a space at the very start or after a newline is dropped.
        // White space returns before clearing m_atBlockEnd, so in "</p> <br>" the br still counts
        // as right after the block.
        if (m_pre == 0 && isSpace(c.unicode())) {
            // Runs of white space are one space, none at the start of a line.
            if (!m_out.isEmpty() && !m_out.endsWith(u' ') && !m_out.endsWith(u'\n'))
                m_out += u' ';
            return;
        }
        m_out += c;
        m_atBlockEnd = false;
    }

    void lineEnd(bool always)
    {
        // The trailing space is dropped first, so no line ends in a space.
        if (m_pre == 0 && m_out.endsWith(u' '))
            m_out.chop(1);
        // always (from br) adds a newline even on an empty line, so two br make a blank line;
        // otherwise a newline is added only when there is text not already at a line start, so
        // nested blocks give one line end.
        if (always || (!m_out.isEmpty() && !m_out.endsWith(u'\n')))
            m_out += u'\n';
    }

    qsizetype entity(qsizetype at)
    {
        const qsizetype n = m_html.size();
        qsizetype end = at + 1;
        // At most 12 characters after '&' are looked at, so a stray '&' costs a bounded
        // look-ahead.
        while (end < n && end - at <= 12 && (isNameChar(m_html.at(end).unicode()) || m_html.at(end) == u'#'))
            ++end;
        // Without a ';' right after the name, or with no name at all, the '&' is kept as text and
        // scanning resumes after it: "AT&T rules" keeps its '&'.
        if (end >= n || m_html.at(end) != u';' || end == at + 1) {
            text(QLatin1Char('&'));
            return at + 1;
        }
        const QStringView name = QStringView(m_html).mid(at + 1, end - at - 1);
        const QString decoded = name.startsWith(u'#') ? numericEntity(name.mid(1)) : namedEntity(name);
        m_out += decoded;   // an entity is never collapsed white space (&nbsp; stays)
        m_atBlockEnd = false;
        return end + 1;
    }

    // Past the first `needle` at or after `from` (ASCII, any case); the end when none.
    qsizetype skipPast(qsizetype from, QStringView needle) const
    {
        const qsizetype at = QStringView(m_html).indexOf(needle, from, Qt::CaseInsensitive);
        return at < 0 ? m_html.size() : at + needle.size();
    }

    qsizetype tag(qsizetype at)
    {
        const qsizetype n = m_html.size();
        const QStringView rest = QStringView(m_html).mid(at);
        // An unclosed comment swallows the rest of the document.
        if (rest.startsWith(u"<!--"))
            return skipPast(at + 4, u"-->");
        // Declarations such as a doctype, and processing instructions, end at the first '>'.
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?"))
            return skipPast(at + 2, u">");
        const bool closing = rest.startsWith(u"</");
        qsizetype nameStart = at + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameChar(m_html.at(nameEnd).unicode()))
            ++nameEnd;
        // With no name character after '<' or '</', the '<' is text and reading resumes at the
        // next character.
        if (nameEnd == nameStart) {
            text(QLatin1Char('<'));   // "a < b" is text
            return at + 1;
        }
        // The end of the tag, quoted attribute values passed over whole.
        qsizetype i = nameEnd;
        char16_t quote = 0;
        for (; i < n; ++i) {
            const char16_t c = m_html.at(i).unicode();
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                // A quote opens only after '=' or white space, so an apostrophe inside an unquoted
                // value, as in title=don't, does not hide the '>' that ends the tag. i-1 is never
                // before the name's end.
                if (m_html.at(i - 1) == u'=' || isSpace(m_html.at(i - 1).unicode()))
                    quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        // A tag with no '>' runs to the end of the document.
        const qsizetype after = i < n ? i + 1 : n;

        char16_t lower[16];
        const qsizetype length = nameEnd - nameStart;
        // A name too long for the buffer is dropped like any unknown tag.
        if (length > qsizetype(std::size(lower)))
            return after;   // no element we know has so long a name
        for (qsizetype k = 0; k < length; ++k) {
            const char16_t ch = m_html.at(nameStart + k).unicode();
            // Only ASCII capitals are lowered, which is enough for the ASCII keys of kindOf.
            lower[k] = (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
        }
        const std::u16string_view name(lower, size_t(length));
        switch (kindOf(name)) {
        case Kind::Hidden:
            // A stray closing tag of a hidden element is simply dropped.
            if (closing)
                return after;
            // Past its end tag (to the end when it has none).
            {
                const QString endTag = QStringLiteral("</") + QString::fromUtf16(name.data(), qsizetype(name.size()));
                // The first matching end tag, in any case, ends the skip; nesting is not counted,
                // and with no end tag everything to the end is dropped.
                const qsizetype close = QStringView(m_html).indexOf(endTag, after, Qt::CaseInsensitive);
                if (close < 0)
                    return n;
                const qsizetype gt = m_html.indexOf(u'>', close);
                return gt < 0 ? n : gt + 1;
            }
        case Kind::Break:
            // A break that directly follows the end of a block ends no further line.
            if (!m_atBlockEnd)
                lineEnd(true);
            m_atBlockEnd = false;
            break;
        case Kind::Pre:
            // A counter, so nested pre stays in force until the outermost one closes; a stray
            // closing tag cannot push it below 0.
            m_pre = closing ? qMax(0, m_pre - 1) : m_pre + 1;
            lineEnd(false);
            m_atBlockEnd = true;
            break;
        case Kind::Block:
            // Opening and closing block tags alike end the current line.
            lineEnd(false);
            m_atBlockEnd = true;
            break;
        case Kind::Head:   // only its hidden children are skipped: a page without </head> still shows
        case Kind::Inline:
            break;
        }
        return after;
    }

    const QString &m_html;
    QString m_out;
    int m_pre = 0;
    bool m_atBlockEnd = false;   // nothing visible since the last block boundary
};

} // namespace

QString HtmlToText(const QString &html)
{
    if (html.isEmpty())
        return {};
    QString text = Renderer(html).run();
    // Paragraph and line separators written as characters become line breaks.
    QChar *c = text.data();
    const QChar *end = c + text.size();
    for (; c != end; ++c) {
        // Done after rendering, so separators written raw or as entities (which entity copies
        // unchanged) both become line breaks.
        if (*c == QChar::ParagraphSeparator || *c == QChar::LineSeparator)
            *c = QLatin1Char('\n');
    }
    // Object replacement characters are removed outright, not turned into spaces.
    text.remove(QChar::ObjectReplacementCharacter);
    return Trim(text);
}

} // namespace Web
