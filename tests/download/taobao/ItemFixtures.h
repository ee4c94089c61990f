#pragma once
// Saved item pages and answers under tests/data/taobao/items.
#include <QFile>
#include <QString>
#include <ostream>

inline QString itemFixture(const QString &name)
{
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/taobao/items/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
