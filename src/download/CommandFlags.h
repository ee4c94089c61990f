#pragma once
// Command-line flags of a download run, each written once: its name, its help
// line and what it does to the options. `karvelo-cli download` declares the
// shared ones and every marketplace its own.
#include <QCommandLineParser>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace Download {

template <class Options>
struct CommandFlag {
    QString name;        // without the dashes
    QString valueName;   // empty: a switch
    QString help;
    // Returns a usage problem, or empty.
    std::function<QString(Options &, const QString &value)> apply;
};

template <class Options>
void declareFlags(QCommandLineParser &p, const QList<CommandFlag<Options>> &flags)
{
    for (const CommandFlag<Options> &f : flags)
        p.addOption(f.valueName.isEmpty() ? QCommandLineOption(f.name, f.help)
                                          : QCommandLineOption(f.name, f.help, f.valueName));
}

// Applies the flags in the order they were given; the first problem ends it.
template <class Options>
QString applyFlags(const QCommandLineParser &p, const QList<CommandFlag<Options>> &flags, Options &o)
{
    QHash<QString, int> seen;
    for (const QString &name : p.optionNames()) {
        for (const CommandFlag<Options> &f : flags) {
            if (f.name != name)
                continue;
            const int nth = seen[name]++;
            const QString value = f.valueName.isEmpty() ? QString() : p.values(name).value(nth);
            if (QString problem = f.apply(o, value); !problem.isEmpty())
                return problem;
        }
    }
    return {};
}

// A number value, or the usage problem saying so.
inline QString toNumber(const QString &flag, const QString &value, int *n)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    // Counts, pauses and widths: a negative one is a typing error.
    if (!ok || v < 0)
        return QStringLiteral("--") + flag + QStringLiteral(" needs a number of 0 or more");
    *n = v;
    return {};
}

} // namespace Download
