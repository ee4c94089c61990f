#pragma once
// `TFmEditDesc` ("批量编辑宝贝描述"): the description operations on the checked
// items, with its "EditDesc" settings and the three word lists kept between runs.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace Edit {

class EditRunner;

class TFmEditDesc final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmEditDesc)

public:
    // descType 0: descriptions; 1: selling points (the replace page).
    TFmEditDesc(const QList<qint64> &checkedIds, int descType, QWidget *parent = nullptr);
    ~TFmEditDesc() override;
    EditRunner *runner() const { return m_runner; }
    void importSource(const QString &path);

private:
    void run(int action);
    void pictureNumberChanged(int n);
    void lineModeChanged();
    void saveSettings();

    EditRunner *m_runner = nullptr;
    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *m_mmoACode = nullptr, *m_mmoSource = nullptr, *m_mmoNew = nullptr;
    QRadioButton *m_rgDesc[4] = {};
    QSpinBox *m_edtSImgIndex = nullptr;
    QComboBox *m_cbbImgAct = nullptr, *m_cbbImgPos = nullptr;
    QLineEdit *m_edtImgCount = nullptr, *m_edtCode = nullptr;
    QCheckBox *m_chkIncludeCode = nullptr, *m_chkLine = nullptr;
    QRadioButton *m_rbDesc = nullptr, *m_rbSelling = nullptr;
    QLabel *m_lblReplace = nullptr;
};

} // namespace Edit
