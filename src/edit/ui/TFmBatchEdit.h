#pragma once
// `TFmBatchEdit` ("批量设置"): single fields of the checked items, their main
// pictures, and deleting items by filters; "BatchEdit" settings and the
// keyword file kept between runs.
#include "app/Records.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace Edit {

class EditRunner;

class TFmBatchEdit final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmBatchEdit)

public:
    TFmBatchEdit(const QList<qint64> &checkedIds, const App::TShop &shop, QWidget *parent = nullptr);
    ~TFmBatchEdit() override;
    EditRunner *runner() const { return m_runner; }

private:
    void run(int action, int filter = 0);
    void saveSettings();

    App::TShop m_shop;
    EditRunner *m_runner = nullptr;
    QLineEdit *m_edtImgCount = nullptr, *m_edtDelImgCount = nullptr, *m_edtImgPath[5] = {};
    QCheckBox *m_chkOnlyNoMainPic = nullptr;
    QPlainTextEdit *m_mmoKeyword = nullptr;
    QCheckBox *m_chkIngCase = nullptr;
    QLineEdit *m_edtSJBM = nullptr;
    QCheckBox *m_chkOnlySetNull1 = nullptr, *m_chkHuohaoItemID = nullptr, *m_chkCustomAndItemID = nullptr;
    QLineEdit *m_edtCategoryId = nullptr;
    QCheckBox *m_chkOnlySetNull2 = nullptr;
    QLineEdit *m_leAuctionPoint = nullptr;
};

} // namespace Edit
