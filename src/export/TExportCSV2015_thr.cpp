/*
 * Runs one package export. The shop and the list entries set before start are turned into Taobao
 * or Alibaba lines, read row by row. Each line goes to a PackageWriter and its pictures to a
 * PictureCopier, and the writer commits only after every copy has finished and no stop has come.
 * run() picks the options and catches errors, exportTaobao() does the work and sets m_outcome,
 * which summaryText() reads. A cancelled run then removes the pictures it created.
 */
#include "export/TExportCSV2015_thr.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "export/ExportPaths.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/PictureCopy.h"
#include "export/ClassicPackage.h"
#include "export/TaobaoPackage.h"

#include <QDir>
#include <QFile>
#include <exception>
#include <variant>

namespace Export {

TExportCSV2015_thr::TExportCSV2015_thr(QObject *parent)
    : App::Job(parent)
{
}

QString TExportCSV2015_thr::progressText(qsizetype n)
{
    // n is the zero-based entry index, so entry 0 is shown as 1.
    return QStringLiteral("正在导出") + QString::number(n + 1) + QStringLiteral("第个宝贝...");
}

QString TExportCSV2015_thr::summaryText() const
{
    switch (outcome()) {
    case Outcome::Exported:
        // "成功" only when every picture is in place as well.
        if (m_pictureFailures > 0)
            return QStringLiteral("导出完成，但 %1 个图片复制失败").arg(m_pictureFailures) + u'\n'
                + m_failedPictures.join(u'\n');
        // m_listed counts every entry, checked or not, while OKCount counts written lines: 10
        // listed, 7 checked and 1 of them deleted gives "共 10 个宝贝，导出了其中 6 个".
        return QStringLiteral("成功导出") + QString::number(OKCount()) + QStringLiteral("个宝贝保存在 ") + m_savePath
               + u'\n' + QStringLiteral("共 %1 个宝贝，导出了其中 %2 个(只导出勾选的宝贝)").arg(m_listed.load()).arg(OKCount())
               + u'\n' + QStringLiteral("图片文件夹：") + QDir::toNativeSeparators(pictureFolder());
    case Outcome::Cancelled:
        return QStringLiteral("导出已取消，没有保存数据包。");
    case Outcome::Failed:
        return QStringLiteral("导出异常：") + m_error;
    case Outcome::NotRun:
    // NotRun and NothingExported both fall through to the retry message below.
    case Outcome::NothingExported:
        break;
    }
    return QStringLiteral("导出宝贝0个，请重试！");
}

QString TExportCSV2015_thr::pictureFolder() const
{
    return m_imgPath.isEmpty() ? pictureFolderFor(m_savePath) : m_imgPath;
}

void TExportCSV2015_thr::say(const QString &text)
{
    // Automatic mode (type 1) runs silently; errors still reach the log through fail().
    if (m_exportType != 1)
        log(text);
}

void TExportCSV2015_thr::fail(const QString &error)
{
    // fail() only records the error; each caller returns right after it.
    m_error = error;
    m_outcome = Outcome::Failed;
    log(QStringLiteral("导出异常：") + error);
}

void TExportCSV2015_thr::run()
{
    try {
        say(QStringLiteral("正在准备导出..."));
        // Automatic mode ignores the dialog's options and turns every option on, and the two flags
        // below then override either set.
        if (m_exportType == 1)
            m_options = PackageOptions::allOn();
        m_options.sellPromise = m_sellPromise;
        m_options.newPrepay = m_newPrepay;
        exportTaobao();
    } catch (const App::DbError &e) {
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    // Only a cancel removes the copied pictures; a write failure has already removed them in
    // writeFailed.
    if (m_outcome == Outcome::Cancelled)
        discardPictures();
}

void TExportCSV2015_thr::exportTaobao()
{
    m_okCount = 0;
    say(QStringLiteral("正在加载字段列表..."));
    // Any CSV type other than 0 (1 or 2) selects the Alibaba package.
    const bool alibaba = m_csvType != 0;
    const QString header = alibaba ? AlibabaPackage::headerText(m_loginId) : TaobaoPackage::headerText();

    say(QStringLiteral("正在加载宝贝列表数据,请稍候......"));
    App::Database &db = App::db();
    const bool automatic = m_exportType == 1;
    QList<ListEntry> entries = m_entries;
    // In automatic mode the shop comes from m_shopId and the entries are rebuilt as every item id
    // of that shop, all checked.
    if (automatic) {
        const auto shop = App::ShopStore(db).find(m_shopId);
        if (!shop) {
            fail(QStringLiteral("找不到店铺 ") + m_shopId);
            return;
        }
        m_shop = *shop;
        entries.clear();
        for (qint64 id : App::ItemStore(db).idsOfShop(m_shopId))
            entries.append({id, true});
    }

    m_listed = int(entries.size());

    PackageShop shop;
    shop.shopId = m_shop.ShopID;
    shop.itemPicSep = m_shop.ItemPicSep;
    shop.imported = m_shop.ShopType2 == App::PlatformCsv;
    shop.packageFile = m_shop.ShopURL;
    const QString pictureDir = pictureFolder();
    using Package = std::variant<TaobaoPackage, AlibabaPackage>;
    Package package = alibaba ? Package(std::in_place_type<AlibabaPackage>, shop,
                                        m_shop.ShopType2 == App::PlatformAlibaba, 5, pictureDir)
                              : Package(std::in_place_type<TaobaoPackage>, shop, m_options, pictureDir);
    PictureCopier copier(stopFlag());
    // The package is written as its lines come, under a temporary name that
    // becomes the package only at the end.
    PackageWriter writer(m_savePath, saveEncodingFromCode(m_exportEncode));
    // Cancelling drops the writer's temporary file, skips copies not yet begun and records the
    // files already created, so that run() can remove them through discardPictures().
    const auto cancel = [&] {
        writer.discard();
        copier.cancel();
        m_createdPictures = copier.created();
        m_outcome = Outcome::Cancelled;
        say(QStringLiteral("导出已取消。"));
    };
    // Without its package the pictures under their new names serve nobody.
    const auto writeFailed = [&] {
        copier.cancel();
        for (const QString &f : copier.created())
            QFile::remove(f);
        fail(writer.errorText());
    };
    // An imported shop's Taobao lines name their pictures as stored and copy none (see
    // pictureField), so the folder is made only when pictures are copied.
    if (!shop.imported || alibaba)
        QDir().mkpath(pictureDir);

    App::ItemStore store(db);
    App::ItemStore::RowReader reader(store, {}, App::ItemStore::Order::Ascending);
    const App::Query &select = reader.query();
    const auto columns = std::make_shared<const ItemColumns>(select);
    // The total is one more than the entry count, so n stays below total - 1. For example, 4
    // entries report 0 to 3 of 5.
    const qint64 total = entries.size() + 1;
    for (qsizetype n = 0; n < entries.size(); ++n) {
        // The stop flag is checked before each entry, so a cancel takes effect between rows.
        if (isStopped()) {
            cancel();
            return;
        }
        const ListEntry &entry = entries[n];
        // Progress and the check mark apply only in dialog mode; automatic entries are all
        // checked.
        if (!automatic) {
            emit progress(n, total);
            if (!entry.checked)
                continue;
        }
        try {
            // A row that cannot be found is skipped and not counted.
            if (!reader.seek(entry.id))
                continue; // deleted meanwhile
            const ItemRow row(select, columns);
            const TaobaoPackage::Line line = std::visit([&row](auto &p) { return p.itemLine(row); }, package);
            for (const QString &name : line.refused)
                log(QStringLiteral("图片路径超出数据目录，已跳过: ") + name);
            // The file is made with the first row: no row, no file.
            if (m_okCount == 0 && !(writer.open() && writer.addLine(header))) {
                writeFailed();
                return;
            }
            if (!writer.addLine(line.text)) {
                writeFailed();
                return;
            }
            // Copies are queued only after the line is written, so a refused line starts no copy.
            copier.copy(line.pictures);
            ++m_okCount;
        } catch (const App::DbError &e) {
            log(QStringLiteral("第") + QString::number(n + 1) + QStringLiteral("个宝贝发生异常: ") + e.message());
        } catch (const std::exception &e) {
            log(QStringLiteral("第") + QString::number(n + 1) + QStringLiteral("个宝贝发生异常: ")
                + QString::fromUtf8(e.what()));
        }
    }
    reader.finish();

    // The package appears only once its pictures are in place.
    copier.finish();
    // The failure counts are read only after finish(), once every copy has ended.
    m_pictureFailures = copier.failures();
    m_failedPictures = copier.failed();
    // A cancel that came during the last rows still means "do not save".
    if (isStopped()) {
        cancel();
        return;
    }
    if (m_pictureFailures > 0)
        log(QString::number(m_pictureFailures) + QStringLiteral("个图片复制失败"));
    // With no line written the writer was never opened, so nothing is committed.
    if (m_okCount < 1) {
        m_outcome = Outcome::NothingExported;
        return;
    }
    if (!writer.commit()) {
        writeFailed();
        return;
    }
    m_outcome = Outcome::Exported;
}

void TExportCSV2015_thr::discardPictures()
{
    // These are the files recorded by the cancel lambda; removing them first lets the rmdir below
    // succeed on a folder this run filled.
    for (const QString &f : std::as_const(m_createdPictures))
        QFile::remove(f);
    m_createdPictures.clear();
    // Only an empty folder goes: one the path check made for this export.
    const QString dir = m_imgPath.isEmpty() ? pictureFolderFor(m_savePath) : m_imgPath;
    QDir().rmdir(dir);
}

} // namespace Export
