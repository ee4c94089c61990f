#pragma once
// Finding and rewriting the pictures of descriptions: the three forms of the
// (desktop) description — <img ... src=...>, background=..., image:url(...)
// — and the "<img>address</img>" form of the mobile description. Pure text
// functions; the picture moving job decides what to do with each address.
#include <QString>
#include <QStringList>

namespace Pictures {

// The picture addresses of a description, in order of appearance, one entry
// per reference (an address used twice comes twice). Quotes and blanks around
// an address are gone; references without "http" or "FILE:///" and bare
// scheme stubs ("http://", "https://", "FILE:///") are left out.
QStringList descriptionPictures(const QString &description);

// Points every reference of `address` at `newAddress`: where the address is
// followed by a double quote only those occurrences (a longer address that
// merely starts with it stays), else every occurrence; case is ignored.
QString replacePicture(const QString &description, const QString &address, const QString &newAddress);

// The mobile description with every opening picture tag reduced to "<img>",
// and its picture addresses in order (only those holding "http" or a local
// path).
struct MobilePictures {
    QString text;
    QStringList addresses;
};
MobilePictures mobilePictures(const QString &mobileDescription);
// Removes every "<img>address</img>".
QString removeMobilePicture(const QString &mobileDescription, const QString &address);

// A local path as the two descriptions refer to it: "FILE:///" + path for the
// description, the bare path for the mobile description.
QString fileLink(const QString &localPath);
// The local path of a "FILE:///" link (empty when it is not one).
QString localPathOfLink(const QString &link);
// A bare local path in a mobile description (a drive path or an absolute one).
bool isLocalPicturePath(const QString &address);

} // namespace Pictures
