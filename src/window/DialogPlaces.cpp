/*
 * Saves each eligible dialog's geometry to the config when it hides and restores it the first time
 * it shows, through one application-wide event filter. keepsPlace decides which dialogs take part,
 * and keyOf names the config key. eventFilter returns false in every path, so it never consumes an
 * event.
 */
#include "window/DialogPlaces.h"

#include "app/Config.h"

#include <QColorDialog>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>

namespace Window {

namespace {

const QString kSection = QStringLiteral("DialogPlaces");
const char kRestored[] = "placeRestored";

} // namespace

bool DialogPlaces::keepsPlace(const QDialog *dialog)
{
    // A null dialog, one that is not a window, or one whose ownPlace property is true is excluded.
    if (!dialog || !dialog->isWindow() || dialog->property("ownPlace").toBool())
        return false;
    if (qobject_cast<const QMessageBox *>(dialog) || qobject_cast<const QFileDialog *>(dialog)
        || qobject_cast<const QInputDialog *>(dialog) || qobject_cast<const QProgressDialog *>(dialog)
        || qobject_cast<const QColorDialog *>(dialog) || qobject_cast<const QFontDialog *>(dialog)
        || qobject_cast<const QErrorMessage *>(dialog))
        return false;
    // Sized by its own tabs (the browser tab takes the whole screen).
    return qstrcmp(dialog->metaObject()->className(), "Download::TFmDownItem") != 0;
}

QString DialogPlaces::keyOf(const QDialog *dialog)
{
    const QString name = dialog->objectName();
    // Without an object name, the class name is the key with "::" turned into ".", so "Foo::Bar"
    // becomes "Foo.Bar".
    return name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()).replace(QLatin1String("::"), QLatin1String("."))
                          : name;
}

bool DialogPlaces::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !keepsPlace(dialog))
        return false;
    if (type == QEvent::Show) {
        // Once per dialog: a dialog hidden and shown again stays where it is.
        if (dialog->property(kRestored).toBool())
            return false;
        // The mark is set before the config is read, so a dialog with no saved place is not
        // retried later, and its first hide still saves.
        dialog->setProperty(kRestored, true);
        const QByteArray saved =
            QByteArray::fromBase64(App::Config().text(kSection, keyOf(dialog)).toLatin1());
        if (saved.isEmpty())
            return false;
        const QRect before = dialog->geometry();
        // A place no screen shows any more (a screen unplugged) is not kept.
        if (dialog->restoreGeometry(saved)) {
            bool seen = false;
            for (const QScreen *s : QGuiApplication::screens())
                seen = seen || s->availableGeometry().intersects(dialog->frameGeometry());
            if (!seen)
                dialog->setGeometry(before);
        }
        return false;
    }
    // Only a dialog that passed through a Show here is saved, and a minimized one is skipped.
    if (dialog->property(kRestored).toBool() && !dialog->isMinimized()) {
        App::Config config;
        config.setText(kSection, keyOf(dialog), QString::fromLatin1(dialog->saveGeometry().toBase64()));
        config.save();
    }
    return false;
}

} // namespace Window
