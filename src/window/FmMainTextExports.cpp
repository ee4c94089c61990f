// The text exports of "导出其它", the list popup and "导ISBN": one line per
// entry into a GBK text file the seller names.
#include "window/FmMain.h"
#include "window/FmMainShared.h"
#include "window/TextExports.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"

#include <QDateTime>
#include <QFileDialog>

namespace Window {

using namespace App;

// False (after telling the user) when there is no entry to write.
bool TFmMain::checkedForTextExport()
{
    if (m_items->rowCount() == 0) {
        showMessage(FixCharSet(QStringLiteral("当前没有宝贝!")));
        return false;
    }
    // An empty file helps no one: with no mark the seller hears why.
    return requireCheckedItems();
}

bool TFmMain::saveTextExport(const QString &file, const QStringList &lines)
{
    QString error;
    if (writeAnsiLines(file, lines, &error))
        return true;
    showError(FixCharSet(QStringLiteral("保存文件失败：") + file + QStringLiteral("\r\n") + error));
    return false;
}

void TFmMain::exportTextOfEntries(TextExport what)
{
    if (!checkedForTextExport())
        return;
    QStringList lines;
    try {
        if (what == TextExport::Sellers) {
            // The seller's name is kept in the row, not in the list.
            const QList<qint64> ids = checkedItemIds();
            QHash<qint64, QString> names;
            for (const QVariantMap &row : ItemStore(db()).rows(ids, {QStringLiteral("id"), QStringLiteral("ServerItemID")}))
                names.insert(row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("ServerItemID")).toString().trimmed());
            for (const qint64 id : ids)
                lines << names.value(id);
        } else if (what == TextExport::Links) {
            // Addresses are read from the rows; titles are in the list.
            for (const TItem &item : checkedItems())
                lines << item.ItemURL;
        } else {
            for (const int row : m_items->checkedRows())
                lines << m_items->entry(row).title;
        }
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("发生异常:")) + databaseErrorText(e.message()));
        return;
    }

    QString chosen;
    if (what == TextExport::Sellers)
        chosen = QFileDialog::getSaveFileName(
            this, QString(), QStringLiteral("TBSellers_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")),
            QStringLiteral("txt文件(*.txt)"));
    else
        chosen = QFileDialog::getSaveFileName(this);
    if (chosen.isEmpty())
        return;
    if (!saveTextExport(textExportFileName(chosen), lines))
        return;
    const qsizetype n = what == TextExport::Sellers ? lines.size() - lines.count(QString()) : lines.size();
    switch (what) {
    case TextExport::Links:
        showMessage(FixCharSet(QStringLiteral("共导出%1个宝贝链接.").arg(n)));
        break;
    case TextExport::Titles:
        showMessage(FixCharSet(QStringLiteral("共导出%1个宝贝标题.").arg(n)));
        break;
    case TextExport::Sellers:
        showMessage(FixCharSet(QStringLiteral("共导出了%1个宝贝的卖家名称!").arg(n)));
        break;
    }
}

void TFmMain::exportIsbnList()
{
    // Every row of the shown shop, checked or not.
    if (!requireItems() || !CurShop())
        return;
    const QString file = QFileDialog::getSaveFileName(this);
    if (file.isEmpty())
        return;
    QStringList lines;
    try {
        ItemStore(db()).forEachOfShop(CurShop()->ShopID, {QStringLiteral("title"), QStringLiteral("propertiesStr")},
                                      [&lines](const QVariantMap &row) {
                                          lines << row.value(QStringLiteral("title")).toString() + u','
                                                       + isbnOf(row.value(QStringLiteral("propertiesStr")).toString());
                                          return true;
                                      });
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("发生异常:")) + databaseErrorText(e.message()));
        return;
    }
    if (saveTextExport(file, lines))
        showMessage(FixCharSet(QStringLiteral("导出ISBN完成。")));
}

} // namespace Window
