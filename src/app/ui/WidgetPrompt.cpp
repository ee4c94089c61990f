#include "app/ui/WidgetPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace App {

namespace {

QMessageBox::Icon boxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Jobs may ask from their worker thread; the box itself must live on the
// user-interface thread, so the call blocks there until it is answered.
template <typename F>
auto onGuiThread(F &&f)
{
    using R = decltype(f());
    if (QThread::currentThread() == qApp->thread())
        return f();
    R result{};
    QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

void WidgetPrompt::message(const QString &text, PromptIcon icon, const QString &title)
{
    onGuiThread([&] {
        QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, m_parent);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
        return 0;
    });
}

bool WidgetPrompt::question(const QString &text, const QString &title)
{
    return onGuiThread([&] {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
        // Chinese captions whether or not a Qt translation is installed.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    });
}

std::optional<QString> WidgetPrompt::input(const QString &title, const QString &label, const QString &initial)
{
    return onGuiThread([&]() -> std::optional<QString> {
        QInputDialog dlg(m_parent);
        dlg.setWindowTitle(title);
        dlg.setLabelText(label);
        dlg.setTextValue(initial);
        dlg.setOkButtonText(QStringLiteral("确定"));
        dlg.setCancelButtonText(QStringLiteral("取消"));
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.textValue();
    });
}

} // namespace App
