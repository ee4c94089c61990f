#pragma once
// The small text files the main window writes from the item list: links,
// titles, seller names and the ISBN list. Sellers open them in Notepad and
// paste them into other tools, so they are GBK with CR LF after every line.
#include <QString>
#include <QStringList>

namespace Window {

// The name a chosen file gets: ".txt" is appended unless it is there already
// (any letter case), so "links.txt" stays "links.txt".
QString textExportFileName(const QString &chosen);

// GBK bytes of `lines`, CR LF after each one (the last too).
QByteArray ansiLines(const QStringList &lines);

// Writes the lines to `path` in one piece; a file there is replaced only once
// the new one is complete. False with `error` set when that failed.
bool writeAnsiLines(const QString &path, const QStringList &lines, QString *error);

// The text between "ISBN编号=" and the next ";" of a propertiesStr ("" if none).
QString isbnOf(const QString &propertiesStr);

} // namespace Window
