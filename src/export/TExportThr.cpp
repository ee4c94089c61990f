/*
 * Runs the classic export. It checks the target name, makes the picture folder when pictures are
 * copied, and turns each checked list entry into a classic or Alibaba line while a PictureCopier
 * copies its pictures. The lines are kept in memory and written as one file after all copies have
 * finished. run() sets m_outcome and the job's Ending on every way out, and summaryText() turns
 * the outcome into the message logged at the end.
 */
#include "export/TExportThr.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "export/ClassicPackage.h"
#include "export/ExportPaths.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/PictureCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <variant>

namespace Export {

QString classicDefaultName(int csvType, const QDateTime &now)
{
    // Type 0 gives "TB_", type 1 gives "PP_", and any other value gives "Ali_".
    const QString prefix = csvType == 0 ? QStringLiteral("TB_") : csvType == 1 ? QStringLiteral("PP_") : QStringLiteral("Ali_");
    return prefix + now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".csv");
}

TExportThr::TExportThr(QObject *parent)
    : App::Job(parent)
{
}

QString TExportThr::checkingText(qsizetype n)
{
    // run() passes the zero-based loop index, so the first entry reads "第 0 条".
    return QStringLiteral("正在检查第 ") + QString::number(n) + QStringLiteral(" 条数据,请稍候...");
}

QString TExportThr::exportingText(qsizetype n)
{
    return QStringLiteral("正在导出第 ") + QString::number(n) + QStringLiteral(" 条数据,请稍候...");
}

QString TExportThr::targetFile() const
{
    // An imported shop's classic export writes back to the shop's own package file and ignores the
    // chosen file name.
    if (m_csvType == 0 && m_shop.ShopType2 == App::PlatformCsv)
        return QDir::fromNativeSeparators(m_shop.ShopURL);
    return m_fileName;
}

QString TExportThr::summaryText() const
{
    switch (outcome()) {
    case Outcome::Exported:
        if (m_pictureFailures > 0)
            return QStringLiteral("导出了 %1 个宝贝，但 %2 个图片复制失败").arg(SuccCount()).arg(m_pictureFailures);
        return QStringLiteral("成功导出了 %1 个宝贝").arg(SuccCount());
    case Outcome::NothingChecked:
        return QStringLiteral("您未勾选您需要导出的宝贝");
    case Outcome::Cancelled:
        return QStringLiteral("导出已取消，没有保存数据包。");
    case Outcome::Failed:
        return QStringLiteral("导出异常：") + m_error;
    case Outcome::NotRun:
        break;
    }
    return QString();
}

void TExportThr::fail(const QString &error)
{
    m_error = error;
    m_outcome = Outcome::Failed;
    // Every failure also marks the job as having done nothing.
    setEnding(Ending::NothingDone);
    log(QStringLiteral("导出异常：") + error);
}

void TExportThr::run()
{
    const QString target = targetFile();
    const bool imported = m_shop.ShopType2 == App::PlatformCsv;
    const bool classic = m_csvType == 0;
    // The file name must be longer than four characters: ".csv" alone is rejected, while "a.csv"
    // (5 characters) passes.
    if (target.isEmpty() || QFileInfo(target).fileName().size() <= 4) {
        fail(target + QStringLiteral(" 不是有效的数据包文件名，请重新选择。"));
        return;
    }
    // An imported shop's classic package refers to the pictures of its own folder.
    const bool copiesPictures = !(classic && imported);
    const QString pictureDir = pictureFolderFor(target);
    // Remembered so that a cancel or an empty selection removes only a folder that this run made.
    const bool pictureDirExisted = QFileInfo(pictureDir).isDir();
    if (copiesPictures && !QDir().mkpath(pictureDir)) {
        fail(pictureDir + QStringLiteral(" 创建图片目录失败，请保存至其它可写的磁盘下。"));
        return;
    }

    PackageShop shop;
    shop.shopId = m_shop.ShopID;
    shop.itemPicSep = m_shop.ItemPicSep;
    shop.imported = imported;
    shop.packageFile = m_shop.ShopURL;
    // Every option is on here except sellPro, which comes from the main window.
    PackageOptions options = PackageOptions::allOn();
    options.sellPro = m_sellPro;
    std::variant<ClassicPackage, AlibabaPackage> package =
        classic ? std::variant<ClassicPackage, AlibabaPackage>(std::in_place_type<ClassicPackage>, shop, options, pictureDir)
                : std::variant<ClassicPackage, AlibabaPackage>(std::in_place_type<AlibabaPackage>, shop,
                                                               m_shop.ShopType2 == App::PlatformAlibaba, 3, pictureDir);
    // The header is the first entry of the lines, which are joined and written at the end.
    QStringList lines{classic ? ClassicPackage::headerText() : AlibabaPackage::headerText(m_loginId)};

    PictureCopier copier(stopFlag());
    // Cancelling removes the files copied so far, removes the folder if this run made it, and ends
    // as WithFailures.
    const auto cancel = [&] {
        copier.cancel();
        for (const QString &f : copier.created())
            QFile::remove(f);
        if (!pictureDirExisted)
            QDir().rmdir(pictureDir);
        m_outcome = Outcome::Cancelled;
        setEnding(Ending::WithFailures);
        log(summaryText());
    };

    // Set before the row is looked up, so a checked entry whose row is gone still counts as
    // checked.
    bool anyChecked = false;
    try {
        App::Database &db = App::db();
        App::ItemStore store(db);
        App::ItemStore::RowReader reader(store, {}, App::ItemStore::Order::Ascending);
        const App::Query &select = reader.query();
        const auto columns = std::make_shared<const ItemColumns>(select);
        for (qsizetype n = 0; n < m_entries.size(); ++n) {
            if (isStopped()) {
                cancel();
                return;
            }
            emit progress(n, m_entries.size());
            const ListEntry &entry = m_entries[n];
            if (!entry.checked)
                continue;
            anyChecked = true;
            log(checkingText(n));
            try {
                if (!reader.seek(entry.id))
                    continue;
                log(exportingText(n));
                const ItemRow row(select, columns);
                const TaobaoPackage::Line line = std::visit([&row](auto &p) { return p.itemLine(row); }, package);
                for (const QString &name : line.refused)
                    log(QStringLiteral("图片路径超出数据目录，已跳过: ") + name);
                // Pictures are queued before the line is kept, but the file is written only after
                // copier.finish().
                copier.copy(line.pictures);
                lines << line.text;
                ++m_succCount;
            } catch (const App::DbError &e) {
                log(QStringLiteral("第") + QString::number(n + 1) + QStringLiteral("个宝贝发生异常: ") + e.message());
            }
        }
        reader.finish();
    } catch (const App::DbError &e) {
        // An error outside a row, such as setting up the reader, stops pending copies and fails
        // the whole export.
        copier.cancel();
        fail(e.message());
        return;
    }
    // All copies end before the stop check, so a cancel during them still removes every file
    // created.
    copier.finish();
    if (isStopped()) {
        cancel();
        return;
    }
    m_pictureFailures = copier.failures();
    // With nothing checked no package is written and a folder made by this run is removed.
    if (!anyChecked) {
        if (!pictureDirExisted)
            QDir().rmdir(pictureDir);
        m_outcome = Outcome::NothingChecked;
        setEnding(Ending::NothingDone);
        log(summaryText());
        return;
    }

    // The classic layout keeps the file it replaces beside it.
    if (classic && QFileInfo::exists(target)) {
        // setNow() fixes the time for tests; otherwise the current time is used.
        const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
        // For example, "shop.csv" is backed up as "shop.csv_" followed by the 14-digit time and
        // ".bak".
        m_backup = target + u'_' + now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".bak");
        // QFile::copy does not overwrite an existing file, so a backup with the same name is
        // removed first.
        QFile::remove(m_backup);
        if (!QFile::copy(target, m_backup)) {
            fail(QStringLiteral("无法备份原文件: ") + target);
            m_backup.clear();
            return;
        }
    }
    // As the old seller tool wrote it: the whole text trimmed, so the last
    // item line loses the tab the others end with.
    QString text = lines.join(u'\n');
    // Joining uses LF, and any CRLF inside the line texts is reduced to LF as well.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString error;
    // The classic file is always written in Unicode, whatever encoding other exports use.
    if (!writePackageFile(target, {text.trimmed()}, SaveEncoding::Unicode, &error)) {
        fail(error);
        return;
    }
    m_outcome = Outcome::Exported;
    // Picture failures still leave the package written but mark the job as ending WithFailures.
    setEnding(m_pictureFailures > 0 ? Ending::WithFailures : Ending::AllDone);
    log(summaryText());
}

} // namespace Export
