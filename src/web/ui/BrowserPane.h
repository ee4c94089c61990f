#pragma once
// The browser tab of a download dialog: the browser `wb`, the address box
// `edtWebURL`, the marketplace's home button, "打开", "停止打开", "刷新" and the
// browser log `mmoWebLog`. It owns the engine and the proxy the dialog hands
// to its job; destroying the pane shuts the proxy down, so a job still
// holding it gets empty answers instead of touching a dead browser.
#include <QWidget>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineView;

namespace Web {

class BrowserProxy;
class EngineBrowser;

class BrowserPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserPane)

public:
    explicit BrowserPane(QWidget *parent = nullptr);
    ~BrowserPane() override;

    EngineBrowser *engine() const { return m_engine; }
    // What the dialog gives its job (Web::Browser).
    std::shared_ptr<BrowserProxy> browser() const { return m_proxy; }

    void openAddress(const QString &url);
    // The home button of the marketplace (hidden until set).
    void setHomePage(const QString &caption, const QString &url);
    // Adds "yyyymmddhhmmss text" to the browser log; cleared past 200 lines.
    void addWebLog(const QString &text);

signals:
    // The job waits for the user on the shown page (dialog: show "继续",
    // switch to this tab, show the message).
    void userActionRequested(const QString &message);
    // Debug output and browser errors for the dialog's log.
    void logLine(const QString &text);

private:
    EngineBrowser *m_engine = nullptr;
    std::shared_ptr<BrowserProxy> m_proxy;
    QWebEngineView *m_wb = nullptr;
    QLineEdit *m_edtWebURL = nullptr;
    QPlainTextEdit *m_mmoWebLog = nullptr;
    QPushButton *m_home = nullptr;
    QString m_homeUrl;
};

} // namespace Web
