/*
 * Routes every message, yes/no question and text input through one installed PromptService, held
 * in an atomic pointer. When no service is installed, calls fall back to a static console version
 * that prints to stderr, answers no and cancels inputs. ScriptedPrompt answers from queues filled
 * in beforehand and records each request under a mutex, so prompts from worker threads can be
 * checked afterwards.
 */
#include "app/Prompt.h"

#include <QTextStream>
#include <atomic>
#include <cstdio>

namespace App {

namespace {

class ConsolePrompt final : public PromptService
{
public:
    void message(const QString &text, PromptIcon, const QString &title) override
    {
        QTextStream(stderr) << title << ": " << text << Qt::endl;
    }
    bool question(const QString &text, const QString &title) override
    {
        // The question is printed with its fixed answer, so a console log shows which question was
        // declined.
        QTextStream(stderr) << title << ": " << text << " -> no" << Qt::endl;
        return false;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

ConsolePrompt g_console;
std::atomic<PromptService *> g_service{nullptr};

const QString kTitle = QStringLiteral("提示");

} // namespace

PromptService &prompt()
{
    PromptService *s = g_service.load();
    // The console fallback is a static object, so the returned reference stays valid whatever is
    // installed later. An installed service is not owned here and must outlive its use.
    return s ? *s : static_cast<PromptService &>(g_console);
}

void setPromptService(PromptService *service)
{
    g_service.store(service);
}

void showMessage(const QString &text, PromptIcon icon)
{
    prompt().message(text, icon, kTitle);
}

void showError(const QString &text)
{
    prompt().message(text, PromptIcon::Error, kTitle);
}

bool askYesNo(const QString &text)
{
    return prompt().question(text, kTitle);
}

std::optional<QString> askText(const QString &title, const QString &label, const QString &initial)
{
    return prompt().input(title, label, initial);
}

void ScriptedPrompt::message(const QString &text, PromptIcon, const QString &title)
{
    QMutexLocker lock(&m_mutex);
    m_asked.append({QStringLiteral("message"), text, title});
}

bool ScriptedPrompt::question(const QString &text, const QString &title)
{
    QMutexLocker lock(&m_mutex);
    m_asked.append({QStringLiteral("question"), text, title});
    // Answers are taken first-in first-out. With answers {true, false}, the first question gets
    // true, the second false, and every later one defaultAnswer.
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

std::optional<QString> ScriptedPrompt::input(const QString &title, const QString &label, const QString &)
{
    QMutexLocker lock(&m_mutex);
    // The label is recorded as the text. The initial value is neither recorded nor used.
    m_asked.append({QStringLiteral("input"), label, title});
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.takeFirst();
}

QList<ScriptedPrompt::Asked> ScriptedPrompt::asked() const
{
    QMutexLocker lock(&m_mutex);
    return m_asked;
}

QStringList ScriptedPrompt::messages() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &a : m_asked)
        if (a.kind == QLatin1String("message"))
            out << a.text;
    return out;
}

} // namespace App
