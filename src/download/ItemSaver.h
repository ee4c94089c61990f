#pragma once
// The one saver's steps around a readied row, for every marketplace: the row
// and the pictures it still lacks in one transaction, the downloads once it
// is in, and what follows every attempt (the run's total limit and pause).
// A marketplace readies its record (its row builder) and names its pictures;
// everything after that is here.
#include "app/ItemRecord.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Download {

// One picture address of an item, fetched once for every path it is stored
// under (a page may show a picture twice; the main picture is a gallery one).
struct PictureStart {
    int kind = 1;       // 1 item picture, 2 SKU picture
    QStringList paths;  // made with SafePath
    int index = 0;      // place in the gallery, 0 none
    QString url;
};

// Adds a picture to an item's list; an address already there gains the path.
void AddPicture(QList<PictureStart> &list, int kind, const QString &path, int index, const QString &url);

// The pictures a stopped or killed run of the shop never got to write, as
// full paths under the names its rows give them; a path outside the shop's
// folder is left out. Throws App::DbError.
QList<PictureStart> MissingPicturesOf(const QString &shopId);

class ItemSaver
{
public:
    struct Hooks {
        std::function<bool(const PictureStart &)> downloads; // the options let it be fetched; null: all are
        std::function<void(const PictureStart &)> start;      // null: no picture is fetched
        std::function<QString(const QString &)> storedPath;   // a path as rows keep it
        std::function<void(const QString &)> log;
        std::function<void()> limitReached;                   // the total limit ends the run
        std::function<void(int)> pause;                       // cut short by Stop
    };
    struct Limits {
        int total = 0;   // saved items that end the run; 0 none
        int pauseMs = 0; // after every attempt
    };

    ItemSaver() = default;
    ItemSaver(Limits limits, Hooks hooks) : m_limits(limits), m_hooks(std::move(hooks)) {}

    // Stores the row with the pictures that will be fetched listed as missing,
    // then starts them: each clears its entry as its file lands, so a stopped
    // item never leaves a half-written row. Gives the stored title; throws App::DbError.
    QString store(const App::ItemRecord &row, const QString &shopId, const QList<PictureStart> &pictures) const;

    // What follows every attempt, saved or not: on a save the total limit
    // (`savedBefore` saved items before this one), then the pause.
    void finish(bool saved, int savedBefore) const;

private:
    bool fetched(const PictureStart &p) const;

    Limits m_limits;
    Hooks m_hooks;
};

} // namespace Download
