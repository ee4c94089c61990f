#pragma once
// `karvelo-cli move-pictures`: picture moving of one shop's items, headless,
// with the dialog's options as flags and its log lines on the console. Lives
// here so tests run it without the command-line program.
#include "pictures/move/MovePicThr.h"

#include <QSet>
#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Pictures {

struct MovePicRequest {
    QString shopKey;                    // ShopID or the shop's row id
    MovePicOptions options;
    std::optional<QSet<qint64>> ids;    // the checked items; all when not given
    MoveDelays delays;
};

// The program folder and database must be set up already. `runJob` runs the
// configured job to its end. Returns the exit status: 0 every picture moved,
// 1 some failed or the run was stopped, 3 nothing could be done (no such
// shop, no items, the folder cannot be made, the login failed).
int runMovePicCommand(const MovePicRequest &request, QTextStream &out, QTextStream &err,
                      const std::function<void(TMovePicThr &)> &runJob);

} // namespace Pictures
