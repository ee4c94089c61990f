#pragma once
// The window of "使用说明" and "关于我们": a browser filling a window that stays
// on top, with "刷新" and "关闭". It loads its address when shown, once more two
// seconds later (a page still being built by its server) and then every half
// hour, and deletes itself when closed.
#include <QUrl>
#include <QWidget>

class QTimer;
class QWebEngineView;

namespace Window {

class TFmWebPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmWebPage)

public:
    TFmWebPage(const QString &caption, const QUrl &address, QWidget *parent = nullptr);

    QUrl address() const { return m_address; }
    QWebEngineView *view() const { return m_wb; }

    // The help and about addresses: the one qzurl.ini names for this database
    // file, else the page shipped in the program folder ("help\index.html",
    // "help\about.html").
    static QUrl helpAddress(const QString &databaseFileName);
    static QUrl aboutAddress(const QString &databaseFileName);

public slots:
    void reloadPage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QUrl m_address;
    QWebEngineView *m_wb = nullptr;
    QTimer *m_tmrReload = nullptr;
    bool m_loaded = false;
};

} // namespace Window
