/*
 * Checks that a stored address opens only as an http or https web address, or as the folder that
 * holds an existing local path. The first test runs each text through safeOpenTarget and then
 * openStoredAddress, with a recording opener in place of the real one. The second test makes the
 * checked opener report failure and reads the message box that results. Each test puts an empty
 * opener back at its end, so later tests do not record into a list that is gone.
 */
#include "app/ui/SafeOpener.h"
#include "app/Prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SafeOpener, OpensFoldersOfExistingFilesAndOnlyWebAddresses)
{
    QTemporaryDir dir;
    // The name has non-ASCII characters and a space, so the path must come through trimming and
    // local-file conversion unchanged.
    const QString csv = dir.filePath(QStringLiteral("导出 包.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QUrl folder = QUrl::fromLocalFile(dir.path());

    // An empty expected QUrl means the text is refused. Surrounding spaces and CR/LF are trimmed,
    // and the scheme's case is kept. A file gives its folder, and a missing file gives nothing. A
    // file: URL is refused even where the plain path to the same program would open its folder.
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
        // Cleared before each call, so only this call's opens are counted.
        opened.clear();
        // openStoredAddress returns true exactly when safeOpenTarget finds a target, and then
        // hands that target to the opener once; refused text reaches the opener never.
        EXPECT_EQ(App::openStoredAddress(c.text), !c.expected.isEmpty());
        EXPECT_EQ(opened, c.expected.isEmpty() ? QList<QUrl>{} : QList<QUrl>{c.expected});
    }
    App::setUrlOpener({});
}

TEST(SafeOpener, NoHandlerForTheTargetIsToldInAMessageBox)
{
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    QTemporaryDir dir;
    // The opener reports failure for every URL, as if no program could handle it.
    App::setCheckedUrlOpener([](const QUrl &) { return false; });   // no browser, no file manager
    const struct {
        QString text;
        const char *says;
    } cases[] = {
        {QStringLiteral("https://item.taobao.com/item.htm?id=1"), "本机没有可用的浏览器"},
        {dir.path(), "本机没有可用的文件管理器"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = prompt.messages().size();
        EXPECT_FALSE(App::openStoredAddress(c.text));
        // Each failed open shows exactly one message.
        ASSERT_EQ(prompt.messages().size(), before + 1);
        EXPECT_TRUE(prompt.messages().last().contains(QString::fromUtf8(c.says))) << prompt.messages().last().toStdString();
        // The message quotes the text with native separators, so on Windows the folder path shows
        // backslashes.
        EXPECT_TRUE(prompt.messages().last().contains(QDir::toNativeSeparators(c.text))) << prompt.messages().last().toStdString();
    }
    App::setCheckedUrlOpener({});
}
