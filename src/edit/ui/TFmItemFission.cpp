/*
 * Lays out a tabbed dialog whose settings page, black- and white-list pages and progress page feed
 * one fission run over the item list captured at construction. The constructor builds every
 * control, then loadSettings fills them from the Config section "Fission" and two word-list files.
 * The close button runs saveSettings before closing, while Escape and the window frame close
 * without saving. start turns the controls into FissionOptions through options(), puts them with
 * the entries into a FissionJob and hands it to the JobPanel, whose ended signal reaches ended()
 * for the closing log lines. closeEvent and reject both ask the panel's mayClose first.
 */
#include "TFmItemFission.h"

#include "app/Config.h"
#include "app/ui/JobPanel.h"
#include "app/WordList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Edit {

namespace {
constexpr int kLogMaxLines = 3000;
// Config section for every setting of this dialog, including the SearchUrl that start reads but
// never writes.
const QString kSection = QStringLiteral("Fission");

// Prefix used for both the job's lines and the dialog's own: the date as eight digits, the time, a
// colon and two spaces, then the text.
QString stampedLine(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + QStringLiteral(":  ") + text;
}
} // namespace

// m_entries is a copy taken now, so every run started from this dialog sees the list as it was
// when the dialog opened.
TFmItemFission::TFmItemFission(const QList<ListEntry> &entries, QWidget *parent)
    : QDialog(parent), m_entries(entries)
{
    setWindowTitle(QStringLiteral("宝贝裂变"));
    auto *root = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(m_pages, 1);

    auto *settings = new QWidget;
    auto *sl = new QVBoxLayout(settings);
    sl->addWidget(new QLabel(QStringLiteral("此功能可以把一个宝贝分裂成若干个不同的宝贝。"), settings));
    auto *maxRow = new QHBoxLayout;
    m_leMaxCount = new QLineEdit(QStringLiteral("100"), settings);
    m_leMaxCount->setObjectName(QStringLiteral("leMaxCount"));
    maxRow->addWidget(new QLabel(QStringLiteral("每个宝贝最多只裂变"), settings));
    maxRow->addWidget(m_leMaxCount);
    maxRow->addWidget(new QLabel(QStringLiteral("个宝贝"), settings));
    maxRow->addStretch(1);
    sl->addLayout(maxRow);
    auto *brandBox = new QGroupBox(QStringLiteral("新标题名称中包含该类目下品牌名称时的处理方法"), settings);
    brandBox->setObjectName(QStringLiteral("rgBrand"));
    auto *bl = new QVBoxLayout(brandBox);
    // Button ids 0 to 3 follow the order of choices. options() casts the checked id to BrandRule
    // and saveSettings stores it as rgBrand, so reordering choices changes the meaning of saved
    // settings. Id 3 is the one that enables the new-name edit.
    m_rgBrand = new QButtonGroup(this);
    const QStringList choices{QStringLiteral("不处理，照用"), QStringLiteral("删除品牌名称"), QStringLiteral("弃用该标题"),
                              QStringLiteral("把原品牌名称统一改为：")};
    for (int i = 0; i < choices.size(); ++i) {
        auto *b = new QRadioButton(choices[i], brandBox);
        b->setObjectName(QStringLiteral("rbBrand%1").arg(i));
        m_rgBrand->addButton(b, i);
        bl->addWidget(b);
    }
    m_edtNewBrandName = new QLineEdit(brandBox);
    m_edtNewBrandName->setObjectName(QStringLiteral("edtNewBrandName"));
    bl->addWidget(m_edtNewBrandName);
    sl->addWidget(brandBox);
    m_chkBlack = new QCheckBox(QStringLiteral("启用黑名单检测 (在上面的黑名单设置选卡里设置黑名单关键字)"), settings);
    m_chkBlack->setObjectName(QStringLiteral("chkBlackList"));
    m_chkWhite = new QCheckBox(QStringLiteral("启用白名单检测 (在上面的白名单设置选卡里设置白名单关键字)"), settings);
    m_chkWhite->setObjectName(QStringLiteral("chkWriteList"));
    sl->addWidget(m_chkBlack);
    sl->addWidget(m_chkWhite);
    sl->addStretch(1);
    m_pages->addTab(settings, QStringLiteral("功能/设置"));

    const auto listPage = [this](const QString &caption, const QString &hint, const QString &name) {
        auto *page = new QWidget;
        auto *l = new QVBoxLayout(page);
        l->addWidget(new QLabel(hint, page));
        auto *memo = new QPlainTextEdit(page);
        memo->setObjectName(name);
        l->addWidget(memo, 1);
        m_pages->addTab(page, caption);
        return memo;
    };
    m_mmoBlackList = listPage(QStringLiteral("黑名单设置"),
                              QStringLiteral("黑名单可以设定新的宝贝名称不能带有以下任一关键字。下面列表每行一个关键字。"),
                              QStringLiteral("mmoBlackList"));
    m_mmoWriteList = listPage(QStringLiteral("白名单设置"),
                              QStringLiteral("白名单可以设定新的宝贝名称必须带有以下任一关键字。下面列表每行一个关键字。"),
                              QStringLiteral("mmoWriteList"));

    // Created without a parent; addTab reparents it into the tab widget.
    m_panel = new App::JobPanel;
    m_panel->setLogCap(kLogMaxLines);
    m_panel->setJobLineFormat(stampedLine);
    m_panel->setOwnLineFormat(stampedLine);
    m_panel->setStopLine(QStringLiteral("正在终止线程，请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    m_pages->addTab(m_panel, QStringLiteral("进度/日志"));

    auto *buttons = new QHBoxLayout;
    m_btnStart = new QPushButton(QStringLiteral("开始分裂"), this);
    m_btnStart->setObjectName(QStringLiteral("btnStartFission"));
    // The stop button belongs to the panel but sits in the dialog's own button row.
    QPushButton *btnStop = m_panel->stopButton();
    btnStop->setObjectName(QStringLiteral("btnStop"));
    auto *btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch(1);
    buttons->addWidget(m_btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    m_panel->addIdleOnly(m_btnStart);

    // Only id 3 matters: checking any other button unticks 3, and that toggle disables the edit
    // again.
    connect(m_rgBrand, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (id == 3)
            m_edtNewBrandName->setEnabled(on);
    });
    connect(m_btnStart, &QPushButton::clicked, this, &TFmItemFission::start);
    // Settings are saved even if closeEvent then refuses to close because the panel does not allow
    // it.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        saveSettings();
        close();
    });
    connect(m_panel, &App::JobPanel::ended, this, &TFmItemFission::ended);
    resize(620, 480);
    // Runs after the idToggled connection exists, so restoring choice 3 enables the edit through
    // the signal.
    loadSettings();
}

void TFmItemFission::loadSettings()
{
    const App::Config cfg;
    m_leMaxCount->setText(QString::number(cfg.integer(kSection, QStringLiteral("MaxCount"))));
    m_chkBlack->setChecked(cfg.flag(kSection, QStringLiteral("EnableBlackList")));
    m_chkWhite->setChecked(cfg.flag(kSection, QStringLiteral("EnableWriteList")));
    const int brand = cfg.integer(kSection, QStringLiteral("rgBrand"));
    // A stored choice outside 0..3 falls back to the first button; for example a stored 7 checks
    // button 0.
    if (QAbstractButton *b = m_rgBrand->button(brand >= 0 && brand <= 3 ? brand : 0))
        b->setChecked(true);
    m_edtNewBrandName->setText(cfg.text(kSection, QStringLiteral("NewBrandName")));
    // Needed because no button starts checked: restoring choice 0 toggles only id 0, which would
    // leave the edit enabled unless it is set here.
    m_edtNewBrandName->setEnabled(m_rgBrand->checkedId() == 3);
    m_mmoBlackList->setPlainText(App::readWordList(QString::fromLatin1(App::kFissionBlackList)).join(u'\n'));
    m_mmoWriteList->setPlainText(App::readWordList(QString::fromLatin1(App::kFissionWriteList)).join(u'\n'));
    m_pages->setCurrentIndex(0);
}

void TFmItemFission::saveSettings() const
{
    // The same defaults as reading: an unparsable limit is stored as 100.
    App::Config cfg;
    cfg.setInteger(kSection, QStringLiteral("MaxCount"), options().maxCount);
    cfg.setFlag(kSection, QStringLiteral("EnableBlackList"), m_chkBlack->isChecked());
    cfg.setFlag(kSection, QStringLiteral("EnableWriteList"), m_chkWhite->isChecked());
    // checkedId is -1 when no button is checked; that case is stored as 0.
    cfg.setInteger(kSection, QStringLiteral("rgBrand"), std::max(0, m_rgBrand->checkedId()));
    cfg.setText(kSection, QStringLiteral("NewBrandName"), m_edtNewBrandName->text());
    cfg.save();
    App::writeWordList(QString::fromLatin1(App::kFissionBlackList), m_mmoBlackList->toPlainText().split(u'\n'));
    App::writeWordList(QString::fromLatin1(App::kFissionWriteList), m_mmoWriteList->toPlainText().split(u'\n'));
}

// Reads the controls at the moment of the call. The limit is trimmed and parsed as an int: " 250 "
// gives 250, "abc" gives 100, and zero or negative numbers pass through as typed. The keyword
// lists are filled only when their check box is ticked; otherwise they keep FissionOptions'
// defaults.
FissionOptions TFmItemFission::options() const
{
    FissionOptions o;
    bool ok = false;
    const int max = m_leMaxCount->text().trimmed().toInt(&ok);
    o.maxCount = ok ? max : 100;
    o.brand = BrandRule(std::max(0, m_rgBrand->checkedId()));
    o.newBrandName = m_edtNewBrandName->text();
    if (m_chkBlack->isChecked())
        o.blackList = fissionKeywords(m_mmoBlackList->toPlainText());
    if (m_chkWhite->isChecked())
        o.whiteList = fissionKeywords(m_mmoWriteList->toPlainText());
    return o;
}

void TFmItemFission::log(const QString &text)
{
    m_panel->log(text);
}

void TFmItemFission::start()
{
    // A second start while a job runs is ignored here, on top of the start button being registered
    // with the panel as idle-only.
    if (m_panel->isRunning())
        return;
    log(QStringLiteral("程序开始执行..."));
    m_pages->setCurrentWidget(m_panel);
    auto *job = new FissionJob;
    job->setEntries(m_entries);
    job->setOptions(options());
    // An empty or blank SearchUrl leaves the job's own search address untouched.
    const QString url = App::Config().text(kSection, QStringLiteral("SearchUrl")).trimmed();
    if (!url.isEmpty())
        job->setSearchUrl(url);
    m_panel->start(job);
}

void TFmItemFission::ended()
{
    // jobAs may yield null, in which case only the closing line is logged.
    if (const FissionJob *job = m_panel->jobAs<FissionJob>(); job && !job->failure().isEmpty())
        log(QStringLiteral("发生异常:") + job->failure());
    log(QStringLiteral("线程退出. 回软件主界面刷新后可以看到裂变出来的新宝贝！"));
}

// Both ways out consult the panel: closeEvent covers the close button and the window frame, and
// reject covers Escape, which does not pass through closeEvent.
void TFmItemFission::closeEvent(QCloseEvent *event)
{
    if (!m_panel->mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFmItemFission::reject()
{
    if (m_panel->mayClose())
        QDialog::reject();
}

} // namespace Edit
