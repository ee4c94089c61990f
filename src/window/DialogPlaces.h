#pragma once
// Every dialog of the program opens with the size and place the seller left
// it at, kept in qzConfig.ini (section "DialogPlaces", one key per dialog
// name). Installed on the application as an event filter. Left alone: the
// system's boxes (messages, files, input, progress) and dialogs that size
// themselves as they go (the marketplace download dialog grows for its
// browser tab), or that carry the property "ownPlace".
#include <QObject>

class QDialog;

namespace Window {

class DialogPlaces final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogPlaces)

public:
    explicit DialogPlaces(QObject *parent = nullptr) : QObject(parent) {}

    static bool keepsPlace(const QDialog *dialog);
    // The key a dialog's place is kept under: its object name, else its class.
    static QString keyOf(const QDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace Window
