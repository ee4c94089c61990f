#pragma once
// "导出CSV数据包": options and target of one export of the shown shop's
// checked items; runs TExportCSV2015_thr and shows its progress.
#include "app/Records.h"
#include "export/TExportCSV2015_thr.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace App {
class JobPanel;
}

namespace Export {

class TFmExportCSV final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmExportCSV)

public:
    using ListEntry = TExportCSV2015_thr::ListEntry;

    // entries: the main window's item list in list order with its check marks.
    TFmExportCSV(const App::TShop &shop, const QList<ListEntry> &entries, QWidget *parent = nullptr);
    // A running export is cancelled and ends on its own; nothing waits for it.
    ~TFmExportCSV() override;

    // The dialog's result when the user took the old-method link: the main
    // window then runs the classic exporter with the dialog's package type.
    static constexpr int OldMethod = 2;

    // The main window's entry: export these checked rows of the shop. Returns
    // the dialog's result once it has closed. `csvType` brings the main
    // window's package type (0 Taobao, 1 PaiPai and 2 Alibaba both show the
    // Alibaba package) and gets the one chosen (0 Taobao, 2 Alibaba).
    static int exportItems(QWidget *parent, const App::TShop &shop, const QList<qint64> &checkedIds,
                           int *csvType = nullptr);
    int csvType() const;
    void setCsvType(int type);
    // The export command's notice when "csvField.dat" or "ppCsvField.dat" is
    // missing from the program folder; the export goes on either way. True
    // when the notice was shown.
    static bool warnIfFieldFilesMissing();

    QString savePath() const;
    void setSavePath(const QString &path);
    bool isRunning() const;

public slots:
    void startExport(); // "开始导出" / "取消"

protected:
    void reject() override; // no closing while an export runs

private:
    void browse();
    void showStatus(const QString &text);
    void onProgress(qint64 n, qint64 total);
    void onFinished();
    PackageOptions options() const;
    QList<qint64> checkedIds() const;
    // "导出前批量编辑": the batch editors on the checked items.
    void editTitles();
    void editDescriptions();
    void editSellingPoints();
    void editQuantities();
    void editPrices();
    void editOther();

    App::TShop m_shop;
    QList<ListEntry> m_entries;
    App::JobPanel *m_panel = nullptr;   // runs the export; its bar shows how far

    QLineEdit *m_edtSavePath = nullptr;
    QPushButton *m_btnBrowse = nullptr;
    QRadioButton *m_rbTaobao = nullptr;
    QRadioButton *m_rbAlibaba = nullptr;
    QCheckBox *m_chkProperties = nullptr;
    QCheckBox *m_chkSellPro = nullptr;
    QCheckBox *m_chkFillPro = nullptr;
    QCheckBox *m_chkAddDesc = nullptr;
    QCheckBox *m_chkCustomSkuName = nullptr;
    QCheckBox *m_chkFoodProperties = nullptr;
    QCheckBox *m_chkWapDesc = nullptr;
    QCheckBox *m_chkSellPromise = nullptr;
    QCheckBox *m_chkNewPrepay = nullptr;
    QPushButton *m_btnStart = nullptr;
    QPushButton *m_btnClose = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace Export
