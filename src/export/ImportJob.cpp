#include "export/ImportJob.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "export/PackageReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    switch (outcome()) {
    case Outcome::Imported:
        return QStringLiteral("导入完成,共导入 ") + QString::number(importedCount()) + QStringLiteral(" 个,失败 0 个");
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
    setEnding(outcome == Outcome::Stopped ? Ending::WithFailures : Ending::NothingDone);
    log(message);
}

void ImportJob::run()
{
    const QFileInfo info(m_file);
    QFile file(m_file);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        end(Outcome::Refused, QStringLiteral("无法读取文件：") + m_file
                                  + (file.errorString().isEmpty() ? QString() : QStringLiteral(" (") + file.errorString() + u')'));
        return;
    }
    log(QStringLiteral("正在读取 ") + info.absoluteFilePath());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        end(Outcome::Refused, QStringLiteral("无法读取文件：") + m_file + QStringLiteral(" (") + file.errorString() + u')');
        return;
    }
    file.close();

    PackageContent content;
    if (const PackageProblem problem = readPackage(bytes, &content); problem != PackageProblem::None) {
        end(Outcome::Refused, packageProblemText(problem));
        return;
    }
    const PackageColumnMap map(content.header);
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
        dataDir = App::shopDataDir(shop.ShopID);
        App::ItemStore store(db);
        int count = 0;
        for (qsizetype n = 0; n < content.items.size(); ++n) {
            if (isStopped() || !waitWhilePaused()) {
                transaction.rollback();
                QDir().rmdir(dataDir);
                end(Outcome::Stopped, QStringLiteral("导入已停止，没有导入任何宝贝。"));
                return;
            }
            const PackageRecord &record = content.items[n];
            line = record.line;
            QVariantMap values = map.values(packageFields(record.text));
            values.insert(QStringLiteral("ShopID"), shop.ShopID);
            values.insert(QStringLiteral("ServerItemID"), QString());
            values.insert(QStringLiteral("OwnerID"), QString());
            values.insert(QStringLiteral("ItemID"), QString());
            values.insert(QStringLiteral("ItemURL"), QString());
            store.append(values);
            ++count;
            if (n % 64 == 0 || n + 1 == total)
                emit progress(n + 1, total);
        }
        line = 0;
        transaction.commit();
        m_shopId = shop.ShopID;
        m_count = count;
        m_outcome = Outcome::Imported;
        setEnding(Ending::AllDone);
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
