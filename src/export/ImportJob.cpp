/*
 * Imports one package file as a new shop. run() reads the whole file, parses it with readPackage,
 * creates the shop and appends one ItemInfo row per record inside one transaction, while counting
 * pictures that PicList names but the package's picture folder lacks. Every early exit goes
 * through end(), which stores the outcome and message, sets the job's ending and logs the message;
 * summaryText() later turns the stored outcome into the user's text. A stop during the loop rolls
 * the transaction back, so no row of the package stays.
 */
#include "export/ImportJob.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "export/ExportPaths.h"
#include "export/PackageReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringTokenizer>

namespace Export {

QString importNotice()
{
    return QStringLiteral("请看提示：\r\n\r\n目前仅支持导入淘宝CSV文件.\r\n导入CSV文件后，请不要删除原CSV文件对应的图片文件夹。\r\n"
                          "导入的数据在您修改完再导出时，会自动覆盖原CSV文件!");
}

ImportJob::ImportJob(QObject *parent)
    : App::Job(parent)
{
}

QString ImportJob::summaryText() const
{
    // Imported builds the count line, whose failure count is fixed at 0 because the rows go in all
    // together or not at all; e.g. 120 rows with 3 missing pictures add a second line naming the
    // folder and the 3. Refused, Failed and Stopped fall through to the message end() stored.
    switch (outcome()) {
    case Outcome::Imported: {
        QString text = QStringLiteral("导入完成,共导入 ") + QString::number(importedCount()) + QStringLiteral(" 个,失败 0 个");
        if (m_missingPictures > 0)
            text += QStringLiteral("\n但图片文件夹 ") + QDir::toNativeSeparators(m_pictureDir) + QStringLiteral(" 中缺少 ")
                    + QString::number(m_missingPictures) + QStringLiteral(" 个图片，导出时这些图片会缺失。");
        return text;
    }
    case Outcome::NotRun:
        return QString();
    case Outcome::Refused:
    case Outcome::Failed:
    case Outcome::Stopped:
        break;
    }
    return m_message;
}

void ImportJob::end(Outcome outcome, const QString &message)
{
    m_message = message;
    m_outcome = outcome;
    // Only a stop ends WithFailures; a refused file or a database failure ends NothingDone.
    setEnding(outcome == Outcome::Stopped ? Ending::WithFailures : Ending::NothingDone);
    log(message);
}

int ImportJob::missingPictures(QStringView picList, bool hasPictureFolder) const
{
    int missing = 0;
    // E.g. "abc:1; def ;;x/y" gives the entries "abc:1", " def " and "x/y", so the names abc, def
    // and x/y: x/y is always counted, abc and def only when abc.tbi or def.tbi is not in
    // m_pictureDir. Without the folder every non-empty name counts.
    for (const QStringView entry : QStringTokenizer(picList, u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(u':');
        const QStringView name = entry.first(colon < 0 ? entry.size() : colon).trimmed();
        if (name.isEmpty())
            continue;
        // A name that is no plain file name never points into the folder.
        const bool plain = name != QLatin1String("..") && !name.contains(u'/') && !name.contains(u'\\');
        if (!hasPictureFolder || !plain || !QFileInfo::exists(m_pictureDir + name.toString() + QStringLiteral(".tbi")))
            ++missing;
    }
    return missing;
}

void ImportJob::run()
{
    const QFileInfo info(m_file);
    QFile file(m_file);
    // Refused when the path is no regular file or cannot be opened; for a non-file the open is
    // never tried.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        end(Outcome::Refused, QStringLiteral("无法读取文件：") + m_file
                                  + (file.errorString().isEmpty() ? QString() : QStringLiteral(" (") + file.errorString() + u')'));
        return;
    }
    log(QStringLiteral("正在读取 ") + info.absoluteFilePath());
    const QByteArray bytes = file.readAll();
    // A read error is checked before parsing, so bytes from a failed read are never imported.
    if (file.error() != QFileDevice::NoError) {
        end(Outcome::Refused, QStringLiteral("无法读取文件：") + m_file + QStringLiteral(" (") + file.errorString() + u')');
        return;
    }
    file.close();

    PackageContent content;
    // A malformed package is refused before the database is touched, so there is nothing to undo.
    if (const PackageProblem problem = readPackage(bytes, &content); problem != PackageProblem::None) {
        end(Outcome::Refused, packageProblemText(problem, content.openQuoteLine));
        return;
    }
    const PackageColumnMap map(content.header);
    // The pictures stay in the package's own folder: say at once when some
    // are not there, rather than at the next upload.
    m_pictureDir = pictureFolderFor(info.absoluteFilePath());
    // Checked once for the whole package; when false, missingPictures() counts every named picture
    // without looking for files.
    const bool hasPictureFolder = QFileInfo(m_pictureDir).isDir();
    const qint64 total = content.items.size();
    log(QStringLiteral("共 ") + QString::number(total) + QStringLiteral(" 条宝贝记录，正在导入..."));

    App::Database &db = App::db();
    App::NewShop newShop;
    newShop.ServerShopID = info.fileName();
    newShop.ShopName = info.fileName();
    newShop.ShopURL = QDir::toNativeSeparators(info.absoluteFilePath());
    newShop.ShopType = App::PlatformCsv;
    newShop.createLogFolder = false;

    QString dataDir;
    int line = 0;
    try {
        App::Transaction transaction(db);
        const App::TShop shop = App::ShopStore(db).create(newShop);
        // dataDir stays empty until the shop exists, so the catch removes a folder only when one
        // was made for this shop.
        dataDir = App::shopDataDir(shop.ShopID);
        App::ItemStore store(db);
        // The package's columns, then the ones every imported row gets whatever it says.
        QStringList columns = map.columns();
        const QStringList fixed = {QStringLiteral("ShopID"), QStringLiteral("ServerItemID"), QStringLiteral("OwnerID"),
                                   QStringLiteral("ItemID"), QStringLiteral("ItemURL")};
        QList<qsizetype> fixedSlots;
        // A fixed column the package already maps keeps its slot, else it goes at the end. E.g.
        // columns [title, ItemID] become [title, ItemID, ShopID, ServerItemID, OwnerID, ItemURL]
        // with fixedSlots [2, 3, 4, 1, 5].
        for (const QString &c : fixed) {
            qsizetype slot = columns.indexOf(c);
            if (slot < 0) {
                slot = columns.size();
                columns << c;
            }
            fixedSlots << slot;
        }
        const qsizetype picList = columns.indexOf(QStringLiteral("PicList"));
        App::ItemStore::Appender appender(store, columns);
        int count = 0;
        for (qsizetype n = 0; n < content.items.size(); ++n) {
            // Checked before each record: a stop, or waitWhilePaused() returning false, undoes the
            // whole import, and rmdir removes the data folder only if it is still empty.
            if (isStopped() || !waitWhilePaused()) {
                transaction.rollback();
                QDir().rmdir(dataDir);
                end(Outcome::Stopped, QStringLiteral("导入已停止，没有导入任何宝贝。"));
                return;
            }
            const PackageRecord &record = content.items[n];
            // Kept so a DbError from this record names its package line; reset to 0 after the loop
            // so a commit failure gets the plain database message.
            line = record.line;
            QString pictures;
            map.store(
                packageFieldViews(record.text),
                [&](int slot, QStringView text) {
                    appender.setText(slot, text);
                    if (slot == picList)
                        pictures = text.toString();
                },
                [&](int slot, const QVariant &value) { appender.setValue(slot, value); });
            // Set after map.store, so the package can never supply these: ShopID is the new
            // shop's, the other four are emptied on every row.
            appender.setText(fixedSlots[0], shop.ShopID);
            for (qsizetype f = 1; f < fixedSlots.size(); ++f)
                appender.setText(fixedSlots[f], QStringView());
            appender.insert();
            ++count;
            m_missingPictures += missingPictures(pictures, hasPictureFolder);
            // Progress for every 64th record and the last: for 130 records n = 0, 64, 128 and 129
            // emit 1, 65, 129 and 130.
            if (n % 64 == 0 || n + 1 == total)
                emit progress(n + 1, total);
        }
        line = 0;
        transaction.commit();
        m_shopId = shop.ShopID;
        m_count = count;
        m_outcome = Outcome::Imported;
        // Missing pictures do not undo the import; they only mark the ending WithFailures.
        setEnding(m_missingPictures > 0 ? Ending::WithFailures : Ending::AllDone);
        log(summaryText());
    } catch (const App::DbError &e) {
        if (!dataDir.isEmpty())
            QDir().rmdir(dataDir);
        const QString where = line > 0 ? QStringLiteral("第 ") + QString::number(line) + QStringLiteral(" 行的宝贝写入失败：")
                                        : QStringLiteral("写入数据库失败：");
        end(Outcome::Failed, QStringLiteral("导入失败，没有导入任何宝贝。") + where + e.message());
    }
}

} // namespace Export
