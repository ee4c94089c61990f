#include "props/WebPropertyTables.h"

#include "app/Database.h"

namespace Props {

bool WebPropertyStore::isDownloaded(qint64 cid)
{
    return m_db.scalar(QStringLiteral("select 1 from property_category_web where cid=? and shopType=? limit 1"),
                       {cid, m_shopType}).isValid();
}

void WebPropertyStore::markDownloaded(qint64 cid, const QDateTime &now)
{
    App::Transaction t(m_db);
    if (!isDownloaded(cid))
        m_db.exec(QStringLiteral("insert into property_category_web (cid, downloadDateTime, shopType) values (?, ?, ?)"),
                  {cid, now, m_shopType});
    t.commit();
}

bool WebPropertyStore::storeName(qint64 cid, const WebProp &p)
{
    if (p.pid == 0 || p.name.isEmpty())
        return false;
    App::Transaction t(m_db);
    m_db.exec(QStringLiteral("update property_name_web set pname=?, pcid=?, porder=0, topcid=? "
                             "where cid=? and shopType=? and pid=?"),
              {p.name, p.pcid, p.topcid, cid, m_shopType, p.pid});
    if (m_db.changes() == 0)
        m_db.exec(QStringLiteral("insert into property_name_web (cid, pid, pname, pcid, porder, topcid, shopType) "
                                 "values (?, ?, ?, ?, 0, ?, ?)"),
                  {cid, p.pid, p.name, p.pcid, p.topcid, m_shopType});
    t.commit();
    return true;
}

bool WebPropertyStore::storeValue(qint64 cid, const WebValue &v)
{
    if (v.vid == 0 || v.name.isEmpty())
        return false;
    App::Transaction t(m_db);
    m_db.exec(QStringLiteral("update property_value_web set pid=?, pcid=?, vname=?, topcid=? "
                             "where cid=? and shopType=? and vid=?"),
              {v.pid, v.pcid, v.name, v.topcid, cid, m_shopType, v.vid});
    if (m_db.changes() == 0)
        m_db.exec(QStringLiteral("insert into property_value_web (cid, pid, vid, pcid, vname, topcid, shopType) "
                                 "values (?, ?, ?, ?, ?, ?, ?)"),
                  {cid, v.pid, v.vid, v.pcid, v.name, v.topcid, m_shopType});
    t.commit();
    return true;
}

WebValueSet::WebValueSet(QList<WebValueRow> rows) : m_rows(std::move(rows))
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_byName[m_rows[i].vname].append(i);
}

WebValueSet WebValueSet::load(App::Database &db, int shopType)
{
    QList<WebValueRow> rows;
    App::Query q(db, QStringLiteral("select cid, pid, vid, vname from property_value_web where shopType=? order by rowid"),
                 {shopType});
    while (q.next())
        rows.append({q.toInt64(QStringLiteral("cid")), q.toInt64(QStringLiteral("pid")), q.toInt64(QStringLiteral("vid")),
                     q.text(QStringLiteral("vname"))});
    return WebValueSet(std::move(rows));
}

qint64 WebValueSet::vidFor(qint64 cid, qint64 pid, const QString &vname) const
{
    const QList<int> rows = m_byName.value(vname);
    for (int i : rows)
        if (m_rows[i].cid == cid && m_rows[i].pid == pid)
            return m_rows[i].vid;
    for (int i : rows)
        if (m_rows[i].pid == pid)
            return m_rows[i].vid;
    if (!rows.isEmpty())
        return m_rows[rows.first()].vid;
    const QString dots = QStringLiteral("...");
    if (vname.contains(dots)) {
        const QString part = QString(vname).remove(dots);
        if (!part.isEmpty())
            for (const WebValueRow &r : m_rows)
                if (r.vname.contains(part))
                    return r.vid;
    }
    return 0;
}

} // namespace Props
