#include "app/ui/SafeOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SafeOpener, OpensFoldersOfExistingFilesAndOnlyWebAddresses)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("导出 包.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QUrl folder = QUrl::fromLocalFile(dir.path());

    const struct {
        QString text;
        QUrl expected;
    } cases[] = {
        {QStringLiteral("  https://shop123.taobao.com/ \r\n"), QUrl(QStringLiteral("https://shop123.taobao.com/"))},
        {QStringLiteral("HTTP://item.jd.com/1.html"), QUrl(QStringLiteral("HTTP://item.jd.com/1.html"))},
        {csv, folder},
        {QStringLiteral(" ") + csv + QStringLiteral(" "), folder},
        {dir.path(), folder},
        {dir.filePath(QStringLiteral("gone.csv")), QUrl()},
        {QStringLiteral("file:///bin/sh"), QUrl()},
        {QStringLiteral("/bin/sh"), QUrl::fromLocalFile(QStringLiteral("/bin"))},   // a folder, never the program
        {QStringLiteral("calc.exe"), QUrl()},
        {QStringLiteral("javascript:alert(1)"), QUrl()},
        {QStringLiteral("mailto:a@b.c"), QUrl()},
        {QStringLiteral("ftp://example.com/x"), QUrl()},
        {QStringLiteral("http://"), QUrl()},
        {QStringLiteral("   "), QUrl()},
    };
    QList<QUrl> opened;
    App::setUrlOpener([&](const QUrl &u) { opened << u; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(App::safeOpenTarget(c.text), c.expected);
        opened.clear();
        EXPECT_EQ(App::openStoredAddress(c.text), !c.expected.isEmpty());
        EXPECT_EQ(opened, c.expected.isEmpty() ? QList<QUrl>{} : QList<QUrl>{c.expected});
    }
    App::setUrlOpener({});
}
