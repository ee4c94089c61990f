#pragma once
// The row of the download dialogs that asks for several items at once:
// "同时下载宝贝数(个)" (edtWorkers) and "每个网站同时请求数/间隔(毫秒)"
// (edtHostLimit, edtHostSpacing), the options --workers, --host-limit and
// --host-spacing of `karvelo-cli download`.
#include <QWidget>

class QLineEdit;

namespace Download {

struct CommonOptions;

class WorkerFields final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkerFields)

public:
    explicit WorkerFields(QWidget *parent = nullptr);

    // The row's values into the options, within their bounds (1 to 16
    // workers; a text that is no number keeps one worker, no limit, no spacing).
    void fill(CommonOptions &options) const;

private:
    QLineEdit *m_workers = nullptr;
    QLineEdit *m_hostLimit = nullptr;
    QLineEdit *m_hostSpacing = nullptr;
};

} // namespace Download
