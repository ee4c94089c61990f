#pragma once
// `TFmMovePic` ("宝贝描述图片搬家"): the options of picture moving, its log and
// the start and stop of TMovePicThr, which runs the same under
// `karvelo-cli move-pictures`.
#include "pictures/move/MovePicThr.h"

#include <QDialog>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace App {
class JobPanel;
}
namespace Web {
class AccountList;
}

namespace Pictures {

class TFmMovePic final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmMovePic)

public:
    // The shown shop and its item list (list order, check marks).
    TFmMovePic(const QString &shopId, const QList<MoveEntry> &entries, QWidget *parent = nullptr);
    ~TFmMovePic() override;

    // The options as the controls show them.
    MovePicOptions options() const;
    bool hasStarted() const { return m_started; }
    bool isRunning() const;
    bool waitForJob(int msecs);   // tests
    QString logText() const;
    void setDelays(const MoveDelays &delays) { m_delays = delays; }   // tests

    // "开始搬"; false when it did not start (the reason was shown). Moving to
    // the picture space first waits for the account's login address, then starts.
    bool start();
    void stop();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void Log(const QString &text);
    void modeChanged();
    void refreshAccounts();
    Web::AccountList *accountList();
    void loginAddressRead(const QString &account, const QString &url);
    void startJob(const MovePicOptions &o);
    void watermarkToggled(bool on);
    void openPreview();

    QString m_shopId;
    QList<MoveEntry> m_entries;
    WatermarkSettings m_watermark;
    MoveDelays m_delays;
    std::unique_ptr<Web::AccountList> m_accounts;
    std::optional<MovePicOptions> m_awaitingLogin;   // a start waiting for the login address
    bool m_started = false;

    QRadioButton *rbLocal = nullptr, *rbSpace = nullptr, *rbCdn = nullptr;
    QLineEdit *edtLocalPath = nullptr;
    QComboBox *cbbWWName = nullptr;
    QPushButton *btnRefreshList = nullptr;
    QCheckBox *chkOnlyTBPic = nullptr, *chkWapDesc = nullptr, *chkAutoDelFail = nullptr, *chkAddSY = nullptr,
              *chkChangePICMD5 = nullptr, *chkHorImg = nullptr, *chkAutoChangeSize = nullptr,
              *chkWirelessImgWidth = nullptr, *chkItemTitle = nullptr;
    QLineEdit *edtNewWidth = nullptr, *edtWilrelessImgWidth = nullptr, *edtSName = nullptr;
    QSlider *trbTrans = nullptr, *trbX = nullptr, *trbY = nullptr;
    QWidget *watermarkGroup = nullptr;
    QPushButton *btnMove = nullptr, *btnStop = nullptr;
    App::JobPanel *m_panel = nullptr;   // the log
};

} // namespace Pictures
