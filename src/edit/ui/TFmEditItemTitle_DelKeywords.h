/*
 * Declares the keyword dialog. The constructor builds the controls and loads the list, importKeys
 * can also be called directly with a file path, and run(keepOnly) chooses between applying the
 * rules and keeping only the keywords.
 */
#pragma once
// `TFmEditItemTitle_DelKeywords` ("宝贝标题关键字处理"): the keyword rules on
// the checked items' titles; the list lives in Config\edit_title_keywords.txt.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace Edit {

class EditRunner;

class TFmEditItemTitle_DelKeywords final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmEditItemTitle_DelKeywords)

public:
    explicit TFmEditItemTitle_DelKeywords(const QList<qint64> &checkedIds, QWidget *parent = nullptr);
    ~TFmEditItemTitle_DelKeywords() override;
    EditRunner *runner() const { return m_runner; }
    void importKeys(const QString &path);

private:
    void run(bool keepOnly);
    void saveList();

    // Counter shared by both example buttons; it is never reset while the dialog lives.
    int m_example = 0;
    EditRunner *m_runner = nullptr;
    QPlainTextEdit *m_mmoKey = nullptr;
    QRadioButton *m_rbPos = nullptr;
    QLineEdit *m_edtChrCount = nullptr;
    QCheckBox *m_chkIngCase = nullptr;
};

} // namespace Edit
