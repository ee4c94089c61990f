#pragma once
// Opens addresses taken from stored rows (`ShopURL`, `ItemURL`) with the
// system's default handler, in the one safe form: an existing local file opens
// its folder; otherwise only http and https addresses are opened; any other
// text does nothing, so a stored address can never start a program.
#include <QString>
#include <QUrl>
#include <functional>

namespace App {

// What `text` (trimmed) would open: the folder of an existing file, an http(s)
// address, or an empty QUrl for nothing.
QUrl safeOpenTarget(const QString &text);

// Opens safeOpenTarget(text) when it is not empty; returns whether it did.
// When the system has no handler for it (no browser, no file manager), a
// message box says so and what to do instead.
bool openStoredAddress(const QString &text);
// The message for a target the system could not open.
QString cannotOpenMessage(const QUrl &target);

// Replaces the system handler (tests record instead of starting a browser);
// an empty function restores QDesktopServices::openUrl.
void setUrlOpener(std::function<void(const QUrl &)> opener);
// The same with the handler's answer: false as when nothing could open it.
void setCheckedUrlOpener(std::function<bool(const QUrl &)> opener);

} // namespace App
