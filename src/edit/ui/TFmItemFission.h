#pragma once
// `TFmItemFission` ("宝贝裂变"): the settings of item fission, its black and
// white lists, and the run over the checked items with its log.
#include "edit/Fission.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace App {
class JobPanel;
}

namespace Edit {

class TFmItemFission final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmItemFission)

public:
    // The item list as it is now: every entry with its check mark, in order.
    explicit TFmItemFission(const QList<ListEntry> &entries, QWidget *parent = nullptr);

    App::JobPanel *panel() const { return m_panel; }
    // The options as the controls give them.
    FissionOptions options() const;
    void saveSettings() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void loadSettings();
    void start();
    void ended();
    void log(const QString &text);

    QList<ListEntry> m_entries;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_leMaxCount = nullptr;
    QButtonGroup *m_rgBrand = nullptr;
    QLineEdit *m_edtNewBrandName = nullptr;
    QCheckBox *m_chkBlack = nullptr;
    QCheckBox *m_chkWhite = nullptr;
    QPlainTextEdit *m_mmoBlackList = nullptr;
    QPlainTextEdit *m_mmoWriteList = nullptr;
    QPushButton *m_btnStart = nullptr;
    App::JobPanel *m_panel = nullptr;
};

} // namespace Edit
