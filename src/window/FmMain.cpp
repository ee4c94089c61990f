// The main window's frame: its layout, start-up and first show, the saved
// size and place, and what tests and dialogs read from it.
#include "window/FmMain.h"
#include "window/FmMainShared.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemListModel.h"
#include "app/Language.h"
#include "app/Prompt.h"
#include "app/ui/UpgradeProgress.h"
#include "app/Schema.h"
#include "app/ServiceUrls.h"
#include "app/ShopTreeModel.h"
#include "app/Startup.h"
#include "window/ShopIcons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace Window {

using namespace App;

// The engine's words ("disk I/O error", "file is not a database") mean
// nothing to a seller: the fault of the file, said in ours, with the engine's
// text kept in brackets for support.
QString databaseErrorText(const QString &error)
{
    // The locked-database text is matched exactly and gets its own advice to close the other
    // programs using the file, without the file check below.
    if (error == QStringView(kDatabaseLockedText))
        return QString::fromUtf16(kDatabaseLockedText)
               + QStringLiteral("。请关闭正在使用数据库的其它程序(karvelo-cli、数据库工具)，然后再试。");
    const QString path = Database::programFile();
    DatabaseFault fault = databaseFault(path, error);
    // When the text alone gave Other or None, the file itself is inspected: a fault found there
    // wins, otherwise None becomes Other, so this path never reports no fault.
    if (fault == DatabaseFault::Other || fault == DatabaseFault::None) {
        // The text alone did not tell; the file may (tables gone, no database at all).
        const DatabaseFault ofFile = databaseFault(path);
        if (ofFile != DatabaseFault::None)
            fault = ofFile;
        else if (fault == DatabaseFault::None)
            fault = DatabaseFault::Other;
    }
    // That message names the missing tables in place of the engine's text.
    if (fault == DatabaseFault::NoItemTables)
        return databaseFaultMessage(fault, path, Schema::missingItemTables(path).join(QStringLiteral("、")));
    return databaseFaultMessage(fault, path, error);
}

// A greyed-out command says why, and what it will do once it is there.
QString comingLater(bool enabled, const QString &whatItDoes)
{
    // When disabled, the description is prefixed with the not-yet-available sentence; when
    // enabled, it is returned unchanged.
    return enabled ? whatItDoes : QStringLiteral("该功能尚未提供。将来可以") + whatItDoes;
}

QString shownText(QString text)
{
    // CRLF becomes LF before FixCharSet is applied.
    return FixCharSet(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TFmMain::TFmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_shops(new ShopTreeModel(this))
    , m_items(new ItemListModel(this))
{
    // kForm also serves as the section under which LoadLanguage looks up column captions.
    setObjectName(kForm);
    resize(1280, 800);
    m_shops->setIcons(shopIcons());

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(4);
    // m_pnlTop is used right after buildTopBar, just as the tree, list and info panel are used
    // right after buildCentre.
    buildTopBar();
    v->addWidget(m_pnlTop);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(4);
    buildCentre();
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splMain"));
    splitter->addWidget(m_tvShop);
    auto *centre = new QWidget(splitter);
    auto *cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(2);
    cv->addWidget(m_lvItem, 1);
    cv->addWidget(m_pnlInfo);
    splitter->addWidget(centre);
    // Only the centre grows with the window, and the shop tree keeps its width, starting at 240 of
    // 1100 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});
    middle->addWidget(splitter, 1);
    buildRightPanel();
    // On a low screen the batch buttons scroll rather than push the window taller.
    auto *rightScroll = new QScrollArea(central);
    rightScroll->setObjectName(QStringLiteral("sbRight"));
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->setWidgetResizable(true);
    // pnlRight is found by object name after buildRightPanel has run.
    QWidget *right = findChild<QWidget *>(QStringLiteral("pnlRight"));
    rightScroll->setWidget(right);
    // The width is the panel's own width plus room for a vertical scroll bar, so a scroll bar that
    // appears does not cover the buttons.
    rightScroll->setFixedWidth(right->width() + rightScroll->verticalScrollBar()->sizeHint().width());
    rightScroll->setMinimumHeight(80);
    middle->addWidget(rightScroll);
    v->addLayout(middle, 1);
    buildBottomPanel();
    v->addWidget(findChild<QWidget *>(QStringLiteral("pnlBottom")));
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_status = new QLabel(statusBar());
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(kStatusPanelWidth);
    statusBar()->addWidget(m_status, 1);

    buildMenus();

    // Single-shot with a 1-second interval: tmrRunTimer runs once, one second after FormShow
    // starts it.
    m_tmrRun = new QTimer(this);
    m_tmrRun->setObjectName(QStringLiteral("tmrRun"));
    m_tmrRun->setSingleShot(true);
    m_tmrRun->setInterval(1000);
    connect(m_tmrRun, &QTimer::timeout, this, &TFmMain::tmrRunTimer);

    setWindowTitle(defaultFormCaption());
    LayoutDownloadButtons();
    setToolTips();
    // Restored last, after the splitter and all widgets exist, so the saved splitter state has
    // panes to apply to.
    restoreWindowState();
}

// Kept in qzConfig.ini beside the dialogs' settings, as text the window wrote.
static const QString kWindowSection = QStringLiteral("MainWindow");

void TFmMain::restoreWindowState()
{
    const Config config;
    // Both values are stored as base64 text; an empty value decodes to an empty array and is
    // skipped.
    const QByteArray geometry = QByteArray::fromBase64(config.text(kWindowSection, QStringLiteral("Geometry")).toLatin1());
    const QByteArray splitter = QByteArray::fromBase64(config.text(kWindowSection, QStringLiteral("Splitter")).toLatin1());
    if (auto *s = findChild<QSplitter *>(QStringLiteral("splMain")); s && !splitter.isEmpty())
        s->restoreState(splitter);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The saved geometry is kept only when it restores and the frame overlaps the primary screen's
    // available area; with no primary screen, that area is taken as 1280×800.
    if (!geometry.isEmpty() && restoreGeometry(geometry) && available.intersects(frameGeometry()))
        return;
    // First start (or a place no screen shows any more): as large as wanted,
    // never larger than the screen's free area, title bar included.
    const QSize wanted(1280, 800);
    const int frame = 40;
    // Example: an available area of 1366×728 gives a size of 1280×688, which is 728 minus the
    // 40-pixel frame allowance.
    const QSize size(std::min(wanted.width(), available.width()), std::min(wanted.height(), available.height() - frame));
    resize(size);
    // For the 688 example the offset is (688+40)/2 − 20 = 344, half the height, so the window is
    // centred on the available area.
    move(available.center() - QPoint(size.width() / 2, (size.height() + frame) / 2 - frame / 2));
}

void TFmMain::saveWindowState() const
{
    Config config;
    // Geometry and splitter state are written together in a single save.
    config.setText(kWindowSection, QStringLiteral("Geometry"), QString::fromLatin1(saveGeometry().toBase64()));
    if (const auto *s = findChild<QSplitter *>(QStringLiteral("splMain")))
        config.setText(kWindowSection, QStringLiteral("Splitter"), QString::fromLatin1(s->saveState().toBase64()));
    config.save();
}

void TFmMain::closeEvent(QCloseEvent *event)
{
    // A window that failed to start keeps what the user had before.
    if (!m_closing && isVisible())
        saveWindowState();
    QMainWindow::closeEvent(event);
}

TFmMain::~TFmMain() = default;

QPushButton *TFmMain::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

QAction *TFmMain::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

const QList<TShop> &TFmMain::ShopList() const
{
    return m_shops->shops();
}

QString TFmMain::statusText() const
{
    return m_status->text();
}

QString TFmMain::infoText() const
{
    return m_lblInfo->text();
}

bool TFmMain::infoVisible() const
{
    return !m_pnlInfo->isHidden();
}

void TFmMain::requestClose()
{
    // Queued: the remaining start-up steps still run, the window closes once
    // the event loop runs.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TFmMain::FormCreate()
{
    // keepOpen collects every failure below; the steps continue after one, so later messages are
    // still shown.
    bool keepOpen = true;
    loadServiceUrls();
    // When started from inside an archive, the user is told and the window is queued to close.
    if (isRunFromArchive(AppPath())) {
        QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShort));
        showMessage(FixCharSet(archiveMessage()));
        requestClose();
        keepOpen = false;
    }
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShop));
    LoadLanguage();

    const OpenDatabaseResult opened = OpenDatabase();
    m_databaseFileName = opened.fileName;
    if (opened.titleShort)
        QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kTitleShort));
    for (const QString &message : opened.messages)
        showError(message);
    // A database that failed to open, or that asked to close, stops start-up; only an opened
    // database is upgraded below.
    if (opened.closeRequested || !opened.ok) {
        requestClose();
        keepOpen = false;
    }
    if (opened.ok) {
        try {
            // The schema upgrade and the page enlargement share one progress dialog, and either
            // can throw.
            UpgradeProgress progress(this);
            Schema::UpgradeSchema(db(), progress.callback());
            // Older files get the larger pages once, when the disk has room for it.
            const Schema::PageSizeChange pages = Schema::enlargePages(db(), progress.callback());
            // Only a shortage of space or a failure is reported; other outcomes stay silent.
            if (pages.outcome == Schema::PageSizeChange::Outcome::ShortOfSpace
                || pages.outcome == Schema::PageSizeChange::Outcome::Failed)
                showMessage(pages.message);
        } catch (const Schema::UpgradeError &e) {
            showError(e.message());
            requestClose();
            keepOpen = false;
        } catch (const DbError &e) {
            showError(upgradeFailedMessage(Database::programFile(), e.message()));
            requestClose();
            keepOpen = false;
        }
    }

    m_lblInfo->clear();
    setWindowTitle(FixCharSet(QString::fromUtf8(kMainCaption)));
    QGuiApplication::setApplicationDisplayName(windowTitle());
    LayoutDownloadButtons();
    // FormShow and closeEvent read this flag, so a failed start loads no data and saves no window
    // state.
    m_closing = !keepOpen;
    return keepOpen;
}

void TFmMain::LoadLanguage()
{
    App::LoadLanguage(this);
    const Language lang;
    // Each caption is looked up as lvItem_Column_<n> under the form's name, with the current
    // caption as fallback; column 2, for example, uses "lvItem_Column_2".
    for (int c = 0; c < ItemListModel::ColumnCount; ++c) {
        const QString current = m_items->headerData(c, Qt::Horizontal).toString();
        m_items->setHeaderData(c, Qt::Horizontal,
                               lang.text(kForm, QStringLiteral("lvItem_Column_%1").arg(c), current));
    }
}

void TFmMain::LayoutDownloadButtons()
{
    const SwitchButtons switches = switchButtons();
    button(QStringLiteral("btnExportISBN"))->setVisible(switches.isbn);
    button(QStringLiteral("btnDownAliProp"))->setVisible(switches.aliProperties);

    QList<TopBarButton> bar;
    for (QPushButton *b : std::as_const(m_topButtons))
        bar << TopBarButton{!b->isHidden(), std::max(b->sizeHint().width() + 12, 88)};
    const QList<int> lefts = App::LayoutDownloadButtons(bar, 0);
    for (int i = 0; i < m_topButtons.size(); ++i)
        if (lefts.at(i) >= 0)
            m_topButtons.at(i)->setGeometry(lefts.at(i), 3, bar.at(i).width, kTopButtonHeight);
}

void TFmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent runs on every show, but FormShow runs only on the first.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFmMain::FormShow()
{
    if (m_closing)
        return;
    // The timer starts before loading, so the first-run notice comes no sooner than a second
    // later, even when loading fails.
    m_tmrRun->start();
    try {
        LoadData();
    } catch (const DbError &e) {
        showError(FixCharSet(QStringLiteral("加载数据出错：")) + databaseErrorText(e.message()));
    } catch (const std::exception &e) {
        showError(FixCharSet(QStringLiteral("加载数据出错：") + QString::fromUtf8(e.what())));
    }
}

void TFmMain::tmrRunTimer()
{
    m_tmrRun->stop();
    const int shops = m_shops->rowCount();
    // The shop count decides both the first-run notice and the red help button.
    if (showFirstRunNotice(shops)) {
        showInfo(firstRunNotice());
        emit helpRequested();
    }
    QPushButton *help = button(QStringLiteral("btnHelp"));
    // Red is an invitation to click: only once there is a page to show.
    if (highlightHelpButton(shops) && help->isEnabled()) {
        QPalette pal = help->palette();
        pal.setColor(QPalette::ButtonText, Qt::red);
        help->setPalette(pal);
    }
}

void TFmMain::showInfo(const QString &text)
{
    // shownText normalises line breaks before the info panel is shown.
    m_lblInfo->setText(shownText(text));
    m_pnlInfo->show();
}

} // namespace Window
