/*
 * Builds the download dialog of one custom-family site from its SiteTable and drives its runs
 * through a JobPanel. The constructor makes one radio button per job kind the table allows, the
 * address memo, and one checkbox or line edit per table option, each named after its option.
 * runOptions reads those controls back by object name into the DownItemOptions a SiteThread takes.
 * download and continueLast hand a job to the panel. When the job ends, ended either copies a
 * category list into the addresses or records a save and arms the repeat timer, whose timeout
 * calls download again; closeEvent writes the keywords file.
 */
#include "SiteDialog.h"

#include "app/AppPath.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "download/ContinueRun.h"
#include "download/RepeatedRuns.h"
#include "download/sites/custom/CustomMarket.h"
#include "download/sites/custom/CategoryList.h"
#include "download/sites/custom/SiteThread.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Custom {

namespace {

// The edits display this format and runOptions writes kFieldFrom and kFieldTo with it, so the
// window text always has the shape the job's fields expect.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Prefixes each log line with month, day and time, then two spaces, for both the job's lines and
// the dialog's own.
QString timed(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
}

} // namespace

SiteDialog::SiteDialog(const SiteTable &table, QWidget *parent) : QDialog(parent), m_table(table)
{
    setObjectName(QStringLiteral("TFmCustomDownload_") + table.site);
    setWindowTitle(table.caption);
    resize(760, 560);
    auto *root = new QVBoxLayout(this);

    auto *kinds = new QGroupBox(QStringLiteral("下载类型"), this);
    kinds->setObjectName(QStringLiteral("rgURLType"));
    auto *kindRow = new QHBoxLayout(kinds);
    m_kind = new QButtonGroup(this);
    // Only kinds listed in table.kinds get a button; each button's id is its downType, which
    // runOptions reads back through checkedId.
    const QList<Download::DownItemKind> all = jobKindsOf(table);
    for (const Download::DownItemKind &k : all) {
        if (!table.kinds.contains(k.downType))
            continue;
        auto *b = new QRadioButton(k.caption, kinds);
        m_kind->addButton(b, k.downType);
        kindRow->addWidget(b);
    }
    // If the table allows no kind, nothing is checked, checkedId gives -1 and runOptions falls
    // back to KindCategory.
    if (!m_kind->buttons().isEmpty())
        m_kind->buttons().first()->setChecked(true);
    kindRow->addStretch();
    root->addWidget(kinds);

    m_addresses = new QPlainTextEdit(this);
    m_addresses->setObjectName(QStringLiteral("mmoURList"));
    m_addresses->setPlainText(table.sample);
    m_addresses->setMaximumHeight(120);
    root->addWidget(m_addresses);

    auto *form = new QFormLayout;
    // Each option widget takes the option's name as its object name, because runOptions,
    // optionText and optionOn find it with findChild by that name. A checkbox starts checked only
    // when its value is exactly "1".
    for (const SiteOption &o : table.options) {
        if (o.isCheckBox) {
            auto *box = new QCheckBox(o.caption, this);
            box->setObjectName(o.name);
            box->setChecked(o.value == QLatin1String("1"));
            form->addRow(box);
        } else {
            auto *edit = new QLineEdit(o.value, this);
            edit->setObjectName(o.name);
            form->addRow(o.caption, edit);
        }
    }
    // The time window exists only for tables with an entry-date marker and defaults to the last
    // day up to now; otherwise m_window stays null, and runOptions checks for that.
    if (table.entryDate.isSet()) {
        // The posts taken: those of the time window.
        m_window = new QCheckBox(QStringLiteral("只下载此时间段内发布的"), this);
        m_window->setObjectName(QStringLiteral("chkTimeWindow"));
        m_from = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-1), this);
        m_from->setObjectName(QStringLiteral("dtFrom"));
        m_to = new QDateTimeEdit(QDateTime::currentDateTime(), this);
        m_to->setObjectName(QStringLiteral("dtTo"));
        for (QDateTimeEdit *e : {m_from, m_to})
            e->setDisplayFormat(kTimeFormat);
        auto *row = new QHBoxLayout;
        row->addWidget(m_window);
        row->addWidget(m_from);
        row->addWidget(new QLabel(QStringLiteral("到"), this));
        row->addWidget(m_to);
        form->addRow(row);
    }
    root->addLayout(form);

    if (!table.keywordsFile.isEmpty()) {
        // The title keywords, kept in their file between runs.
        m_keywords = new QPlainTextEdit(this);
        m_keywords->setObjectName(QStringLiteral("mmoKeywords"));
        m_keywords->setMaximumHeight(70);
        // The file path is relative to the program folder; a missing or unreadable file just
        // leaves the memo empty.
        QFile words(QDir(App::AppPath()).filePath(table.keywordsFile));
        if (words.open(QIODevice::ReadOnly))
            m_keywords->setPlainText(QString::fromUtf8(words.readAll()));
        form->addRow(QStringLiteral("标题关键字(每行一个)："), m_keywords);
    }
    if (!table.categoryLinks.isEmpty()) {
        auto *categories = new QPushButton(QStringLiteral("获取分类列表"), this);
        categories->setObjectName(QStringLiteral("btnCategories"));
        connect(categories, &QPushButton::clicked, this, &SiteDialog::fillCategories);
        form->addRow(categories);
    }
    // This is single-shot and only ended starts it. Its timeout calls download, which does nothing
    // while the panel is running.
    m_repeat = new QTimer(this);
    m_repeat->setSingleShot(true);
    connect(m_repeat, &QTimer::timeout, this, &SiteDialog::download);

    // The description memo: shown with its preset for the sites that have one.
    m_desc = new QPlainTextEdit(table.presetDescription, this);
    m_desc->setObjectName(QStringLiteral("mmoDesc"));
    m_desc->setMaximumHeight(80);
    // Stays hidden without a preset; runOptions sends its text only when it is not blank.
    m_desc->setVisible(!table.presetDescription.isEmpty());
    root->addWidget(m_desc);

    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(4000);
    m_panel->setJobLineFormat(&timed);
    m_panel->setOwnLineFormat(&timed);
    m_panel->setStopLine(QStringLiteral("程序正在终止,请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    root->addWidget(m_panel, 1);

    auto *buttons = new QHBoxLayout;
    m_download = new QPushButton(QStringLiteral("下载"), this);
    m_download->setObjectName(QStringLiteral("btnDownload"));
    QPushButton *stop = m_panel->stopButton();
    stop->setObjectName(QStringLiteral("btnStop"));
    stop->setText(QStringLiteral("停止"));
    // Moves the panel's stop button into the dialog's own row, between "下载" and "关闭".
    m_panel->bottomRow()->removeWidget(stop);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    auto *resume = new QPushButton(QStringLiteral("继续上次未完成的下载"), this);
    resume->setObjectName(QStringLiteral("btnResume"));
    buttons->addWidget(resume);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(stop);
    buttons->addWidget(m_close);
    root->addLayout(buttons);
    // Download and resume are usable only while the panel is idle, so no second run starts over a
    // running one.
    m_panel->addIdleOnly(m_download);
    m_panel->addIdleOnly(resume);

    connect(m_download, &QPushButton::clicked, this, &SiteDialog::download);
    connect(resume, &QPushButton::clicked, this, &SiteDialog::continueLast);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_panel, &App::JobPanel::ended, this, &SiteDialog::ended);
}

Download::DownItemOptions SiteDialog::runOptions() const
{
    Download::DownItemOptions o;
    o.ShopType = 0;
    o.DownType = m_kind->checkedId() < 0 ? KindCategory : m_kind->checkedId();
    o.URLStr = m_addresses->toPlainText().trimmed();
    o.Fields.insert(kFieldSite, m_table.site);
    for (const SiteOption &opt : m_table.options) {
        if (opt.isCheckBox) {
            if (const auto *box = findChild<QCheckBox *>(opt.name))
                o.Fields.insert(opt.name, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (const auto *edit = findChild<QLineEdit *>(opt.name)) {
            o.Fields.insert(opt.name, edit->text().trimmed());
        }
    }
    // The options the shared job knows by name.
    bool ok = false;
    // "sleeptime" sets SpeedTime only when it parses to a positive number; otherwise SpeedTime
    // keeps the DownItemOptions default.
    const int pause = o.Fields.value(QStringLiteral("sleeptime")).toString().toInt(&ok);
    if (ok && pause > 0)
        o.SpeedTime = pause;
    if (o.Fields.value(QStringLiteral("AutoChangeImgSize")).toString() == QLatin1String("1")) {
        const int width = o.Fields.value(QStringLiteral("NewImgWidth")).toString().toInt(&ok);
        o.AutoChangeImgSize = true;
        // NewImgWidth "800" gives 800, while "" or "0" gives 1000.
        o.NewImgWidth = ok && width > 0 ? width : 1000;
    }
    if (!m_desc->toPlainText().trimmed().isEmpty())
        o.Fields.insert(kFieldDesc, m_desc->toPlainText());
    if (m_keywords)
        o.Fields.insert(kFieldKeywords, m_keywords->toPlainText());
    // Only an explicit "0" turns pictures off; a table without DownPic keeps them.
    if (o.Fields.value(QStringLiteral("DownPic")).toString() == QLatin1String("0"))
        o.DoNotDownPic = true;
    // The window fields go to the job only when the box is checked, so an unchecked box means no
    // time filter.
    if (m_window && m_window->isChecked()) {
        o.Fields.insert(kFieldFrom, m_from->dateTime().toString(kTimeFormat));
        o.Fields.insert(kFieldTo, m_to->dateTime().toString(kTimeFormat));
    }
    o.DataPath = App::ensureAppDir(QStringLiteral("data"));
    o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
    return o;
}

void SiteDialog::download()
{
    if (m_panel->isRunning())
        return;
    // The addresses are checked before any job is made; a non-empty problem text is shown and
    // nothing starts.
    if (const QString problem = AddressProblem(m_addresses->toPlainText()); !problem.isEmpty()) {
        App::showMessage(problem, App::PromptIcon::Warning);
        return;
    }
    auto *job = new SiteThread(runOptions());
    // Marks this as a fresh run, so ended may start the repeat round after it.
    m_continued = false;
    m_panel->start(job);
    m_panel->log(QStringLiteral("线程已开始执行..."));
}

void SiteDialog::continueLast()
{
    if (m_panel->isRunning())
        return;
    // No run starts when continueLastRun gives no job for this site's journal prefix.
    std::unique_ptr<App::Job> job = Download::continueLastRun(CustomMarket(), SiteThread::runKindPrefix(m_table.site), nullptr);
    if (!job)
        return;
    m_continued = true;
    // release passes ownership of the job to the panel.
    m_panel->start(job.release());
    m_panel->log(QStringLiteral("线程已开始执行..."));
}

QString SiteDialog::optionText(const QString &name) const
{
    // Gives empty text when no line edit has that name, which includes options shown as
    // checkboxes.
    if (const auto *edit = findChild<QLineEdit *>(name))
        return edit->text().trimmed();
    return {};
}

bool SiteDialog::optionOn(const QString &name) const
{
    const auto *box = findChild<QCheckBox *>(name);
    return box && box->isChecked();
}

QString SiteDialog::csvFolder() const
{
    return CsvFolder(optionText(QStringLiteral("CsvFolder")));
}

int SiteDialog::repeatMinutes() const
{
    // Reads the live controls at the time of the call, not the options the run started with. For
    // example "30" gives 30, while "" or "abc" gives 500.
    if (!optionOn(kFieldAutoRepeat))
        return 0;
    bool ok = false;
    const int minutes = optionText(kFieldRepeatMinutes).toInt(&ok);
    return ok && minutes > 0 ? minutes : 500;
}

void SiteDialog::ended()
{
    // A category-list job only replaces the addresses, and only when it found lines; it never
    // starts the repeat round.
    if (const auto *list = qobject_cast<const CategoryListJob *>(m_panel->job())) {
        if (!list->lines().isEmpty())
            m_addresses->setPlainText(list->lines().join(u'\n'));
        return;
    }
    const auto *job = qobject_cast<const SiteThread *>(m_panel->job());
    if (!job)
        return;
    // m_stored stays true once set, so stored() reports whether any run of this dialog saved an
    // item.
    if (job->counters().saved > 0)
        m_stored = true;
    // The run exported its shop itself; the next run starts after the wait.
    // A continued run is the earlier one's end: it does not start the round.
    if (const int minutes = repeatMinutes(); minutes > 0 && !job->isStopped() && !m_continued) {
        // A wait of 500 minutes is 30,000,000 ms, which fits an int. The timer is not armed after
        // a stopped run or a continued one.
        m_panel->log(Download::RepeatedRuns::waitLine(minutes));
        m_repeat->start(minutes * 60000);
    }
}

void SiteDialog::fillCategories()
{
    // Ignored while a job runs; the list comes back through ended.
    if (!m_panel->isRunning())
        m_panel->start(new CategoryListJob(m_table));
}

void SiteDialog::closeEvent(QCloseEvent *event)
{
    // The panel decides whether closing is allowed (AfterEnd mode). The repeat timer is stopped so
    // no run starts after close. QSaveFile replaces the keywords file only on commit, and a failed
    // save is reported but does not block the close.
    if (m_panel->mayClose()) {
        m_repeat->stop();
        if (m_keywords) {
            const QString path = QDir(App::AppPath()).filePath(m_table.keywordsFile);
            QDir().mkpath(QFileInfo(path).path());
            QSaveFile f(path);
            const QByteArray text = m_keywords->toPlainText().toUtf8();
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
                App::showError(QStringLiteral("保存关键字文件失败：") + QDir::toNativeSeparators(path));
        }
        event->accept();
    }
    else
        event->ignore();
}

// Escape and the window's close both go through closeEvent, so the same running check and keyword
// save apply.
void SiteDialog::reject()
{
    // Closing goes one way: closeEvent keeps the keywords.
    close();
}

} // namespace Custom
