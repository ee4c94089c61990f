#pragma once
// `TFmPrice` ("修改价格") and `TFmQuantity` ("编辑宝贝数量"): price rules with
// the SKU prices, and stock rules, on the selected or checked items.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Edit {

class EditRunner;

class TFmPrice final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmPrice)

public:
    // EType 1: the selected item only (`ids` holds it); 0: the checked items.
    TFmPrice(const QList<qint64> &ids, int eType, QWidget *parent = nullptr);
    EditRunner *runner() const { return m_runner; }
    int EType() const { return m_eType; }

private:
    void run(int mode);

    int m_eType;
    EditRunner *m_runner = nullptr;
    QComboBox *m_cbbType = nullptr;
    QLineEdit *m_edtValue = nullptr;
};

class TFmQuantity final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmQuantity)

public:
    explicit TFmQuantity(const QList<qint64> &checkedIds, QWidget *parent = nullptr);
    EditRunner *runner() const { return m_runner; }

private:
    void run();

    EditRunner *m_runner = nullptr;
    QComboBox *m_cbbAct = nullptr;
    QLineEdit *m_edtQuantity = nullptr;
};

} // namespace Edit
