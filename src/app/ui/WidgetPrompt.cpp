#include "app/ui/WidgetPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QScreen>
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

// The title bar shows the title and the program's name after it; a box sized
// to a short text cut that off. Wide enough for both, beside the bar's icon
// and buttons, never wider than the screen.
int titleWidth(const QWidget &box, const QString &title)
{
    QString shown = title;
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && title != program)
        shown += QStringLiteral(" \u2014 ") + program;
    QFont font = QApplication::font();
    font.setBold(true);   // most title bars
    const int wanted = QFontMetrics(font).horizontalAdvance(shown) + 160;
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(wanted, screen->availableGeometry().width() - 40) : wanted;
}

void fitTitle(QMessageBox &box)
{
    // QMessageBox fixes its own size from its layout: a spacer row widens it.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void WidgetPrompt::message(const QString &text, PromptIcon icon, const QString &title)
{
    onGuiThread([&] {
        QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, m_parent);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        fitTitle(box);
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
        fitTitle(box);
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
        dlg.setMinimumWidth(titleWidth(dlg, title));
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.textValue();
    });
}

} // namespace App
