/*
 * Drives startup from the outside: it spots a run from inside an archive, chooses and opens
 * qzData.dat or qzDatadb.dat, and names each database fault in one message without writing to the
 * file. It also covers refusing read-only targets, upgrading an old schema, and small layout and
 * first-run rules. Tests that call startCore first pass an empty name to setProgramFile, and they
 * run inside ElsewhereCwd, so a file reached through the current directory instead of the program
 * folder shows up as a failure.
 */
#include "ProgramFolder.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/Schema.h"
#include "app/ShopStore.h"
#include "app/Startup.h"

#include <QDir>
#include <QProcess>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Runs with the current directory somewhere else, as when started from a shortcut.
class ElsewhereCwd {
public:
    // m_dir is declared first, so the temporary directory exists before the constructor body
    // switches into it.
    ElsewhereCwd() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // The destructor body runs before the members are destroyed, so the old directory is current
    // again before the temporary one is removed.
    ~ElsewhereCwd() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace

// The marker must match in exact case and start a path component, after either kind of separator;
// "rar$exa" and "xRar$EX" do not count.
TEST(Startup, ArchiveMarkerMatchesWithEitherSeparatorAndExactCase)
{
    const struct {
        const char *path;
        bool archive;
    } cases[] = {
        {"C:\\Users\\a\\AppData\\Local\\Temp\\Rar$EXa1234.5678\\karvelo\\", true},
        {"/tmp/Rar$EXa99/karvelo/", true},
        {"/tmp/rar$exa99/karvelo/", false},
        {"/tmp/RAR$EX/", false},
        {"/tmp/xRar$EX/", false},
        {"/opt/karvelo/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(App::isRunFromArchive(QString::fromUtf8(c.path)), c.archive) << c.path;
    // The message opens with its first sentence followed by two CRLF line breaks.
    EXPECT_TRUE(App::archiveMessage().startsWith(QStringLiteral("您的软件未解压,软件不能在压缩包里运行！\r\n\r\n")));
}

TEST(Startup, FirstStartOnAFreshProgramFolder)
{
    ElsewhereCwd cwd;
    ProgramFolder folder;
    // An empty name clears any program file left by an earlier test, so startCore has to locate
    // the database itself.
    App::Database::setProgramFile(QString());
    const App::StartupResult r = App::startCore();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty());
    // The main file name is chosen, and its full path lies in the program folder, not the current
    // directory.
    EXPECT_EQ(r.databaseFileName, QStringLiteral("qzData.dat"));
    EXPECT_EQ(App::Database::programFile(), folder.file(QStringLiteral("qzData.dat")));
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
    // Nothing else appears until something needs it.
    for (const char *dir : {"data", "Log", "Config", "qzConfig.ini"})
        EXPECT_FALSE(folder.exists(QString::fromLatin1(dir))) << dir;
    // No copy of the database may be made in the current directory.
    EXPECT_FALSE(QFileInfo::exists(cwd.path() + QStringLiteral("/qzData.dat")));
}

TEST(Startup, DatabaseFileChoice)
{
    ElsewhereCwd cwd;
    // main and alt say whether qzData.dat and qzDatadb.dat exist beforehand; qzData.dat wins when
    // both do.
    const struct {
        const char *name;
        bool main, alt;
        const char *chosen;
        bool ok;
    } cases[] = {
        {"both", true, true, "qzData.dat", true},
        {"main only", true, false, "qzData.dat", true},
        {"alt only", false, true, "qzDatadb.dat", true},
        {"neither", false, false, "qzDatadb.dat", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built with false, the folder holds no database, as the failing "neither" case shows, so
        // only the copies below decide which files exist.
        ProgramFolder folder(false);
        if (c.main)
            ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), folder.file(QStringLiteral("qzData.dat"))));
        if (c.alt)
            ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), folder.file(QStringLiteral("qzDatadb.dat"))));
        const App::OpenDatabaseResult r = App::OpenDatabase();
        EXPECT_EQ(r.fileName, QString::fromLatin1(c.chosen));
        EXPECT_EQ(r.ok, c.ok);
        // closeRequested is set exactly when the open fails.
        EXPECT_EQ(r.closeRequested, !c.ok);
        if (c.ok) {
            EXPECT_EQ(r.path, folder.file(QString::fromLatin1(c.chosen)));
            EXPECT_EQ(App::db().fileName(), r.path);
            EXPECT_TRUE(r.messages.isEmpty());
        } else {
            // One message, and no file made.
            ASSERT_EQ(r.messages.size(), 1);
            EXPECT_EQ(r.messages[0], App::missingDatabaseMessage());
            EXPECT_TRUE(r.titleShort);
            // Without either file the alt name is reported with one message, and opening does not
            // create it.
            EXPECT_FALSE(folder.exists(QStringLiteral("qzDatadb.dat")));
        }
    }
}

TEST(Startup, RelativeAttemptComesFirst)
{
    ElsewhereCwd cwd;
    ProgramFolder folder;
    // The copy in the current directory is the one opened, because the relative name is tried
    // before the program-folder path.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELO_FRESH_DB), cwd.path() + QStringLiteral("/qzData.dat")));
    const App::OpenDatabaseResult r = App::OpenDatabase();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, cwd.path() + QStringLiteral("/qzData.dat"));
    EXPECT_EQ(App::databaseAttempts(QStringLiteral("qzData.dat")),
              QStringList({QStringLiteral("qzData.dat"), folder.file(QStringLiteral("qzData.dat"))}));
    // A front end with an explicit program folder never takes the current directory's file.
    const App::OpenDatabaseResult explicitFolder = App::OpenDatabase(false);
    EXPECT_EQ(explicitFolder.path, folder.file(QStringLiteral("qzData.dat")));
}

TEST(Startup, DamagedDatabaseIsRefusedAndLeftIntact)
{
    ElsewhereCwd cwd;
    ProgramFolder folder(false);
    const QByteArray bytes = QByteArray("PK\x03\x04 not a database at all") + QByteArray(5000, '\x01');
    folder.write(QStringLiteral("qzData.dat"), bytes);
    App::Database::setProgramFile(QString());

    const App::StartupResult start = App::startCore();
    EXPECT_FALSE(start.ok);
    ASSERT_EQ(start.messages.size(), 1);
    EXPECT_TRUE(start.messages[0].startsWith(QStringLiteral("qzData.dat 不是本软件的数据库文件"))) << start.messages[0].toStdString();

    const App::OpenDatabaseResult r = App::OpenDatabase();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.closeRequested);
    EXPECT_TRUE(r.titleShort);
    // The refused file is not remembered as the program file.
    EXPECT_TRUE(App::Database::programFile().isEmpty());
    EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), bytes);
    // Not even a journal or other side file may appear next to the refused one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"qzData.dat"}));
}

TEST(Startup, ADatabaseWithoutTheItemTablesIsRefusedBeforeAnyWrite)
{
    ElsewhereCwd cwd;
    for (const char *table : {"ShopInfo", "ItemInfo"}) {
        SCOPED_TRACE(table);
        ProgramFolder folder(false);
        const QString path = folder.file(QStringLiteral("qzData.dat"));
        ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
        {
            App::Database db;
            ASSERT_TRUE(db.open(path));
            db.exec(QStringLiteral("DROP TABLE ") + QString::fromLatin1(table));
            // Leaves the file in rollback-journal mode, so any change of journal mode by startCore
            // would show in the byte comparison below.
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));   // as another program leaves it
        }
        const QByteArray bytes = folder.read(QStringLiteral("qzData.dat"));
        App::Database::setProgramFile(QString());

        const App::StartupResult start = App::startCore();
        EXPECT_FALSE(start.ok);
        ASSERT_EQ(start.messages.size(), 1);
        // The message names the missing table.
        EXPECT_TRUE(start.messages[0].contains(QString::fromLatin1(table))) << start.messages[0].toStdString();
        // The bytes are unchanged and no other file appeared, so the check ran before any write.
        EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), bytes);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"qzData.dat"}));
    }
}

TEST(Startup, EachDatabaseFaultGivesOneMessageSayingWhatToDo)
{
    ElsewhereCwd cwd;
    QByteArray damaged;
    {
        QFile fresh(QStringLiteral(KARVELO_FRESH_DB));
        ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
        // The first 100 bytes, the SQLite file header, are kept and the rest overwritten with a
        // pattern, so the file still looks like a database until its pages are read.
        damaged = fresh.readAll();
        // Keep the header, scramble the pages behind it.
        for (qsizetype i = 100; i < damaged.size(); ++i)
            damaged[i] = char(0xA5 ^ i);
    }
    struct Case { const char *name; std::optional<QByteArray> bytes; App::DatabaseFault fault; const char *start; const char *todo; };
    const Case cases[] = {
        {"missing", std::nullopt, App::DatabaseFault::Missing, "找不到数据库文件!", "请重新解压使用"},
        {"empty", QByteArray(), App::DatabaseFault::Empty, "数据库文件 qzData.dat 是空文件(0 字节)", "请从软件压缩包里重新解压 qzData.dat"},
        {"text", QByteArray("hello, not a database\n"), App::DatabaseFault::NotADatabase, "qzData.dat 不是本软件的数据库文件",
         "请从软件压缩包里重新解压 qzData.dat"},
        {"damaged", damaged, App::DatabaseFault::Damaged, "数据库文件 qzData.dat 已损坏", "再用您的备份或软件压缩包里的 qzData.dat 覆盖它"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(false);
        if (c.bytes)
            folder.write(QStringLiteral("qzData.dat"), *c.bytes);
        App::Database::setProgramFile(QString());
        // A damaged file shows itself only when the engine reads it.
        const QString engineError = c.fault == App::DatabaseFault::Damaged ? QStringLiteral("database disk image is malformed")
                                                                           : QString();
        EXPECT_EQ(App::databaseFault(folder.file(QStringLiteral("qzData.dat")), engineError), c.fault);
        const App::StartupResult start = App::startCore();
        EXPECT_FALSE(start.ok);
        ASSERT_EQ(start.messages.size(), 1) << start.messages.join("\n---\n").toStdString();
        const QString m = start.messages[0];
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.start))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.todo))) << m.toStdString();
        // Engine text only ever follows in brackets.
        const qsizetype engine = m.indexOf(QLatin1String("database"));
        EXPECT_TRUE(engine < 0 || m.lastIndexOf(u'(', engine) >= 0) << m.toStdString();
        if (c.bytes)
            EXPECT_EQ(folder.read(QStringLiteral("qzData.dat")), *c.bytes);
        // A missing file stays missing: startup creates nothing in its place.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), c.bytes ? 1 : 0);
    }
}

TEST(Startup, AReadOnlyFolderOrFileIsToldBeforeAnyWrite)
{
    ElsewhereCwd cwd;
    for (const bool wholeFolder : {true, false}) {
        SCOPED_TRACE(wholeFolder);
        ProgramFolder folder;
        App::Database::setProgramFile(QString());
        const QString target = wholeFolder ? folder.path() : folder.file(QStringLiteral("qzData.dat"));
        // Immutable: not even root may write (file permissions do not stop root).
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), target}) != 0)
            GTEST_SKIP() << "chattr +i is not available here";
        const App::StartupResult start = App::startCore();
        // The folder case is reported as an unwritable program folder and the file case as a
        // read-only database, each with its remedy checked below.
        const QString expected = wholeFolder ? QStringLiteral("软件目录不能写入") : QStringLiteral("数据库文件 qzData.dat 是只读的");
        // The flag is cleared before any assertion, so a failing ASSERT cannot leave an immutable
        // folder or file that the temporary folder could not remove.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), target});
        EXPECT_FALSE(start.ok);
        ASSERT_EQ(start.messages.size(), 1);
        EXPECT_TRUE(start.messages[0].startsWith(expected)) << start.messages[0].toStdString();
        EXPECT_TRUE(start.messages[0].contains(wholeFolder ? QStringLiteral("可以写入的位置") : QStringLiteral("去掉“只读”")));
    }
}

TEST(Startup, StartUpgradesAnOlderDatabase)
{
    ElsewhereCwd cwd;
    ProgramFolder folder(false);
    // From the base schema, startCore is expected to add SHANGJIABIANMA to ItemInfo and ItemPicSep
    // to ShopInfo.
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(folder.file(QStringLiteral("qzData.dat"))));
    ASSERT_TRUE(App::startCore().ok);
    EXPECT_FALSE(App::db().realColumnName(QStringLiteral("ItemInfo"), QStringLiteral("SHANGJIABIANMA")).isEmpty());
    EXPECT_FALSE(App::db().realColumnName(QStringLiteral("ShopInfo"), QStringLiteral("ItemPicSep")).isEmpty());
}

TEST(Startup, DownloadButtonsAreLaidOutWithoutGaps)
{
    EXPECT_EQ(App::downloadButtonCaptions().size(), 10);
    EXPECT_EQ(App::downloadButtonCaptions().first(), QStringLiteral("1.淘宝天猫"));
    EXPECT_EQ(App::downloadButtonCaptions().last(), QStringLiteral("退出软件"));
    // Each pair is visibility and width; visible buttons sit side by side from left 4, giving 4,
    // 4+80=84 and 84+60=144, while hidden ones get -1 and take no space.
    const QList<int> lefts = App::LayoutDownloadButtons({{true, 80}, {false, 70}, {true, 60}, {false, 10}, {true, 50}}, 4);
    EXPECT_EQ(lefts, QList<int>({4, -1, 84, -1, 144}));
}

TEST(Startup, SwitchFilesShowTheirButtons)
{
    ProgramFolder folder(false);
    // switchButtons looks at the folder on each call, so a file written between calls shows its
    // button straight away.
    EXPECT_FALSE(App::switchButtons().isbn);
    EXPECT_FALSE(App::switchButtons().aliProperties);
    folder.write(QStringLiteral("ISBN.txt"), "");
    EXPECT_TRUE(App::switchButtons().isbn);
    EXPECT_FALSE(App::switchButtons().aliProperties);
    folder.write(QStringLiteral("ali.txt"), "");
    EXPECT_TRUE(App::switchButtons().aliProperties);
}

TEST(Startup, FirstRunNoticeAndHelpHighlight)
{
    const struct {
        int shops;
        bool notice, red;
    } cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, true}, {4, false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(App::showFirstRunNotice(c.shops), c.notice) << c.shops;
        EXPECT_EQ(App::highlightHelpButton(c.shops), c.red) << c.shops;
    }
}

TEST(Startup, AFailingUpgradeStopsStartUpWithItsMessage)
{
    ElsewhereCwd cwd;
    ProgramFolder folder(false);
    const QString path = folder.file(QStringLiteral("qzData.dat"));
    ASSERT_TRUE(App::Schema::createBaseDatabaseFile(path));
    {
        App::Database db;
        ASSERT_TRUE(db.open(path));
        // A file the item columns cannot be added to.
        db.exec(QStringLiteral("ALTER TABLE ItemInfo RENAME TO ItemInfoOld;"
                               "CREATE VIEW ItemInfo AS SELECT * FROM ItemInfoOld"));
    }
    const App::StartupResult start = App::startCore();
    EXPECT_FALSE(start.ok);
    ASSERT_EQ(start.messages.size(), 1);
    // The upgrade's error becomes the single start-up message.
    EXPECT_TRUE(start.messages[0].startsWith(QStringLiteral("数据库升级失败："))) << start.messages[0].toStdString();
}
