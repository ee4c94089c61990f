#pragma once
// What the files of the main window share among themselves; nothing else
// includes this.
#include <QString>

namespace Window {

inline const QString kForm = QStringLiteral("FmMain");
inline constexpr int kTopButtonHeight = 34;
inline constexpr int kStatusPanelWidth = 350;

// A database failure in the seller's words, the engine's text kept for support.
QString databaseErrorText(const QString &error);
// The tool tip of a command that may still be greyed out.
QString comingLater(bool enabled, const QString &whatItDoes);
// A notice as the info panel shows it.
QString shownText(QString text);

} // namespace Window
