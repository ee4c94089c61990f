// `karvelo-cli shops` run as the user runs it, on a program folder of its own.
#include "ProgramFolder.h"
#include "app/Records.h"
#include "app/Startup.h"
#include "app/ShopStore.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

// The CLI gets only the folder, so it must open that folder's database itself and leave a
// non-database file alone.
TEST(CliShops, ListsTheShopsOfTheGivenProgramFolder)
{
    // The CLI sits in the build's program folder, beside the fresh database's folder.
    const QString cli = QFileInfo(QStringLiteral(KARVELO_FRESH_DB)).dir().filePath(QStringLiteral("../program/karvelo-cli"));
    ASSERT_TRUE(QFileInfo(cli).isExecutable()) << "karvelo-cli is built before the tests: " << cli.toStdString();

    ProgramFolder folder;
    App::NewShop shop;
    shop.ShopName = QStringLiteral("O'Neil");
    shop.ShopType = 402;
    // Created through ShopStore, so the row has the id and ShopID that the CLI should print.
    const App::TShop made = App::ShopStore(App::db()).create(shop);
    // One item row for this shop; the last field of the expected line is 1.
    App::appendRow(App::db(), QStringLiteral("ItemInfo"), {{QStringLiteral("ShopID"), made.ShopID}});

    QProcess p;
    // Working directory is the temp folder, so only --program-dir can lead the CLI to the
    // database.
    p.setWorkingDirectory(QDir::tempPath());
    // A shell without a login session: Qt's runtime-folder note is not printed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    // Same arguments are used again below; only the file under the folder changes between runs.
    p.start(cli, {QStringLiteral("--program-dir"), folder.path(), QStringLiteral("shops")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray errors = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << errors.toStdString();
    // Empty lines are dropped, so a trailing newline does not add an entry.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A header line and one line for the single shop.
    ASSERT_EQ(lines.size(), 2);
    // Tab-separated fields: the row id, the ShopID, the name with its apostrophe unchanged, the
    // type 402, a 4, and the item count.
    EXPECT_EQ(lines[1], QStringLiteral("%1\t%2\tO'Neil\t402\t4\t1").arg(made.id).arg(made.ShopID));

    // A file that is not a database: refused with the message, left as it was.
    folder.write(QStringLiteral("qzData.dat"), "not a database");
    p.start(cli, {QStringLiteral("--program-dir"), folder.path(), QStringLiteral("shops")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 3);   // nothing could be done
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("qzData.dat 不是本软件的数据库文件")));
    // The refused file keeps its exact bytes.
    EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), QByteArray("not a database"));
}

// The CLI must report a database fault with the same text that in-process start-up gives for that
// fault.
TEST(CliShops, EachDatabaseFaultPrintsTheStartUpMessageAndExitsThree)
{
    const QString cli = QFileInfo(QStringLiteral(KARVELO_FRESH_DB)).dir().filePath(QStringLiteral("../program/karvelo-cli"));
    struct Case { const char *name; std::optional<QByteArray> bytes; };
    // No file, an empty file, and a file of text.
    const Case cases[] = {{"missing", std::nullopt}, {"empty", QByteArray()}, {"text", QByteArray("hello")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder with no database copied in.
        ProgramFolder folder(false);
        if (c.bytes)
            folder.write(QStringLiteral("qzData.dat"), *c.bytes);
        // Start-up runs in-process on the same folder to get the expected message.
        const App::StartupResult start = App::startCore(false);
        ASSERT_EQ(start.messages.size(), 1);
        QProcess p;
        p.start(cli, {QStringLiteral("--program-dir"), folder.path(), QStringLiteral("shops")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(start.messages[0]));
        // A failed start prints nothing to standard output.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}
