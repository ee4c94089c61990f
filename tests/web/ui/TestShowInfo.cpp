/*
 * Checks that ShowInfo raises a modal message box with the given text under a fixed caption.
 */
#include "web/ui/ShowInfo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

TEST(ShowInfo, ModalBoxCaptionedNotice)
{
    QString title;
    QString text;
    // Queued before the blocking call, so it runs inside the box's own event loop and closes it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    Web::ShowInfo(QStringLiteral("下载完成"));
    EXPECT_EQ(title, QStringLiteral("提示"));
    EXPECT_EQ(text, QStringLiteral("下载完成"));
}
