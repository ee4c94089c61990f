#pragma once
// The publish-page property tables of one target marketplace (0 Taobao,
// 1 Alibaba): which categories are downloaded, and the names and values
// updated in place by (category, target, property id / value id).
#include "props/PublishForm.h"

#include <QDateTime>
#include <QHash>

namespace App {
class Database;
}

namespace Props {

class WebPropertyStore {
public:
    WebPropertyStore(App::Database &db, int shopType) : m_db(db), m_shopType(shopType) {}

    bool isDownloaded(qint64 cid);   // throws DbError when the table is missing
    void markDownloaded(qint64 cid, const QDateTime &now = QDateTime::currentDateTime());
    // False when the name or id is empty (nothing stored).
    bool storeName(qint64 cid, const WebProp &p);
    bool storeValue(qint64 cid, const WebValue &v);

private:
    App::Database &m_db;
    int m_shopType;
};

// The publish-page values of one target marketplace, for the value id of a name.
struct WebValueRow {
    qint64 cid = 0;
    qint64 pid = 0;
    qint64 vid = 0;
    QString vname;
};
class WebValueSet {
public:
    WebValueSet() = default;
    explicit WebValueSet(QList<WebValueRow> rows);
    static WebValueSet load(App::Database &db, int shopType);
    // The category's value of the property with this name, else any
    // category's of the property, else any value with the name, else (for a
    // value with "...") the first whose name holds the rest; 0 when none.
    qint64 vidFor(qint64 cid, qint64 pid, const QString &vname) const;

private:
    QList<WebValueRow> m_rows;
    QHash<QString, QList<int>> m_byName;
};

} // namespace Props
