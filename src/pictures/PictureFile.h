#pragma once
// Every picture file the program writes appears under its final name only
// whole: it is written under a hidden temporary name in the same folder and
// renamed over the final one.
#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace Pictures {

// A hidden name beside `path` (".NAME.XXXXXX"): same folder, so the rename
// cannot cross file systems, and never taken for a picture. Removed on
// destruction unless setAutoRemove(false).
std::unique_ptr<QTemporaryFile> tempBeside(const QString &path);

// Replaces `to` by `from` in one step (rename(2)); `error` gets the reason.
bool renameOver(const QString &from, const QString &to, QString *error = nullptr);

// Writes the bytes under a temporary name and renames them over `path`, with
// the ordinary permissions of a picture. Creates missing folders.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Why pictures cannot be written into `folder` (created when missing), in
// the seller's words; empty when a file can be created there. Tried by
// creating and removing a hidden file, so a read-only disk or folder, a full
// disk or a file in the folder's place all show.
QString folderWriteProblem(const QString &folder);

} // namespace Pictures
