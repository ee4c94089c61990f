#pragma once
// `karvelo-cli edit …`: one plan over a shop's items (or the given ones),
// with the dialog's log lines on the console. Here so that tests run it
// without the command-line program.
#include "edit/EditPlan.h"

#include <QSet>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Edit {

struct EditTarget {
    QString shopKey;                   // ShopID or the shop's row id
    std::optional<QSet<qint64>> ids;   // the checked items; all when not given
};

// The shop and the ids of its items to edit, in list order; false (and the
// reason on `err`) when there is no such shop or no item.
bool resolveTarget(const EditTarget &target, QString *shopId, int *shopType2, QList<qint64> *ids, QTextStream &err);

// Runs the plan over the ids. `runJob` runs the configured job to its end
// (Ctrl-C handling, or simply runHere()). Returns the exit status: 0 every
// item done, 1 refused, stopped or a write failed.
int runPlan(const EditPlan &plan, const QList<qint64> &ids, QTextStream &out,
            const std::function<void(EditJob &)> &runJob);

} // namespace Edit
