#pragma once
// A control takes the name its dialog's description gives it as its object
// name: tests and the stored layouts find it by that name.
#include <QObject>
#include <QString>

namespace App {

template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace App
