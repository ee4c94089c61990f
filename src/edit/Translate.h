#pragma once
// Automatic translation of the checked items' titles and descriptions on the
// translation web page, driven in the browser engine: the text goes into the
// page's source box, its translate button is pressed, and the result box is
// read until it holds a fresh translation.
#include "app/Job.h"
#include "edit/Fission.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Web {
class Browser;
}

namespace Edit {

// The directions of the dialog's choice, in its order.
enum class TranslateDirection { ZhEn, JaZh, ZhJa, EnZh, JaEn, EnJa };
const QStringList &translateDirectionNames();   // "中-->英", ...
// The page address's fragment: source language, then target language.
QString languageFragment(TranslateDirection d);
// Where the translation page is unless [Translate] PageUrl names another.
QString defaultTranslatePageUrl();
// The page address with the direction's fragment (any fragment of `page` replaced).
QString translatePageAddress(const QString &page, TranslateDirection d);

// The pauses that let the page work (ms), and the polls of the result.
struct TranslatePacing {
    int pageLoadMs = 30000;   // the page must have loaded within this
    int afterOpenMs = 1000;
    int beforeItemMs = 600;
    int betweenTextsMs = 1000;
    int clearMs = 500;        // after clearing, and after its click
    int afterTextMs = 800;
    int afterSubmitMs = 1500;
    int settleMs = 1000;
    int polls = 30;
    int pollMs = 300;
};

// The last translation the page gave and its source: a result equal to the
// last one is fresh only for the same source. Kept for the program's run.
struct TranslateMemory {
    QString lastResult;
    QString lastSource;
};

// The page's elements as scripts: set the source, click, read a box.
QString setSourceScript(const QString &text);
QString clickScript(const QString &id);
QString readScript(const QString &id);

inline constexpr char16_t kTranslating[] = u"正在翻译...";

class PageTranslator
{
public:
    struct Result {
        bool ok = false;
        QString text;   // the translation, or why not
    };

    PageTranslator(Web::Browser &browser, const TranslatePacing &pacing, TranslateMemory &memory,
                   std::function<bool(int ms)> pause);

    // Loads the page and switches off translating while typing; false (with
    // the reason) when the page did not load.
    bool open(const QString &address, QString *why);
    Result translate(const QString &text);

    // The development buttons: one step each.
    bool setSource(const QString &text, QString *why);
    bool click(const QString &id, QString *why);
    // The box's text; nothing (with the reason) when it cannot be read.
    std::optional<QString> read(const QString &id, QString *why);

private:
    Web::Browser &m_browser;
    TranslatePacing m_pacing;
    TranslateMemory &m_memory;
    std::function<bool(int)> m_pause;
};

class TranslateJob final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslateJob)

public:
    // The browser is shared: a job let go by a closed dialog still reaches it.
    explicit TranslateJob(std::shared_ptr<Web::Browser> browser, QObject *parent = nullptr);

    void setEntries(const QList<ListEntry> &entries) { m_entries = entries; }
    void setPageAddress(const QString &address) { m_address = address; }
    void setPacing(const TranslatePacing &pacing) { m_pacing = pacing; }
    void setMemory(const TranslateMemory &memory) { m_memory = memory; }
    TranslateMemory memory() const { return m_memory; }

    int translated() const { return m_translated; }
    int failed() const { return m_failed; }

protected:
    void run() override;

private:
    std::shared_ptr<Web::Browser> m_browser;
    QList<ListEntry> m_entries;
    QString m_address;
    TranslatePacing m_pacing;
    TranslateMemory m_memory;
    int m_translated = 0;
    int m_failed = 0;
};

} // namespace Edit
