#pragma once
// Several markers looked for in one pass over a page. Each marker is anchored
// on its least common character; the pass tests every character of the page
// against a bit set of the anchors and compares a marker only where its anchor
// stands. A page is read once however many markers there are: searching it
// once per marker made the restriction test most of a page fetch's time.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace Web {

class MarkerSearch
{
public:
    // `ignoreAsciiCase`: a-z and A-Z are the same letter; everything else exact.
    MarkerSearch(const QStringList &markers, bool ignoreAsciiCase);

    qsizetype size() const { return qsizetype(m_markers.size()); }

    // Sets found[i] for each marker i the text holds (found is resized to
    // size()). Stops at the first marker found whose index is below
    // `decisive` and returns true then; false when the whole text was read.
    bool scan(QStringView text, std::vector<char> &found, qsizetype decisive = 0) const;

private:
    struct Marker {
        std::u16string text;    // folded when the case is ignored
        qsizetype anchor = 0;   // offset of its least common character
    };

    // Compares the markers anchored on text[i]; true: a decisive one stands.
    bool hitAt(const char16_t *text, qsizetype size, qsizetype i, std::vector<char> &found, qsizetype decisive) const;
    bool holdsAt(const Marker &m, const char16_t *text, qsizetype size, qsizetype at) const;

    bool m_ignoreCase = false;
    std::vector<Marker> m_markers;
    std::vector<qsizetype> m_empty;              // markers every text holds
    std::vector<quint64> m_anchorBits;           // one bit a UTF-16 unit
    quint8 m_asciiLow[16] = {};                  // the ASCII anchors by low and high half
    // The markers anchored on a unit: (unit, marker) pairs sorted by unit.
    std::vector<std::pair<char16_t, qsizetype>> m_byAnchor;
};

} // namespace Web
