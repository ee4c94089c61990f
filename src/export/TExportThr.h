#pragma once
// The classic exporter: the classic Taobao layout (CSVType 0) or the Alibaba
// package (CSVType 1 and 2) of the checked list entries, behind a small
// progress window ("正在执行..."), or under `karvelo-cli export --layout classic`.
// The file is chosen before the job starts; a cancel writes nothing.
#include "app/Job.h"
#include "app/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

namespace Export {

class TExportThr final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExportThr)

public:
    struct ListEntry {
        qint64 id = 0;
        bool checked = true;
    };
    enum class Outcome { NotRun, Exported, NothingChecked, Cancelled, Failed };

    explicit TExportThr(QObject *parent = nullptr);

    void setCSVType(int type) { m_csvType = type; } // 0 classic Taobao; 1, 2 Alibaba
    void setSellPro(bool on) { m_sellPro = on; }    // the main window's "带销售属性"
    void setShop(const App::TShop &shop) { m_shop = shop; }
    void setEntries(const QList<ListEntry> &entries) { m_entries = entries; }
    // The chosen file; its picture folder is the name without ".csv". An
    // imported shop's classic export goes to its own package instead.
    void setFileName(const QString &path) { m_fileName = path; }
    void setLoginId(const QString &id) { m_loginId = id; }
    // The backup name's time, for tests; now by default.
    void setNow(const QDateTime &now) { m_now = now; }

    // Where the package goes: the shop's own file for an imported shop's classic layout.
    QString targetFile() const;
    int SuccCount() const { return m_succCount.load(); }
    Outcome outcome() const { return m_outcome.load(); }
    QString backupFile() const { return m_backup; }
    int pictureFailures() const { return m_pictureFailures; }
    QString summaryText() const;

    // "正在导出第 " + n + " 条数据,请稍候..." and its checking counterpart.
    static QString checkingText(qsizetype n);
    static QString exportingText(qsizetype n);

protected:
    void run() override;

private:
    void fail(const QString &error);

    int m_csvType = 0;
    bool m_sellPro = true;
    App::TShop m_shop;
    QList<ListEntry> m_entries;
    QString m_fileName;
    QString m_loginId;
    QDateTime m_now;

    std::atomic_int m_succCount{0};
    std::atomic<Outcome> m_outcome{Outcome::NotRun};
    int m_pictureFailures = 0;
    QString m_backup;
    QString m_error;
};

// "TB_", "PP_" or "Ali_" + "yyyyMMddhhmmss" + ".csv" for CSVType 0, 1, 2.
QString classicDefaultName(int csvType, const QDateTime &now = QDateTime::currentDateTime());

} // namespace Export
