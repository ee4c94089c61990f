#pragma once
// The dialog of a custom-family site, built from its marker table: the job
// kind, the address memo preset with the site's sample address, the site's
// own options, "下载", "停止", "关闭" and the log of the run.
#include "download/DownItemOptions.h"
#include "download/sites/custom/SiteTable.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace App {
class JobPanel;
}

namespace Custom {

class SiteDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteDialog)

public:
    explicit SiteDialog(const SiteTable &table, QWidget *parent = nullptr);

    // A run of this dialog saved at least one item.
    bool stored() const { return m_stored; }
    // The folder of the automatic CSV export: the edit's, else "CSV" in the
    // program folder; always ends with "/".
    QString csvFolder() const;
    // The automatic repeat's wait in minutes (unreadable: 500); 0 when off.
    int repeatMinutes() const;
    QTimer *repeatTimer() const { return m_repeat; }
    // The run's options as the controls give them.
    Download::DownItemOptions runOptions() const;
    App::JobPanel *panel() const { return m_panel; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void download();
    // "继续上次未完成的下载": the newest unfinished run of this site goes on.
    void continueLast();
    void ended();
    void fillCategories();
    QString optionText(const QString &name) const;
    bool optionOn(const QString &name) const;

    SiteTable m_table;
    QButtonGroup *m_kind = nullptr;
    QPlainTextEdit *m_addresses = nullptr;
    QPlainTextEdit *m_desc = nullptr;
    QCheckBox *m_window = nullptr;
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_to = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_close = nullptr;
    App::JobPanel *m_panel = nullptr;
    QPlainTextEdit *m_keywords = nullptr;
    QTimer *m_repeat = nullptr;
    bool m_stored = false;
    bool m_continued = false;   // the run under way continues an earlier one
};

} // namespace Custom
