#pragma once
// The main window's own messages, posted to it by the dialogs it opened.
#include <QEvent>

namespace Window {

// The Taobao property dialog asks for a property dialog: parameter 1 the
// Taobao property dialog, 2 the one with the target-platform choice (its
// "alternative method"). Posted, so the asking dialog is gone first.
class PropertyDialogRequest final : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 507);
    explicit PropertyDialogRequest(int which) : QEvent(kType), m_which(which) {}
    int which() const { return m_which; }

private:
    int m_which;
};

} // namespace Window
