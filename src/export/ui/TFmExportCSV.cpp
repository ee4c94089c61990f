/*
 * Builds the CSV package export dialog and drives one export run. The first tab holds the save
 * path, the package type, the option boxes, a JobPanel that runs the job and the start and close
 * buttons. The second tab holds batch editors that reopen the checked items, and because the
 * export reads the rows again, their edits reach the next package. startExport saves the options,
 * checks the path, configures a TExportCSV2015_thr and hands it to the panel. onProgress then
 * moves the bar and the status line, and onFinished reports the outcome, remembers the folder
 * unless the run failed and accepts the dialog.
 */
#include "export/ui/TFmExportCSV.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "edit/ui/TFmBatchEdit.h"
#include "edit/ui/TFmEditDesc.h"
#include "edit/ui/TFmEditItemTitle.h"
#include "edit/ui/TFmPrice.h"
#include "export/ClassicPackage.h"
#include "app/ui/SafeOpener.h"
#include "export/ExportPaths.h"
#include "web/TextUtils.h"

#include <QCheckBox>
#include <QDir>
#include "app/ui/SafeOpener.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

namespace Export {

TFmExportCSV::TFmExportCSV(const App::TShop &shop, const QList<ListEntry> &entries, QWidget *parent)
    : QDialog(parent), m_shop(shop), m_entries(entries)
{
    setWindowTitle(QStringLiteral("导出CSV数据包"));
    setModal(true);
    auto *tabs = new QTabWidget(this);

    // Page 1: the export.
    auto *page = new QWidget(tabs);
    auto *pageLayout = new QVBoxLayout(page);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("保存路径："), page));
    m_edtSavePath = new QLineEdit(page);
    m_edtSavePath->setObjectName(QStringLiteral("edtSavePath"));
    pathRow->addWidget(m_edtSavePath, 1);
    m_btnBrowse = new QPushButton(QStringLiteral("浏览"), page);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    pathRow->addWidget(m_btnBrowse);
    pageLayout->addLayout(pathRow);

    auto *typeBox = new QGroupBox(QStringLiteral("数据包类型"), page);
    auto *typeLayout = new QHBoxLayout(typeBox);
    m_rbTaobao = new QRadioButton(QStringLiteral("淘宝助理CSV数据包"), typeBox);
    m_rbAlibaba = new QRadioButton(QStringLiteral("阿里巴巴商机助理CSV数据包"), typeBox);
    m_rbTaobao->setChecked(true);
    typeLayout->addWidget(m_rbTaobao);
    typeLayout->addWidget(m_rbAlibaba);
    pageLayout->addWidget(typeBox);

    auto *optionBox = new QGroupBox(page);
    auto *grid = new QGridLayout(optionBox);
    // Creates one option check box in the grid cell (row, col) under the given object name and
    // returns it, so each member below is set up in one line.
    const auto check = [&](const char *name, const char *caption, int row, int col) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), optionBox);
        c->setObjectName(QString::fromLatin1(name));
        grid->addWidget(c, row, col);
        return c;
    };
    m_chkProperties = check("chkProperties", "带宝贝属性", 0, 0);
    m_chkSellPro = check("chkSellPro", "带销售属性", 0, 1);
    m_chkFillPro = check("chkFillPro", "带自填属性", 0, 2);
    m_chkAddDesc = check("chkAddDesc", "带宝贝详情", 1, 0);
    m_chkCustomSkuName = check("chkCustomSkuName", "带自定义名称", 1, 1);
    m_chkFoodProperties = check("chkFoodProperties", "带食品属性", 1, 2);
    m_chkWapDesc = check("chkWapDesc", "带无线详情", 2, 0);
    m_chkSellPromise = check("chkSellPromise", "退换货承诺", 3, 0);
    m_chkNewPrepay = check("chkNewPrepay", "服务保障(七天退换)", 3, 1);
    pageLayout->addWidget(optionBox);

    auto *oldMethod = new QPushButton(
        QStringLiteral("点击此处使用老方法导出经典格式淘宝CSV数据包 (助理5.5以前,支持大部分外部网站)"), page);
    oldMethod->setObjectName(QStringLiteral("btnOldMethod"));
    oldMethod->setFlat(true);
    // The link ends the dialog with OldMethod only while no export runs, and exportItems passes
    // that result on to its caller.
    connect(oldMethod, &QPushButton::clicked, this, [this] {
        if (!isRunning())
            done(OldMethod);
    });
    pageLayout->addWidget(oldMethod);

    // No log here: the status line shows the latest line, and "开始导出"
    // turns into "取消" while the export runs.
    m_panel = new App::JobPanel(page);
    // The panel keeps no log and hides its own stop button because m_btnStart does the cancelling.
    // It does not follow the job's progress because onProgress sets the bar itself, and its Refuse
    // close mode is what reject consults through mayClose.
    m_panel->logView()->setVisible(false);
    m_panel->setLogCap(0);
    m_panel->stopButton()->setVisible(false);
    m_panel->setFollowsJobProgress(false);
    m_panel->setCloseMode(App::JobPanel::CloseMode::Refuse);
    pageLayout->addWidget(m_panel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnStart = new QPushButton(QStringLiteral("开始导出"), page);
    m_btnStart->setObjectName(QStringLiteral("btnStart"));
    QFont bold = m_btnStart->font();
    bold.setBold(true);
    m_btnStart->setFont(bold);
    m_btnStart->setDefault(true);
    m_btnClose = new QPushButton(QStringLiteral("关  闭"), page);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(m_btnStart);
    buttons->addWidget(m_btnClose);
    pageLayout->addLayout(buttons);
    tabs->addTab(page, QStringLiteral("导出数据包"));

    // Page 2: the batch editors on the same checked items; the export reads
    // the rows afresh, so what is edited here goes into the next package.
    auto *editPage = new QWidget(tabs);
    auto *editLayout = new QVBoxLayout(editPage);
    // Each editor button is a caption, an object name and a member function; the loop below
    // connects every click straight to that member.
    const struct {
        const char *name;
        const char *caption;
        void (TFmExportCSV::*open)();
    } editors[] = {
        {"btnEditTitle", "批量编辑宝贝标题", &TFmExportCSV::editTitles},
        {"btnEditDesc", "批量编辑宝贝描述", &TFmExportCSV::editDescriptions},
        {"btnEditSelling", "批量编辑宝贝卖点", &TFmExportCSV::editSellingPoints},
        {"btnEditQuantity", "批量编辑宝贝数量", &TFmExportCSV::editQuantities},
        {"btnEditPrice", "批量编辑宝贝价格", &TFmExportCSV::editPrices},
        {"btnEditOther", "批量编辑其它项目", &TFmExportCSV::editOther},
    };
    for (const auto &e : editors) {
        auto *b = new QPushButton(QString::fromUtf8(e.caption), editPage);
        b->setObjectName(QString::fromLatin1(e.name));
        connect(b, &QPushButton::clicked, this, e.open);
        // Every editor button is registered with the panel through addIdleOnly.
        m_panel->addIdleOnly(b);
        editLayout->addWidget(b);
    }
    editLayout->addStretch(1);
    tabs->addTab(editPage, QStringLiteral("导出前批量编辑"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(m_status);

    // Show: the saved options, the target.
    const App::Config config;
    // Seven option boxes come from the saved settings. The two service boxes are not restored:
    // they always start unchecked and checked, the same reset the package type switch applies.
    const PackageOptions o = readExportOptions(config.ini());
    m_chkProperties->setChecked(o.properties);
    m_chkSellPro->setChecked(o.sellPro);
    m_chkFillPro->setChecked(o.fillPro);
    m_chkAddDesc->setChecked(o.addDesc);
    m_chkCustomSkuName->setChecked(o.customSkuName);
    m_chkFoodProperties->setChecked(o.foodProperties);
    m_chkWapDesc->setChecked(o.wapDesc);
    m_chkSellPromise->setChecked(false);
    m_chkNewPrepay->setChecked(true);
    // For an imported package the path is the shop's stored address and cannot be edited or
    // browsed.
    if (m_shop.ShopType2 == App::PlatformCsv) {
        // An imported package is written back over its own file and picture folder.
        m_edtSavePath->setText(m_shop.ShopURL);
        m_edtSavePath->setEnabled(false);
        m_btnBrowse->setEnabled(false);
    } else {
        m_edtSavePath->setText(QDir::toNativeSeparators(defaultSavePath(PackageKind::Taobao)));
    }

    // Switching the package type resets both service options and disables them for Alibaba. A shop
    // that is not an imported package also gets the default path for the newly chosen kind.
    connect(m_rbAlibaba, &QRadioButton::toggled, this, [this](bool alibaba) {
        m_chkSellPromise->setChecked(false);
        m_chkNewPrepay->setChecked(true);
        m_chkSellPromise->setEnabled(!alibaba);
        m_chkNewPrepay->setEnabled(!alibaba);
        if (m_shop.ShopType2 != App::PlatformCsv)
            m_edtSavePath->setText(QDir::toNativeSeparators(
                defaultSavePath(alibaba ? PackageKind::Alibaba : PackageKind::Taobao)));
    });
    connect(m_btnBrowse, &QPushButton::clicked, this, &TFmExportCSV::browse);
    connect(m_btnStart, &QPushButton::clicked, this, &TFmExportCSV::startExport);
    connect(m_btnClose, &QPushButton::clicked, this, &TFmExportCSV::reject);
    connect(m_panel, &App::JobPanel::jobLine, this, &TFmExportCSV::showStatus);
    connect(m_panel, &App::JobPanel::ended, this, &TFmExportCSV::onFinished);
}

bool TFmExportCSV::warnIfFieldFilesMissing()
{
    // Returns false, with no notice, only when both files are present.
    if (App::hasSwitchFile(QStringLiteral("csvField.dat")) && App::hasSwitchFile(QStringLiteral("ppCsvField.dat")))
        return false;
    App::showMessage(QStringLiteral("找不到 csvField.dat 或 ppCsvField.dat 文件\r\n这样可能会导致不能导出，"
                                    "请重新在软件压缩包里找出这二个文件并放到软件目录里！"));
    return true;
}

// The notice's result is ignored, so the export goes on either way. Every id becomes a checked
// entry in the given order, and csvType is read before the dialog runs and written back after it.
// Example: passing 1 checks Alibaba through setCsvType, and 2 comes back.
int TFmExportCSV::exportItems(QWidget *parent, const App::TShop &shop, const QList<qint64> &checkedIds, int *csvType)
{
    warnIfFieldFilesMissing();
    QList<ListEntry> entries;
    for (const qint64 id : checkedIds)
        entries.append({id, true});
    TFmExportCSV dlg(shop, entries, parent);
    if (csvType)
        dlg.setCsvType(*csvType);
    const int result = dlg.exec();
    if (csvType)
        *csvType = dlg.csvType();
    return result;
}

// Keeps list order and skips unchecked entries, so the editors see the same items the export
// writes.
QList<qint64> TFmExportCSV::checkedIds() const
{
    QList<qint64> ids;
    for (const ListEntry &e : m_entries)
        if (e.checked)
            ids << e.id;
    return ids;
}

void TFmExportCSV::editTitles()
{
    Edit::TFmEditItemTitle dlg(checkedIds(), this);
    dlg.exec();
}

void TFmExportCSV::editDescriptions()
{
    // The same editor serves both descriptions (0) and selling points (1, below).
    Edit::TFmEditDesc dlg(checkedIds(), 0, this);
    dlg.exec();
}

void TFmExportCSV::editSellingPoints()
{
    Edit::TFmEditDesc dlg(checkedIds(), 1, this);
    dlg.exec();
}

void TFmExportCSV::editQuantities()
{
    Edit::TFmQuantity dlg(checkedIds(), this);
    dlg.exec();
}

void TFmExportCSV::editPrices()
{
    Edit::TFmPrice dlg(checkedIds(), 0, this);
    dlg.exec();
}

void TFmExportCSV::editOther()
{
    Edit::TFmBatchEdit dlg(checkedIds(), m_shop, this);
    dlg.exec();
}

// Only 0 selects Taobao; any other value selects Alibaba.
void TFmExportCSV::setCsvType(int type)
{
    (type == 0 ? m_rbTaobao : m_rbAlibaba)->setChecked(true);
}

// Never returns 1: PaiPai is shown and reported as the Alibaba package.
int TFmExportCSV::csvType() const { return m_rbAlibaba->isChecked() ? 2 : 0; }

TFmExportCSV::~TFmExportCSV() = default;

bool TFmExportCSV::isRunning() const { return m_panel->isRunning(); }

QString TFmExportCSV::savePath() const { return m_edtSavePath->text(); }

void TFmExportCSV::setSavePath(const QString &path) { m_edtSavePath->setText(path); }

PackageOptions TFmExportCSV::options() const
{
    PackageOptions o;
    o.properties = m_chkProperties->isChecked();
    o.sellPro = m_chkSellPro->isChecked();
    o.fillPro = m_chkFillPro->isChecked();
    o.addDesc = m_chkAddDesc->isChecked();
    o.customSkuName = m_chkCustomSkuName->isChecked();
    o.foodProperties = m_chkFoodProperties->isChecked();
    o.wapDesc = m_chkWapDesc->isChecked();
    o.sellPromise = m_chkSellPromise->isChecked();
    o.newPrepay = m_chkNewPrepay->isChecked();
    return o;
}

void TFmExportCSV::browse()
{
    // The dialog starts from the trimmed path in forward slashes. An empty field falls back to the
    // Taobao default path whatever type is chosen, and cancelling the dialog leaves the field
    // unchanged.
    const QString start = QDir::fromNativeSeparators(Web::Trim(m_edtSavePath->text()));
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存数据包"), start.isEmpty() ? defaultSavePath(PackageKind::Taobao) : start,
        csvType() == 0 ? QStringLiteral("淘宝CSV文件(*.csv)") : QStringLiteral("阿里巴巴CSV文件(*.csv)"));
    if (!chosen.isEmpty())
        m_edtSavePath->setText(QDir::toNativeSeparators(chosen));
}

void TFmExportCSV::showStatus(const QString &text)
{
    // Prefixes minutes and seconds, e.g. "07:42 text".
    m_status->setText(QTime::currentTime().toString(QStringLiteral("mm:ss")) + u' ' + text);
}

void TFmExportCSV::startExport()
{
    // While a job runs the same button cancels it. The job still ends through the panel's ended
    // signal, so onFinished restores the button text.
    if (isRunning()) {
        m_panel->stop();
        m_btnStart->setText(QStringLiteral("正在取消..."));
        return;
    }
    const PackageOptions o = options();
    // Options are saved before the path check, so they persist even when the path is refused.
    App::Config config;
    writeExportOptions(config.ini(), o);
    config.save();

    // The second argument tells the check that the target is an imported package's own file.
    const PathCheck check = checkSavePath(QDir::fromNativeSeparators(m_edtSavePath->text()),
                                          m_shop.ShopType2 == App::PlatformCsv);
    if (!check.ok) {
        App::showError(check.message);
        return;
    }

    auto *job = new TExportCSV2015_thr;
    job->setSavePath(check.savePath);
    job->setIMGPath(check.pictureDir);
    job->setCSVType(csvType());
    job->setLoginId(alibabaLoginId());
    job->setExportType(0);
    job->setShop(m_shop);
    job->setEntries(m_entries);
    job->setExportEncode(1);
    job->setOptions(o);
    job->setTBSellPromiss(o.sellPromise);
    job->setTBNewPrepay(o.newPrepay);
    // Connected directly because the panel was told not to follow job progress.
    connect(job, &App::Job::progress, this, &TFmExportCSV::onProgress);

    QProgressBar *bar = m_panel->progressBar();
    // The range counts every entry, checked or not, plus one. With 40 entries it runs from 0 to
    // 41, and onFinished jumps it to the maximum however far the job got.
    bar->setRange(0, int(m_entries.size()) + 1);
    bar->setValue(0);
    bar->setVisible(true);
    m_btnStart->setText(QStringLiteral("取消"));
    m_btnClose->setEnabled(false);
    m_panel->start(job);
}

void TFmExportCSV::onProgress(qint64 n, qint64)
{
    m_panel->progressBar()->setValue(int(n));
    showStatus(TExportCSV2015_thr::progressText(n));
}

void TFmExportCSV::onFinished()
{
    // The panel still holds the job started in startExport, so its outcome and path can be read
    // here.
    const TExportCSV2015_thr *job = m_panel->jobAs<TExportCSV2015_thr>();
    QProgressBar *bar = m_panel->progressBar();
    bar->setValue(bar->maximum());
    m_btnClose->setEnabled(true);
    m_btnStart->setText(QStringLiteral("开始导出"));
    const QString summary = job->summaryText();
    showStatus(summary);
    const auto outcome = job->outcome();
    const QString savePath = job->SavePath();
    // The folder is remembered for every outcome except Failed.
    if (outcome != TExportCSV2015_thr::Outcome::Failed) {
        App::Config config;
        rememberPackageFolder(config.ini(), savePath);
        config.save();
    }
    if (outcome == TExportCSV2015_thr::Outcome::Failed) {
        App::showError(summary);
    } else if (outcome == TExportCSV2015_thr::Outcome::Exported) {
        // The seller's next step is in that folder: offer to open it.
        if (App::askYesNo(summary + QStringLiteral("\n\n是否打开数据包所在的文件夹？")))
            App::openStoredAddress(savePath);
    } else {
        App::showMessage(summary);
    }
    // Accepted after every run, failed ones included, so exportItems returns Accepted and never
    // OldMethod here.
    accept();
}

void TFmExportCSV::reject()
{
    // With the Refuse close mode the panel keeps Esc and the close box from ending the dialog
    // while a job runs.
    if (!m_panel->mayClose())
        return;
    QDialog::reject();
}

} // namespace Export
