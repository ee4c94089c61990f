/*
 * A dialog that gathers picture-moving options from its widgets, checks them, and hands a
 * configured TMovePicThr to a JobPanel that runs it and shows its log. In mode 1, start() first
 * asks the account list for a login address; the job starts only when loginAddressRead delivers
 * one, and the options wait in m_watermark's neighbour m_awaitingLogin meanwhile. The watermark
 * settings live in m_watermark: they are loaded from the config at construction, edited through
 * the font and preview dialogs, and saved whenever the window is allowed to close. Closing during
 * a run is refused until the job has ended.
 */
#include "pictures/ui/TFmMovePic.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "pictures/PictureFile.h"
#include "pictures/ui/TFmPicMark.h"
#include "web/Accounts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace Pictures {

namespace {
// The line cap handed to the panel for its log.
constexpr int kLogMaxLines = 3000;

QString dataFolder()
{
    return QDir::toNativeSeparators(App::appFile(QStringLiteral("data/")));
}

// Any text that parses as an int is used as it stands, including 0 or a negative value. Only empty
// or unparsable text falls back: "abc" in the description width gives 800. The job applies a width
// only when it is above zero.
int widthOr(const QLineEdit *edit, int fallback)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Sets the object name and returns the same pointer, so a widget is created and named in one
// expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TFmMovePic::TFmMovePic(const QString &shopId, const QList<MoveEntry> &entries, QWidget *parent)
    : QDialog(parent), m_shopId(shopId), m_entries(entries)
{
    setWindowTitle(QStringLiteral("宝贝描述图片搬家"));
    m_watermark = WatermarkSettings::load(App::Config());
    auto *root = new QVBoxLayout(this);

    auto *rgMType = named(new QGroupBox(
        QStringLiteral("搬家类型(二个选项的效果一样,都是全自动,下载至本地速度会快一半)"), this), "rgMType");
    auto *types = new QVBoxLayout(rgMType);
    rbLocal = named(new QRadioButton(QStringLiteral("推荐:下载至本地硬盘(上传宝贝时助理会自动上传图片到您的淘宝空间)"), rgMType), "rbLocal");
    rbSpace = named(new QRadioButton(
        QStringLiteral("把图片搬至自己的淘宝空间(需要在本机登录您店铺账号旺旺,速度慢,不推荐)"), rgMType), "rbSpace");
    rbCdn = named(new QRadioButton(QStringLiteral("京东图片空间"), rgMType), "rbCdn");
    types->addWidget(rbLocal);
    types->addWidget(rbSpace);
    types->addWidget(rbCdn);
    // The third move type is shown only when the named switch file exists.
    rbCdn->setVisible(App::hasSwitchFile(QStringLiteral("JD.txt")));
    auto *local = new QHBoxLayout;
    local->addWidget(new QLabel(QStringLiteral("本地保存目录："), rgMType));
    edtLocalPath = named(new QLineEdit(dataFolder(), rgMType), "edtLocalPath");
    local->addWidget(edtLocalPath, 1);
    types->addLayout(local);
    auto *account = new QHBoxLayout;
    account->addWidget(new QLabel(QStringLiteral("请选择接收图片的店铺主旺旺(需已在本机登录):"), rgMType));
    cbbWWName = named(new QComboBox(rgMType), "cbbWWName");
    cbbWWName->setMinimumWidth(160);
    btnRefreshList = named(new QPushButton(QStringLiteral("刷新列表"), rgMType), "btnRefreshList");
    account->addWidget(cbbWWName);
    account->addWidget(btnRefreshList);
    account->addStretch(1);
    types->addLayout(account);
    root->addWidget(rgMType);

    auto *opts = new QGridLayout;
    chkOnlyTBPic = named(new QCheckBox(QStringLiteral("只移动淘宝相册空间的图片"), this), "chkOnlyTBPic");
    chkWapDesc = named(new QCheckBox(QStringLiteral("同时搬动无线详情里的图片"), this), "chkWapDesc");
    chkAutoDelFail = named(new QCheckBox(QStringLiteral("下载失败的图片从描述里删除"), this), "chkAutoDelFail");
    chkAddSY = named(new QCheckBox(QStringLiteral("自动加水印"), this), "chkAddSY");
    chkChangePICMD5 = named(new QCheckBox(QStringLiteral("改变图片MD5值"), this), "chkChangePICMD5");
    chkHorImg = named(new QCheckBox(QStringLiteral("图片水平翻转(避开盗图提示)"), this), "chkHorImg");
    chkAutoChangeSize = named(new QCheckBox(QStringLiteral("描述图片尺寸宽度最大设为:"), this), "chkAutoChangeSize");
    edtNewWidth = named(new QLineEdit(QStringLiteral("800"), this), "edtNewWidth");
    chkWirelessImgWidth = named(new QCheckBox(QStringLiteral("无线描述图片尺寸宽度最大设为:"), this), "chkWirelessImgWidth");
    edtWilrelessImgWidth = named(new QLineEdit(QStringLiteral("600"), this), "edtWilrelessImgWidth");
    chkWapDesc->setChecked(true);
    chkAutoDelFail->setChecked(true);
    chkWirelessImgWidth->setChecked(true);
    opts->addWidget(chkOnlyTBPic, 0, 0);
    opts->addWidget(chkWapDesc, 0, 1);
    opts->addWidget(chkAutoDelFail, 1, 0);
    opts->addWidget(chkHorImg, 1, 1);
    opts->addWidget(chkAddSY, 2, 0);
    opts->addWidget(chkChangePICMD5, 2, 1);
    opts->addWidget(chkAutoChangeSize, 3, 0);
    opts->addWidget(edtNewWidth, 3, 1);
    opts->addWidget(chkWirelessImgWidth, 4, 0);
    opts->addWidget(edtWilrelessImgWidth, 4, 1);
    root->addLayout(opts);

    watermarkGroup = named(new QGroupBox(QStringLiteral("水印"), this), "watermarkGroup");
    auto *wm = new QGridLayout(watermarkGroup);
    trbTrans = named(new QSlider(Qt::Horizontal, watermarkGroup), "trbTrans");
    trbTrans->setRange(0, 255);
    // The clearness slider holds syPosition (range 0–255) from the saved settings, and options()
    // writes it back to the same field.
    trbTrans->setValue(m_watermark.syPosition);
    trbX = named(new QSlider(Qt::Horizontal, watermarkGroup), "trbX");
    trbX->setRange(0, 1000);
    trbX->setValue(m_watermark.syXPosition);
    trbY = named(new QSlider(Qt::Horizontal, watermarkGroup), "trbY");
    trbY->setRange(0, 1000);
    trbY->setValue(m_watermark.syYPosition);
    edtSName = named(new QLineEdit(m_watermark.SYText, watermarkGroup), "edtSName");
    chkItemTitle = named(new QCheckBox(QStringLiteral("水印使用宝贝标题"), watermarkGroup), "chkItemTitle");
    chkItemTitle->setChecked(m_watermark.ItemTitle);
    auto *btnSFont = named(new QPushButton(QStringLiteral("字体/大小/颜色"), watermarkGroup), "btnSFont");
    auto *btnMarkSetting = named(new QPushButton(QStringLiteral("水印预览"), watermarkGroup), "btnMarkSetting");
    wm->addWidget(new QLabel(QStringLiteral("清晰度"), watermarkGroup), 0, 0);
    wm->addWidget(trbTrans, 0, 1);
    wm->addWidget(btnSFont, 0, 2);
    wm->addWidget(new QLabel(QStringLiteral("水印内容"), watermarkGroup), 1, 0);
    wm->addWidget(edtSName, 1, 1);
    wm->addWidget(chkItemTitle, 1, 2);
    wm->addWidget(trbX, 2, 1);
    wm->addWidget(trbY, 3, 1);
    wm->addWidget(btnMarkSetting, 3, 2);
    // The group stays disabled until the watermark checkbox is ticked (see watermarkToggled).
    watermarkGroup->setEnabled(false);
    root->addWidget(watermarkGroup);

    // The log; closing during a run stops the job and goes once it has ended.
    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(kLogMaxLines);
    // Lines the dialog logs itself get a compact timestamp and a colon, while job lines get
    // moveLogLine's dashed date. This keeps the two kinds apart in the one log.
    m_panel->setOwnLineFormat([](const QString &text) {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + QStringLiteral(":  ")
               + App::FixCharSet(text);
    });
    m_panel->setJobLineFormat([](const QString &text) { return App::FixCharSet(moveLogLine(text)); });
    m_panel->setStopLine(QStringLiteral("正在终止程序，请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    root->addWidget(m_panel, 1);
    auto *buttons = new QHBoxLayout;
    btnMove = named(new QPushButton(QStringLiteral("开始搬"), this), "btnMove");
    // The panel's stop button is taken out of the panel's own row and placed in the dialog's
    // button row beside start, minimize and close.
    btnStop = m_panel->stopButton();
    m_panel->bottomRow()->removeWidget(btnStop);
    m_panel->addIdleOnly(btnMove);
    auto *btnMinimize = named(new QPushButton(QStringLiteral("最小化"), this), "btnMinimize");
    auto *btnClose = named(new QPushButton(QStringLiteral("关闭"), this), "btnClose");
    buttons->addStretch(1);
    for (QPushButton *b : {btnMove, btnStop, btnMinimize, btnClose})
        buttons->addWidget(b);
    root->addLayout(buttons);

    connect(rbLocal, &QRadioButton::toggled, this, &TFmMovePic::modeChanged);
    connect(rbSpace, &QRadioButton::toggled, this, &TFmMovePic::modeChanged);
    connect(btnRefreshList, &QPushButton::clicked, this, &TFmMovePic::refreshAccounts);
    connect(chkAddSY, &QCheckBox::toggled, this, &TFmMovePic::watermarkToggled);
    // Ticking the title option fills the field with a marker text; unticking clears it. options()
    // sends no text in either case while the option is on.
    connect(chkItemTitle, &QCheckBox::toggled, this,
            [this](bool on) { edtSName->setText(on ? QStringLiteral("{宝贝标题}") : QString()); });
    connect(btnSFont, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, m_watermark.font(), this);
        if (ok)
            m_watermark.setFont(font);
    });
    connect(btnMarkSetting, &QPushButton::clicked, this, &TFmMovePic::openPreview);
    connect(btnMove, &QPushButton::clicked, this, &TFmMovePic::start);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Minimizes the whole top-level window of the parent, not just this dialog. Without a parent
    // it does nothing.
    connect(btnMinimize, &QPushButton::clicked, this, [this] {
        if (QWidget *main = parentWidget())
            main->window()->showMinimized();
    });
    // modeChanged is also called directly, so the path field and account controls start in the
    // local-mode state whether or not the toggle signal fired.
    rbLocal->setChecked(true);
    modeChanged();

    for (const QString &line :
         {QStringLiteral("搬家类型说明："),
          QStringLiteral("搬至自己淘宝空间：软件自动把宝贝描述里的图片从对方淘宝搬至您自己的淘宝空间(图片也会被下载至本地做中转),"
                         "并且会自动更新图片链接."),
          QString(),
          QStringLiteral("下载至本地硬盘：软件自动把宝贝描述里的图片下载至本地硬盘,图片链接会自动更新为本地图片路径."), QString(),
          QStringLiteral("提示:如果您尚是生手,对上述的不明白,则不需要理会,使用默认设置即可,二项都是全自动的,"
                         "不需要手工对图片进行其它操作.")})
        m_panel->appendLine(App::FixCharSet(line));
    resize(640, 600);
}

TFmMovePic::~TFmMovePic() = default;

MovePicOptions TFmMovePic::options() const
{
    MovePicOptions o;
    // The picture-space button gives 1, the third button gives 2, and anything else gives 0.
    o.MoveType = rbSpace->isChecked() ? 1 : rbCdn->isChecked() ? 2 : 0;
    // The path is kept with forward slashes; start() adds the trailing slash in mode 0.
    o.SavePath = QDir::fromNativeSeparators(edtLocalPath->text().trimmed());
    o.UserName = cbbWWName->currentText();
    o.OnlyMoveTBPic = chkOnlyTBPic->isChecked();
    o.AutoDelFailImg = chkAutoDelFail->isChecked();
    o.MoveWapDesc = chkWapDesc->isChecked();
    o.AddSY = chkAddSY->isChecked();
    o.watermark = m_watermark;
    o.watermark.syPosition = trbTrans->value();
    o.watermark.syXPosition = trbX->value();
    o.watermark.syYPosition = trbY->value();
    o.watermark.ItemTitle = chkItemTitle->isChecked();
    // With the title option on, the text is left empty and the job uses the item title instead.
    o.watermark.SYText = o.watermark.ItemTitle ? QString() : edtSName->text();
    // The MD5 change is dropped whenever a watermark is on. This matches the checkbox being
    // disabled, and the job's own finish step also applies it only without a watermark.
    o.ChangePICMD5 = chkChangePICMD5->isChecked() && !o.AddSY;
    o.ImgHorizontal = chkHorImg->isChecked();
    o.AutoChangeImgSize = chkAutoChangeSize->isChecked();
    o.NewImgWidth = widthOr(edtNewWidth, 800);
    o.AutoChangeWirelessImgSize = chkWirelessImgWidth->isChecked();
    o.NewWirelessImgWidth = widthOr(edtWilrelessImgWidth, 600);
    return o;
}

bool TFmMovePic::isRunning() const
{
    return m_panel->isRunning();
}

bool TFmMovePic::waitForJob(int msecs)
{
    return m_panel->waitForEnd(msecs);
}

QString TFmMovePic::logText() const
{
    return m_panel->logText();
}

void TFmMovePic::Log(const QString &text)
{
    m_panel->log(text);
}

void TFmMovePic::modeChanged()
{
    const bool local = rbLocal->isChecked();
    const bool space = rbSpace->isChecked();
    // Choosing local resets the path to the data folder, discarding any edit made to it.
    if (local)
        edtLocalPath->setText(dataFolder());
    edtLocalPath->setEnabled(local);
    cbbWWName->setEnabled(space);
    btnRefreshList->setEnabled(space);
    // If no accounts are loaded yet, switching to mode 1 logs a hint and reads the list after a
    // short delay.
    if (space && cbbWWName->count() == 0)
        QTimer::singleShot(300, this, [this] {
            Log(QStringLiteral("直接把图片搬至淘宝空间,需要本机登录您店铺的旺旺号,并且一定得是主号,不能是E客服号."));
            refreshAccounts();
        });
}

// The account list is created on first use only, and null comes back when the process has no
// accounts service. Its listRead handler refills the combo box and re-enables refresh only if mode
// 1 is still chosen.
Web::AccountList *TFmMovePic::accountList()
{
    if (!m_accounts) {
        const auto accounts = Web::Accounts::process();
        if (!accounts)
            return nullptr;
        m_accounts = accounts->newAccountList();
        connect(m_accounts.get(), &Web::AccountList::listRead, this, [this](const Web::AccountList::List &list) {
            cbbWWName->clear();
            cbbWWName->addItems(list.entries);
            for (const QString &line : list.logLines)
                Log(line);
            btnRefreshList->setEnabled(rbSpace->isChecked());
        });
        connect(m_accounts.get(), &Web::AccountList::loginUrlRead, this, &TFmMovePic::loginAddressRead);
    }
    return m_accounts.get();
}

void TFmMovePic::refreshAccounts()
{
    Web::AccountList *list = accountList();
    if (!list)
        return;
    // The list stays cleared and refresh stays disabled until listRead arrives.
    cbbWWName->clear();
    btnRefreshList->setEnabled(false);
    list->read();   // the accounts come to listRead
}

void TFmMovePic::watermarkToggled(bool on)
{
    watermarkGroup->setEnabled(on);
    // Watermark and MD5 change exclude each other, both here and in options().
    chkChangePICMD5->setEnabled(!on);
    if (on)
        Log(QStringLiteral("提示：加水印功能目前仅对JPG格式图片有效。会有个图片显示JPG后缀，但实际不是JPG格式的，也未能加水印。"));
}

void TFmMovePic::openPreview()
{
    // The preview starts from the current widget values rather than m_watermark alone. If it is
    // not saved, nothing changes.
    TFmPicMark dlg(options().watermark, this);
    dlg.exec();
    if (!dlg.saved())
        return;
    const WatermarkSettings s = dlg.settings();
    m_watermark = s;
    trbTrans->setValue(s.syPosition);
    trbX->setValue(s.syXPosition);
    trbY->setValue(s.syYPosition);
    chkItemTitle->setChecked(s.ItemTitle);
    // With the title option on, the field keeps the marker the checkbox handler put there.
    if (!s.ItemTitle)
        edtSName->setText(s.SYText);
}

bool TFmMovePic::start()
{
    // Pressing start during a run does nothing and returns false.
    if (isRunning())
        return false;
    bool any = false;
    for (const MoveEntry &e : std::as_const(m_entries))
        any = any || e.checked;
    // At least one checked entry is needed; an empty list is refused the same way.
    if (m_entries.isEmpty() || !any) {
        App::showMessage(QStringLiteral("当前没有选择宝贝，不能开始！"));
        return false;
    }
    MovePicOptions o = options();
    // A watermark needs either the item title or a text of its own.
    if (o.AddSY && !o.watermark.ItemTitle && o.watermark.SYText.isEmpty()) {
        App::showMessage(QStringLiteral("选择了加水印，请一定要输入水印内容！"));
        return false;
    }
    // Mode 0 creates the folder and tests writing before any job exists. The job checks again,
    // including the shop subfolder.
    if (o.MoveType == 0) {
        if (!o.SavePath.endsWith(u'/'))
            o.SavePath += u'/';
        if (!QDir().mkpath(o.SavePath)) {
            App::showError(QDir::toNativeSeparators(o.SavePath) + QStringLiteral(" 创建目录失败,请重选目录！"));
            return false;
        }
        if (const QString reason = folderWriteProblem(o.SavePath); !reason.isEmpty()) {
            App::showError(folderProblemMessage(o.SavePath, reason));
            return false;
        }
    }
    if (o.MoveType == 1) {
        Web::AccountList *list = accountList();
        if (!list) {
            App::showMessage(QStringLiteral("程序没有可用的登录服务，不能搬至淘宝空间。"));
            return false;
        }
        // While a login request is pending, another start is refused, and the button stays
        // disabled until an address arrives.
        if (m_awaitingLogin)
            return false;
        // The options are captured now, so widget changes made while waiting never reach the job.
        m_awaitingLogin = o;
        btnMove->setEnabled(false);
        list->requestLoginUrl(o.UserName);   // tells the user on time-out
        return true;
    }
    startJob(o);
    return true;
}

// An address arriving with no pending start is ignored. An empty address re-enables the button and
// drops the start.
void TFmMovePic::loginAddressRead(const QString &, const QString &url)
{
    if (!m_awaitingLogin)
        return;
    MovePicOptions o = *m_awaitingLogin;
    m_awaitingLogin.reset();
    btnMove->setEnabled(true);
    if (url.isEmpty())
        return;
    o.loginurl = url;
    startJob(o);
}

// In mode 1, uploads are limited to the data folder and the chosen save path. The panel then runs
// the job.
void TFmMovePic::startJob(const MovePicOptions &o)
{
    auto *job = new TMovePicThr;
    job->setOptions(o);
    job->setShopID(m_shopId);
    job->setEntries(m_entries);
    job->setDelays(m_delays);
    job->setUploadRoots({App::appFile(QStringLiteral("data/")), o.SavePath});
    m_panel->start(job);
    // Recorded so that closing the dialog reports Accepted once any job has been started.
    m_started = true;
}

void TFmMovePic::stop()
{
    m_panel->stop();
}

void TFmMovePic::closeEvent(QCloseEvent *e)
{
    // During a run: the job stops, and the window goes once it has ended.
    if (!m_panel->mayClose()) {
        e->ignore();
        return;
    }
    // What the dialog keeps of the watermark.
    App::Config config;
    WatermarkSettings s = options().watermark;
    s.save(config);
    config.save();
    e->accept();
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

// Escape and every other reject go through closeEvent, so they cannot leave a running job behind
// either.
void TFmMovePic::reject()
{
    close();
}

} // namespace Pictures
