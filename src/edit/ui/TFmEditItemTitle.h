#pragma once
// `TFmEditItemTitle` ("批量编辑宝贝标题"): the title operations on the checked
// items. Controls carry the names of the original form; the work is EditPlan's.
#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace Edit {

class EditRunner;

class TFmEditItemTitle final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmEditItemTitle)

public:
    explicit TFmEditItemTitle(const QList<qint64> &checkedIds, QWidget *parent = nullptr);
    EditRunner *runner() const { return m_runner; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void run(int action);
    int numberOf(QLineEdit *edit, int fallback);

    QList<qint64> m_ids;
    EditRunner *m_runner = nullptr;
    QLineEdit *m_edtTitleChrCount = nullptr, *m_edtText = nullptr, *m_edtS = nullptr, *m_edtD = nullptr,
              *m_edtTitleLength = nullptr;
    QRadioButton *m_rbReverse = nullptr;
};

} // namespace Edit
