#pragma once
// The pictures an item row names, found where the export takes them from.
#include <QString>
#include <QStringList>
#include <functional>

namespace App {
class Database;
}

namespace Export {

// Calls `missing(rowId, path)` for every picture a stored row names that is
// not on disk (pictures outside the data folder count as missing too).
// Returns how many pictures were looked at.
qint64 findMissingPictureFiles(App::Database &db, const std::function<void(qint64, const QString &)> &missing);

} // namespace Export
