#pragma once
// The shared part of `karvelo-cli edit ...`: the flags every edit command
// takes, reading them, and the one run of an edit plan (target, database,
// Ctrl-C, progress). Each edit command reads its own flags into a plan
// (CmdEditText.cpp, CmdEditNumbers.cpp, CmdEditBatch.cpp); CmdEdit.cpp lists them.
#include "Cli.h"
#include "edit/EditCommand.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <utility>

namespace CliEdit {

using Edit::EditPlan;

QCommandLineOption opt(const QString &name, const QString &help, const QString &value = {});
// --shop and --ids.
void declareTarget(QCommandLineParser &p);

// A choice among fixed words; false (with a line on `err`) for another word.
template <typename T>
bool choice(const QCommandLineParser &p, const QString &name, const QList<std::pair<QString, T>> &words, T *value,
            QTextStream &err)
{
    if (!p.isSet(name))
        return true;
    const QString v = p.value(name).trimmed();
    QStringList known;
    for (const auto &[word, t] : words) {
        if (v.compare(word, Qt::CaseInsensitive) == 0) {
            *value = t;
            return true;
        }
        known << word;
    }
    err << "--" << name << ": unknown value " << v << " (" << known.join(u'|') << ")\n";
    return false;
}

bool number(const QCommandLineParser &p, const QString &name, int *value, QTextStream &err);
// The lines of a text file the user names (UTF-8 or GBK); false when unreadable.
bool fileLines(const QString &path, QStringList *lines, QTextStream &err);
bool fileText(const QString &path, QString *text, QTextStream &err);

// Shared frame: target, database, the plan, its run with Ctrl-C and progress.
// `makePlan` gets the shop's type and gives no plan for a usage error (2).
int runEdit(const QCommandLineParser &p, QTextStream &out, QTextStream &err, const QString &name,
            const std::function<std::optional<EditPlan>(int shopType2)> &makePlan);

// The edit commands: their flags and their runs.
void declareTitle(QCommandLineParser &p);
int runTitle(const QCommandLineParser &p, QTextStream &out, QTextStream &err);
void declareDesc(QCommandLineParser &p);
int runDesc(const QCommandLineParser &p, QTextStream &out, QTextStream &err);
void declarePrice(QCommandLineParser &p);
int runPrice(const QCommandLineParser &p, QTextStream &out, QTextStream &err);
void declareQuantity(QCommandLineParser &p);
int runQuantity(const QCommandLineParser &p, QTextStream &out, QTextStream &err);
void declareBatch(QCommandLineParser &p);
int runBatch(const QCommandLineParser &p, QTextStream &out, QTextStream &err);

} // namespace CliEdit
