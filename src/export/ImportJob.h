#pragma once
// "导入CSV": reads a seller-tool package into a new shop of type 21 (an
// imported package), one item row per record, all in one transaction: a
// package is imported whole or not at all. The package's picture folder stays
// where it is; exports of the shop write back over the same file.
#include "app/Job.h"

#include <QString>
#include <atomic>

namespace Export {

class ImportJob final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportJob)

public:
    enum class Outcome { NotRun, Imported, Refused, Failed, Stopped };

    explicit ImportJob(QObject *parent = nullptr);

    void setFile(const QString &path) { m_file = path; } // set before start()

    Outcome outcome() const { return m_outcome.load(); }
    int importedCount() const { return m_count.load(); }
    QString shopId() const { return m_shopId; } // the new shop, once imported
    // Pictures the package names that its picture folder does not hold.
    int missingPictures() const { return m_missingPictures; }
    // What the user is told at the end.
    QString summaryText() const;

protected:
    void run() override;

private:
    void end(Outcome outcome, const QString &message);
    int missingPictures(QStringView picList, bool hasPictureFolder) const;

    QString m_file;
    QString m_shopId;
    QString m_message;
    QString m_pictureDir; // the package's picture folder, with trailing '/'
    int m_missingPictures = 0;
    std::atomic<Outcome> m_outcome{Outcome::NotRun};
    std::atomic_int m_count{0};
};

// The notice shown before the file is chosen.
QString importNotice();

} // namespace Export
