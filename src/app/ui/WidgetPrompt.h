#pragma once
// The prompt service shown to the user: message boxes, yes/no questions and
// input boxes as modal Qt dialogs, with Chinese button texts of their own
// (a system may lack Qt's zh_CN translation).
#include "app/Prompt.h"

class QWidget;

namespace App {

class WidgetPrompt final : public PromptService
{
public:
    // Boxes are centred on `parent` when it is set (the main window).
    explicit WidgetPrompt(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(const QString &text, PromptIcon icon, const QString &title) override;
    // The default button is No: every question the program asks guards a
    // deletion, so a stray Enter must not confirm it.
    bool question(const QString &text, const QString &title) override;
    std::optional<QString> input(const QString &title, const QString &label, const QString &initial) override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace App
