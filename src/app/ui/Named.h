#pragma once
// Every control carries its own name (btnDown, mmoLog) as its object name:
// tests, the language file and the accessibility tools find it by that name.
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
