/*
 * Runs TranslateJob passes over the item list captured at construction, with the direction taken
 * from a radio group and the page driven through a web engine the dialog owns. The engine is
 * shared with jobs through a BrowserProxy held by shared_ptr, and the destructor shuts that proxy
 * down. The result memory lives in a file-level global under a mutex. Each job starts from a copy
 * of it and ended() stores the job's memory back, so it carries from one dialog to the next. The
 * development buttons run single page steps on the same browser.
 */
#include "TFmTranslate.h"

#include "app/Config.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Edit {

namespace {
constexpr int kLogMaxLines = 4000;

// Every read and write of g_memory takes this lock.
QMutex g_memoryMutex;
TranslateMemory g_memory;   // the last result, for the program's run

// Prefix for job and dialog lines: hh:mm:ss, a space, then the text.
QString stampedLine(const QString &text)
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
}
} // namespace

// Returns a copy made under the lock, so callers never hold a reference into g_memory.
TranslateMemory TFmTranslate::lastResult()
{
    QMutexLocker lock(&g_memoryMutex);
    return g_memory;
}

TFmTranslate::TFmTranslate(const QList<ListEntry> &entries, QWidget *parent)
    : QDialog(parent), m_entries(entries)
{
    setWindowTitle(QStringLiteral("自动翻译"));
    auto *root = new QVBoxLayout(this);
    auto *banner = new QLabel(QStringLiteral("本功能可自动把宝贝标题与描述内容翻译成各种语言，使用GOOGLE翻译接口!\r\n"
                                             "如需要翻译成其它语言，请联系软件商定做。"),
                              this);
    banner->setObjectName(QStringLiteral("lblBanner"));
    banner->setStyleSheet(QStringLiteral("color: white; background: red; padding: 4px;"));
    banner->setWordWrap(true);
    root->addWidget(banner);

    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("rgTransType"));
    auto *grid = new QGridLayout(group);
    m_rgTransType = new QButtonGroup(this);
    const QStringList names = translateDirectionNames();
    // Ids follow the order of translateDirectionNames and are cast to TranslateDirection. Buttons
    // fill a three-column grid, so button 4 lands in row 1, column 1.
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new QRadioButton(names[i], group);
        b->setObjectName(QStringLiteral("rbTrans%1").arg(i));
        m_rgTransType->addButton(b, i);
        grid->addWidget(b, i / 3, i % 3);
    }
    // The first direction is checked from the start, so checkedId is normally not -1; pageAddress
    // still clamps it to 0.
    m_rgTransType->button(0)->setChecked(true);
    root->addWidget(group);

    m_panel = new App::JobPanel(this);
    m_panel->setLogCap(kLogMaxLines);
    m_panel->setJobLineFormat(stampedLine);
    m_panel->setOwnLineFormat(stampedLine);
    m_panel->setStopLine(QStringLiteral("正在停止，请稍候..."));
    m_panel->setCloseMode(App::JobPanel::CloseMode::AfterEnd);
    root->addWidget(m_panel, 1);

    auto *buttons = new QHBoxLayout;
    auto *btnStart = new QPushButton(QStringLiteral("开始翻译"), this);
    btnStart->setObjectName(QStringLiteral("btnStartTanslate"));
    QPushButton *btnStop = m_panel->stopButton();
    btnStop->setObjectName(QStringLiteral("btnStop"));
    auto *btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    // A second pass cannot start inside a pass.
    m_panel->addIdleOnly(btnStart);

    // The page lives in an engine of the dialog's own, out of sight.
    m_engine = new Web::EngineBrowser(this);
    // Each job is given a copy of this shared pointer in start.
    m_browser = std::make_shared<Web::BrowserProxy>(m_engine);
    auto *wb = new QWebEngineView(this);
    wb->setObjectName(QStringLiteral("wb"));
    wb->setPage(m_engine->page());
    // Zero width keeps the view in the layout, showing the engine's page, while taking no space.
    wb->setFixedWidth(0);

    // The development steps, below the dialog's first size.
    auto *dev = new QHBoxLayout;
    const QStringList steps{QStringLiteral("open"), QStringLiteral("SetText"), QStringLiteral("Translate"),
                            QStringLiteral("GetResult")};
    for (int i = 0; i < steps.size(); ++i) {
        auto *b = new QPushButton(steps[i], this);
        b->setObjectName(QStringLiteral("btnDev") + steps[i]);
        // i is captured by value, so each button runs its own step.
        connect(b, &QPushButton::clicked, this, [this, i] { devStep(i); });
        m_panel->addIdleOnly(b);
        dev->addWidget(b);
    }
    dev->addWidget(wb);
    dev->addStretch(1);
    root->addSpacing(40);
    root->addLayout(dev);

    connect(btnStart, &QPushButton::clicked, this, &TFmTranslate::start);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_panel, &App::JobPanel::ended, this, &TFmTranslate::ended);
    resize(560, 420);
}

TFmTranslate::~TFmTranslate()
{
    // A job let go by the closing window gets empty answers from now on.
    m_browser->shutDown();
}

QString TFmTranslate::pageAddress() const
{
    // A blank PageUrl in the Translate section falls back to defaultTranslatePageUrl.
    QString page = App::Config().text(QStringLiteral("Translate"), QStringLiteral("PageUrl")).trimmed();
    if (page.isEmpty())
        page = defaultTranslatePageUrl();
    return translatePageAddress(page, TranslateDirection(std::max(0, m_rgTransType->checkedId())));
}

void TFmTranslate::log(const QString &text)
{
    m_panel->log(text);
}

void TFmTranslate::start()
{
    if (m_panel->isRunning())
        return;
    // An empty item list is refused with a message before any job is created.
    if (m_entries.isEmpty()) {
        App::showMessage(App::FixCharSet(QStringLiteral("当前没有可翻译的宝贝!")));
        return;
    }
    auto *job = new TranslateJob(m_browser);
    job->setEntries(m_entries);
    job->setPageAddress(pageAddress());
    job->setPacing(m_pacing);
    // The job starts from a copy of the last stored memory.
    job->setMemory(lastResult());
    m_panel->start(job);
}

void TFmTranslate::ended()
{
    const TranslateJob *job = m_panel->jobAs<TranslateJob>();
    // With no job to read, the stored memory stays as it was and nothing is logged.
    if (!job)
        return;
    {
        // The memory is stored even when the job failed, before the failure is logged.
        QMutexLocker lock(&g_memoryMutex);
        g_memory = job->memory();
    }
    if (!job->failure().isEmpty())
        log(QStringLiteral("发生异常:") + job->failure());
}

void TFmTranslate::devStep(int step)
{
    TranslateMemory memory = lastResult();
    // A throwaway translator over a copy of the memory, with a callback that always returns true;
    // what it does to that copy is never stored back.
    PageTranslator page(*m_browser, m_pacing, memory, [](int) { return true; });
    QString why;
    bool ok = true;
    switch (step) {
    case 0: {
        // Keeps only the text before the first '#': "page#x" becomes "page".
        QString address = pageAddress().section(u'#', 0, 0);
        m_browser->navigate(address);
        break;
    }
    // Step 1 uses the whole log text as the source to translate.
    case 1: ok = page.setSource(m_panel->logText(), &why); break;
    case 2: ok = page.click(QStringLiteral("gt-submit"), &why); break;
    case 3:
        if (const auto text = page.read(QStringLiteral("result_box"), &why))
            log(*text);
        else
            ok = false;
        break;
    }
    // Each failed step logs the reason the translator gave; step 0 always leaves ok true.
    if (!ok)
        log(why);
}

// Same guard as the fission dialog: closeEvent and reject both ask mayClose, so neither the window
// frame nor Escape closes the dialog while the panel refuses.
void TFmTranslate::closeEvent(QCloseEvent *event)
{
    if (!m_panel->mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFmTranslate::reject()
{
    if (m_panel->mayClose())
        QDialog::reject();
}

} // namespace Edit
