// The command line itself, in-process: help, the command list and the
// one-line refusals of words no command takes.
#include "app/ProgramFolder.h"
#include "RunCli.h"

#include <gtest/gtest.h>

// Help in every form exits 0 with nothing on standard error: --help, help, help COMMAND, COMMAND
// --help, and -h after a global flag.
TEST(Cli, HelpListsTheCommandsAndEachCommandsFlags)
{
    struct Case { QStringList args; QStringList shown; };
    // The last case gives -h after --program-dir pointing at a folder that does not exist; help is
    // still printed and exits 0.
    const Case cases[] = {
        {{"--help"}, {"usage: karvelo-cli [--program-dir DIR] COMMAND", "  shops ", "  download ", "  export "}},
        {{"help"}, {"  download "}},
        {{"download", "--help"}, {"usage: karvelo-cli [--program-dir DIR] download KIND", "--shop <URL>",
                                  "--list-kind <KIND>", "--max-items <N>", "--no-browser", "--market <ID>"}},
        {{"help", "export"}, {"usage: karvelo-cli [--program-dir DIR] export --shop SHOP", "--ids <ID,ID,...>",
                              "--no-seven-day-return"}},
        {{"--program-dir", "/nowhere", "shops", "-h"}, {"usage: karvelo-cli [--program-dir DIR] shops"}},
    };
    for (const Case &c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        for (const QString &s : c.shown)
            EXPECT_TRUE(r.out.contains(s)) << s.toStdString() << " in\n" << r.out.toStdString();
    }
}

// Each fault exits 2 with nothing on standard output and one line on standard error. The cases are
// unknown flags before or after the command, missing values, extra words, an unknown command or
// marketplace, and a non-number for --speed.
TEST(Cli, WordsNoCommandTakesExitTwoWithOneLineSayingWhich)
{
    ProgramFolder folder;   // nothing may run: the database is never reached
    struct Case { QStringList args; const char *line; };
    const Case cases[] = {
        {{"download", "--shop", "https://shop1.taobao.com/", "--bogus"}, "unknown argument: --bogus"},
        {{"shops", "--items"}, "unknown argument: --items"},
        {{"--bogus", "shops"}, "unknown argument: --bogus"},
        {{"download", "--shop"}, "Missing value after '--shop'"},
        {{"export", "--shop", "1", "--out"}, "Missing value after '--out'"},
        {{"shops", "extra"}, "unexpected argument: extra"},
        {{"uninstall"}, "unknown command: uninstall"},
        {{"download", "--market", "nosuch", "--shop", "https://shop1.taobao.com/"}, "unknown marketplace: nosuch"},
        {{"download", "--shop", "https://shop1.taobao.com/", "--speed", "fast"}, "--speed needs a number"},
    };
    for (const Case &c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Exactly one newline, so the refusal does not come with a usage dump.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.line))) << r.err.toStdString();
    }
    // Without a command the list goes to standard error: that is a usage fault.
    const CliResult bare = runCli({});
    // A bare run is a usage fault too, but it prints the command list.
    EXPECT_EQ(bare.code, 2);
    EXPECT_TRUE(bare.err.contains("commands:"));
}

TEST(Cli, ProgramDirMayFollowTheCommand)
{
    ProgramFolder folder;
    // Both folders are made, and the flag after the command must win over the one made last.
    ProgramFolder other;   // the folder set last: the one a run without the flag would use
    const CliResult r = runCli({"shops", "--program-dir=" + folder.path()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // AppPath ends with a slash after the folder path.
    EXPECT_EQ(App::AppPath(), folder.path() + u'/');
}

namespace {
// Collects the messages that reach the handler installed beneath the filter. It is a global
// because a message handler is a plain function pointer and cannot capture.
QStringList g_seen;
void remember(QtMsgType, const QMessageLogContext &, const QString &message) { g_seen << message; }
} // namespace

TEST(Cli, TheRuntimeFolderNoteIsDroppedAndEveryOtherMessagePasses)
{
    const QtMessageHandler before = qInstallMessageHandler(remember);
    // The filter passes what it keeps on to the handler that was current, here remember, so g_seen
    // shows exactly what got through.
    Cli::installMessageFilter();
    Cli::installMessageFilter();   // twice: still one filter, no loop
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
    // This warning also names QStandardPaths and the runtime directory, yet must pass: only the
    // note that XDG_RUNTIME_DIR is not set is dropped.
    qWarning("QStandardPaths: wrong permissions on runtime directory /tmp/x, 0755 instead of 0700");
    qWarning("some other warning");
    // The old handler is put back before asserting, so a failure here is still reported normally.
    qInstallMessageHandler(before);
    EXPECT_EQ(g_seen, (QStringList{QStringLiteral("QStandardPaths: wrong permissions on runtime directory /tmp/x, 0755 instead of 0700"),
                                   QStringLiteral("some other warning")}));
}
