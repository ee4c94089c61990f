// The prompt service as the user sees it: Chinese buttons, and a question whose
// default answer is 否.
#include "app/ui/WidgetPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs `look` on the box once it is open, then presses Enter on it.
void whenOpen(const std::function<void(QMessageBox &)> &look)
{
    // question() and message() block in their own modal event loop, so a 20 ms timer is the way to
    // reach the box: it fires inside that loop and finds the box as the active modal widget.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that is not yet shown is skipped, and polling goes on.
        if (!box || !box->isVisible())
            return;
        poll->stop();
        // The timer is stopped first so look and the key press run once; it is freed with
        // deleteLater because this lambda is still running inside its timeout.
        poll->deleteLater();
        look(*box);
        // Return presses the default button, so the answer returned is whatever the default is.
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
}

} // namespace

TEST(WidgetPrompt, AQuestionShowsYesAndNoInChineseAndEnterAnswersNo)
{
    App::WidgetPrompt prompt;
    QStringList buttons;
    QString defaultButton;
    whenOpen([&](QMessageBox &box) {
        for (QAbstractButton *b : box.buttons())
            buttons << b->text();
        defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
    });
    // The box opened with Enter answers 否, so a question defaulting to no returns false.
    EXPECT_FALSE(prompt.question(QStringLiteral("确定要关闭吗？"), QStringLiteral("提示")));
    // Sorted because the order of the buttons depends on the platform's button layout.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    EXPECT_EQ(defaultButton, QStringLiteral("否"));

    buttons.clear();
    whenOpen([&](QMessageBox &box) {
        for (QAbstractButton *b : box.buttons())
            buttons << b->text();
    });
    prompt.message(QStringLiteral("完成"), App::PromptIcon::Information, QStringLiteral("提示"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
}

TEST(WidgetPrompt, ABoxWithAShortTextIsWideEnoughForItsTitleAndTheProgramsName)
{
    // With a display name set, the window title shows the title, a dash and this name; it is
    // cleared at the end so later tests do not inherit it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("店铺Karvelo  v4.80"));
    App::WidgetPrompt prompt;
    const QString title = QStringLiteral("正在下载宝贝，请先看这个提示");
    int width = 0;
    int narrow = 0;
    whenOpen([&](QMessageBox &box) { width = box.width(); });
    prompt.message(QStringLiteral("好"), App::PromptIcon::Information, title);
    whenOpen([&](QMessageBox &box) { narrow = box.width(); });
    prompt.message(QStringLiteral("好"), App::PromptIcon::Information, QStringLiteral("提"));
    QGuiApplication::setApplicationDisplayName(QString());

    QFont bold = QApplication::font();
    bold.setBold(true);
    // Approximates the title bar text in bold: title, " — " and the display name. The extra 100
    // pixels allow for the bar's icon and buttons.
    const int titleText = QFontMetrics(bold).horizontalAdvance(title + QStringLiteral(" \u2014 店铺Karvelo  v4.80"));
    EXPECT_GE(width, titleText + 100);   // the text, and the bar's icon and buttons
    EXPECT_LT(narrow, width);            // sized by its title, not a fixed width
    // However long the title, the box stays within the screen.
    EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
}
