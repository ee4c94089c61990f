#pragma once
// Clean-up of item descriptions copied from a marketplace.
#include <QString>

namespace Web {

// Removes the source shop's recommendation blocks (named-anchor pairs,
// "_start"/"_end" pairs and GROUP@ divs), at most nine of each kind.
QString DelRecommendStr(const QString &description);

// Lets lazily loaded pictures load directly: in every <img> with both src and
// data-ks-lazyload, the src address becomes the lazy address.
QString UpdateImgSrc(const QString &description);

// For pictures that are moved: every <img> with a data-ks-lazyload address
// gets that address as its src (added when missing) and loses the lazy
// attribute, so that the tag names the real picture once, and shows it.
QString ResolveLazyPictures(const QString &description);

// Removes link tags: without delContent every "<a …>" and "</a>"; with it
// every "<a …></a>" span (lazy match up to the first "></a>"). Then removes
// image maps and the pictures that use them. Blank input gives empty.
QString DeleteLinkFromStr(const QString &text, bool delContent);

} // namespace Web
