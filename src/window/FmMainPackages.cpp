// Upload data packages: the export of the checked items and the import of a
// package into the item database.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/Config.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/Prompt.h"
#include "export/ClassicPackage.h"
#include "export/ExportPaths.h"
#include "export/ImportJob.h"
#include "export/TExportThr.h"
#include "export/ui/TFmExportCSV.h"
#include "export/ui/TFmJobProgress.h"

#include <QFileDialog>

namespace Window {

using namespace App;

void TFmMain::exportPackage()
{
    if (!requireCheckedItems())
        return;
    const TShop *shop = CurShop();
    if (!shop) {
        Export::TFmExportCSV::warnIfFieldFilesMissing();
        showMessage(FixCharSet(QStringLiteral("请先选择要导出的宝贝!")));
        return;
    }
    int csvType = m_packageType;
    const int result = Export::TFmExportCSV::exportItems(this, *shop, checkedItemIds(), &csvType);
    // Its "导出前批量编辑" page may have changed the rows the list shows.
    refreshShownItems();
    if (result == Export::TFmExportCSV::OldMethod) {
        // The link hands its package type to the window, which keeps it.
        m_packageType = csvType;
        exportClassic(csvType);
    }
}

void TFmMain::exportClassic(int csvType, const QString &fileName)
{
    const TShop *shop = CurShop();
    if (!shop)
        return;
    const TShop target = *shop;
    const bool imported = target.ShopType2 == PlatformCsv;
    if (imported && csvType == 0
        && !prompt().question(FixCharSet(QStringLiteral("您的源数据为导入的CSV文件，本次导出将自动覆盖原CSV文件,以对应原CSV文件的图片文件夹.\r\n继续导出CSV文件吗？")),
                              QStringLiteral("请先看提示")))
        return;
    QString file = fileName;
    if (file.isEmpty() && !(imported && csvType == 0)) {
        const QString filter = csvType == 0 ? QStringLiteral("淘宝CSV文件(*.csv)")
                               : csvType == 1 ? QStringLiteral("拍拍CSV文件(*.csv)")
                                              : QStringLiteral("阿里巴巴CSV文件(*.csv)");
        file = QFileDialog::getSaveFileName(this, QString(), Export::classicDefaultName(csvType), filter);
        if (file.isEmpty())
            return;
    }
    QList<Export::TExportThr::ListEntry> entries;
    for (int row = 0; row < m_items->rowCount(); ++row)
        entries.append({m_items->itemId(row), m_items->isChecked(row)});
    Export::TExportThr job;
    job.setCSVType(csvType);
    // The window's hidden option boxes: properties, sales properties, details,
    // own properties, own names and food properties on, size templates kept.
    job.setSellPro(true);
    job.setShop(target);
    job.setEntries(entries);
    job.setFileName(file);
    job.setLoginId(Export::alibabaLoginId());
    Export::TFmJobProgress::run(job, QStringLiteral("正在导出CSV文件,请稍候..."), entries.size(), this);
    const QString summary = FixCharSet(job.summaryText());
    if (job.outcome() == Export::TExportThr::Outcome::Failed) {
        showError(summary);
        return;
    }
    Config config;
    Export::rememberPackageFolder(config.ini(), job.targetFile());
    config.save();
    showMessage(summary);
}

void TFmMain::importCsv()
{
    showMessage(FixCharSet(Export::importNotice()));
    // Where the seller's last package went: the usual place to take one from.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("导入CSV"),
                                                      Export::lastPackageFolder(Config().ini()),
                                                      QStringLiteral("淘宝CSV文件(*.csv);;所有文件(*)"));
    if (!file.isEmpty())
        importPackage(file);
}

void TFmMain::importPackage(const QString &fileName)
{
    Export::ImportJob job;
    job.setFile(fileName);
    Export::TFmJobProgress::run(job, QStringLiteral("正在导入CSV文件,请稍候..."), 0, this);
    const QString summary = FixCharSet(job.summaryText());
    if (job.outcome() == Export::ImportJob::Outcome::Imported)
        showMessage(summary);
    else
        showError(summary);
    LoadData();
}

} // namespace Window
