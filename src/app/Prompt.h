#pragma once
// Every message box, yes/no question and input box goes through this one
// service. The program installs the widget version; tests install
// ScriptedPrompt to answer; without either, answers come from the console
// defaults (messages to stderr, questions answered "no", inputs cancelled).
#include <QString>
#include <QStringList>
#include <optional>
#include <QList>
#include <QMutex>

namespace App {

enum class PromptIcon { Information, Warning, Error, Question };

class PromptService
{
public:
    virtual ~PromptService() = default;
    virtual void message(const QString &text, PromptIcon icon, const QString &title) = 0;
    virtual bool question(const QString &text, const QString &title) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> input(const QString &title, const QString &label, const QString &initial) = 0;
};

// The installed service (never null).
PromptService &prompt();
// Installs a service (not owned); nullptr restores the console defaults.
void setPromptService(PromptService *service);

// Shorthands with the program's title "提示".
void showMessage(const QString &text, PromptIcon icon = PromptIcon::Information);
void showError(const QString &text);
bool askYesNo(const QString &text);
std::optional<QString> askText(const QString &title, const QString &label, const QString &initial = QString());

// Test double: answers from queues and records what was asked.
class ScriptedPrompt final : public PromptService
{
public:
    struct Asked {
        QString kind; // "message", "question" or "input"
        QString text;
        QString title;
    };

    void message(const QString &text, PromptIcon icon, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    std::optional<QString> input(const QString &title, const QString &label, const QString &initial) override;

    // Answers are used in order; when a queue is empty, questions answer
    // `defaultAnswer` and inputs cancel.
    QList<bool> answers;
    QList<std::optional<QString>> inputs;
    bool defaultAnswer = false;

    QList<Asked> asked() const;
    QStringList messages() const; // the texts of message boxes only

private:
    mutable QMutex m_mutex;
    QList<Asked> m_asked;
};

// Installs a service for the lifetime of the guard (tests).
class PromptGuard
{
public:
    explicit PromptGuard(PromptService *service) { setPromptService(service); }
    ~PromptGuard() { setPromptService(nullptr); }
    PromptGuard(const PromptGuard &) = delete;
    PromptGuard &operator=(const PromptGuard &) = delete;
};

} // namespace App
