#pragma once
// A JD description's style sheet turned into inline styles, so that the
// description keeps its look where a marketplace drops <style> elements.
// Pure.
#include <QString>

namespace Jd {

struct InlinedStyles {
    QString html;
    bool bounded = false;   // the passes ran out before every class was replaced
};

// Passes at most, one class list each.
inline constexpr int kMaxStylePasses = 1000;
// What the log says when the passes ran out.
QString StylePassesMessage();

// The rules of the first <style> element go into the elements' style
// attributes (up to three class names per element), the sheet's text leaves
// the description, and "image:url(//" gets a scheme.
InlinedStyles InlineStyles(const QString &description);

} // namespace Jd
