#pragma once
// `TFmItemCompare` ("新上/下架检测"): two downloads of one shop side by side,
// the items new in the later one and the items gone from it.
#include "app/Records.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QStatusBar;

namespace Edit {

class TFmItemCompare final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmItemCompare)

public:
    explicit TFmItemCompare(const QList<App::TShop> &shops, QWidget *parent = nullptr);
    QString statusText() const;

private:
    void firstChosen(int index);
    void secondChosen(int index);
    void start();

    QList<App::TShop> m_shops;
    QList<int> m_later;   // positions in m_shops of cbbShop2's entries
    QComboBox *m_cbbShop1 = nullptr;
    QComboBox *m_cbbShop2 = nullptr;
    QLabel *m_lblShop1Info = nullptr;
    QLabel *m_lblShop2Info = nullptr;
    QCheckBox *m_chkOnlyUrl = nullptr;
    QPlainTextEdit *m_mmoNew = nullptr;
    QPlainTextEdit *m_mmoOff = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace Edit
