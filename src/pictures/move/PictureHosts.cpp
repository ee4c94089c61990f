/*
 * Maps old picture-CDN addresses onto the current domain and tests whether an address is on either
 * CDN domain.
 */
#include "pictures/move/PictureHosts.h"

namespace Pictures::Hosts {

QString rewriteToCurrentCdn(QString a)
{
    // This runs before the plain domain swap below, because that swap would change the domain
    // first and this longer match would then never fire.
    a.replace(kOldPictureCdn + QStringLiteral("/bao/uploaded/"), kPictureCdn + QStringLiteral("/imgextra/"),
              Qt::CaseInsensitive);
    a.replace(kOldPictureCdn, kPictureCdn, Qt::CaseInsensitive);
    a.replace(QStringLiteral("//img01."), QStringLiteral("//img."), Qt::CaseInsensitive);
    a.replace(QStringLiteral("//gd1."), QStringLiteral("//img."), Qt::CaseInsensitive);
    return a;
}

bool onPictureCdn(const QString &address)
{
    return address.contains(kPictureCdn, Qt::CaseInsensitive) || address.contains(kOldPictureCdn, Qt::CaseInsensitive);
}

} // namespace Pictures::Hosts
