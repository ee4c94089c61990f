#pragma once
// `TFmDownloadFilter` ("下载关键字过滤设置"): the title keyword list and its
// type (black or white list) used by the download's entry filter.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

namespace Taobao {

class TFmDownloadFilter final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDownloadFilter)

public:
    explicit TFmDownloadFilter(QWidget *parent = nullptr);

    // "确定": checks, stores and closes; false (and a message) when refused.
    bool btnOKClick();
    void btnSortClick();
    void importFrom(const QString &path);
    bool exportTo(const QString &path);

private:
    QPlainTextEdit *mmoKeywords = nullptr;
    QRadioButton *rbBlack = nullptr;   // `rgKType` item 0
    QRadioButton *rbWhite = nullptr;   // `rgKType` item 1
    QCheckBox *chkNoSpace = nullptr;
};

} // namespace Taobao
