#include "app/Schema.h"

#include "app/Backup.h"

#include "app/Database.h"
#include "app/Records.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStorageInfo>
#include <sqlite3.h>

namespace App::Schema {

// Column types: TEXT for text (a declared width is not enforced by SQLite),
// INTEGER, REAL for floating point, bit for yes/no, DATETIME for times (stored
// as "yyyy-MM-dd HH:mm:ss.zzz" text). Never MEMO: see upgradeStatements().
const QStringList &baseStatements()
{
    // makeFile() runs these in this order within one transaction; each index follows its table
    // because CREATE INDEX needs the table to exist.
    static const QStringList list = {
        QStringLiteral(
            "CREATE TABLE ShopInfo ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "ShopID TEXT(20),"
            "ServerShopID TEXT(255),"
            "ShopName TEXT(255),"
            "ShopURL TEXT,"
            "ShopClass INTEGER,"
            "ShopType INTEGER,"
            "IMUrl TEXT,"
            "ItemCount INTEGER,"
            "CreateTime DATETIME)"),
        QStringLiteral(
            "CREATE TABLE ItemInfo ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "ShopID TEXT(20),"
            "ItemID TEXT(64),"
            "ServerItemID TEXT(255),"
            "OwnerID TEXT(255),"
            "title TEXT(255),"
            "price REAL,"
            "quantity INTEGER,"
            "category INTEGER,"
            "CatPathStr TEXT,"
            "shopCategoryId INTEGER,"
            "description TEXT,"
            "properties TEXT,"
            "propertiesStr TEXT,"
            "SellProperties TEXT,"
            "SellpropertiesStr TEXT,"
            "SellProperties_Name TEXT,"
            "SellProperties_Pic TEXT,"
            "SellProperties_Price_Qty TEXT,"
            "User_Input_ID TEXT,"
            "User_Input_Value TEXT,"
            "PicList TEXT,"
            "LocalPic TEXT,"
            "pictURL TEXT(200),"
            "ItemURL TEXT(230),"
            "isMovePic INTEGER,"
            "stuffStatus INTEGER,"
            "prov TEXT(64),"
            "City TEXT(64),"
            "auctionType TEXT(32),"
            "increment REAL,"
            "Duration INTEGER,"
            "shippingOption INTEGER,"
            "OrdinaryPostFee REAL,"
            "EmsPostFee REAL,"
            "FastPostFee REAL,"
            "postageID INTEGER,"
            "haveInvoice bit,"
            "haveGuarantee bit,"
            "approveStatus INTEGER,"
            "shopWindow bit,"
            "startDate TEXT(32),"
            "lastModified TEXT(32),"
            "options INTEGER,"
            "paymentOption INTEGER,"
            "secureTradeAgree bit,"
            "autoRepost bit,"
            "story TEXT,"
            "bulkPrice REAL,"
            "bulkSaleQuantity INTEGER,"
            "Ali_PriceRange TEXT,"
            "Ali_Unit TEXT(32),"
            "Ali_PriceUnit TEXT(32))"),
        QStringLiteral("CREATE INDEX idx_ItemInfo_ShopID ON ItemInfo(ShopID)"),
        QStringLiteral("CREATE TABLE property2013_category (cid INTEGER, downloadDateTime DATETIME)"),
        QStringLiteral("CREATE INDEX idx_property2013_category_cid ON property2013_category(cid)"),
        QStringLiteral(
            "CREATE TABLE property2013_prop_name ("
            "cid INTEGER, prop_name TEXT(255), pid INTEGER, sort_order INTEGER,"
            "parent_pid INTEGER, parent_vid INTEGER)"),
        QStringLiteral("CREATE INDEX idx_property2013_prop_name_cid ON property2013_prop_name(cid)"),
        QStringLiteral(
            "CREATE TABLE property2013_prop_value ("
            "cid INTEGER, vname TEXT(255), vname_alias TEXT(255), prop_name TEXT(255),"
            "pid INTEGER, sort_order INTEGER, vid INTEGER)"),
        QStringLiteral("CREATE INDEX idx_property2013_prop_value_cid ON property2013_prop_value(cid)"),
        QStringLiteral("CREATE TABLE property_category_web (cid INTEGER, downloadDateTime DATETIME)"),
        QStringLiteral("CREATE TABLE property_name_web (cid INTEGER, pid INTEGER, pname TEXT(255), pcid INTEGER)"),
        QStringLiteral("CREATE INDEX idx_property_name_web_cid ON property_name_web(cid)"),
        QStringLiteral(
            "CREATE TABLE property_value_web (cid INTEGER, pid INTEGER, vid INTEGER, pcid INTEGER, vname TEXT(255))"),
        QStringLiteral("CREATE INDEX idx_property_value_web_cid ON property_value_web(cid)"),
        // Older property tables: kept by name so every file has them; nothing reads their columns.
        QStringLiteral("CREATE TABLE CategoryProperty (id INTEGER PRIMARY KEY AUTOINCREMENT)"),
        QStringLiteral("CREATE TABLE CategoryPropertyValue (id INTEGER PRIMARY KEY AUTOINCREMENT)"),
        QStringLiteral("CREATE TABLE PropertyContent (id INTEGER PRIMARY KEY AUTOINCREMENT)"),
        QStringLiteral("CREATE TABLE ValueContent (id INTEGER PRIMARY KEY AUTOINCREMENT)"),
        QStringLiteral("CREATE TABLE category_properties (id INTEGER PRIMARY KEY AUTOINCREMENT)"),
    };
    return list;
}

// An entry's position within migrations() is its step number, and a file's user_version counts
// steps by position, so these entries must not be reordered or removed. The ALTER COLUMN entries
// are skipped by typeChangeOnly() but still count as steps.
const QStringList &upgradeStatements()
{
    // The Jet list, in its order and words, with MEMO written TEXT: SQLite gives
    // a column declared MEMO numeric affinity, which turns "00123" into 123.
    static const QStringList list = {
        QStringLiteral("ALTER TABLE [ItemInfo] Alter COLUMN ItemURL TEXT(230)"),
        QStringLiteral("ALTER TABLE [ItemInfo] Alter COLUMN input_custom_cpv TEXT"),
        QStringLiteral("ALTER TABLE [ItemInfo] Alter COLUMN pictURL TEXT(200)"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN child_template TEXT(32)"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_color_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_enum_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_input_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_item_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_key_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN is_sale_prop bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN multi bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN must bit"),
        QStringLiteral("ALTER TABLE [property2013_prop_name] ADD COLUMN status  TEXT(16)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN postage_id TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN upload_fail_msg TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN picture_status TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN auction_point TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN video TEXT(200)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN auto_fill TEXT(16)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN num_id TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN local_cid TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN navigation_type TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN syncStatus TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN is_lighting_consigment TEXT(16)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN is_xinpin TEXT(16)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN buyareatype TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN global_stock_type TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN global_stock_country TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN sub_stock_type TEXT(16)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN item_size TEXT(50)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN item_weight TEXT(50)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN sell_promise TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN custom_design_flag TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN barcode  TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN sku_barcode  TEXT(32)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN newprepay  TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN cpv_memo  TEXT(200)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN input_custom_cpv TEXT"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN qualification TEXT(220)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN add_qualification TEXT(50)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN o2o_bind_service TEXT(8)"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN SizeInfo TEXT(200)"),
        QStringLiteral("ALTER TABLE [ShopInfo] ADD COLUMN ItemPicSep int"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN SellingDesc TEXT"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN SellProperties_Price_Qty_Text TEXT"),
        QStringLiteral("ALTER TABLE [property_value_web] ADD COLUMN topcid int"),
        QStringLiteral("ALTER TABLE [property_name_web] ADD COLUMN topcid int"),
        QStringLiteral("ALTER TABLE [property_name_web] ADD COLUMN porder int"),
        QStringLiteral("ALTER TABLE [property_value_web] ADD COLUMN shopType int"),
        QStringLiteral("ALTER TABLE [property_name_web] ADD COLUMN shopType int"),
        QStringLiteral("ALTER TABLE [property_category_web] ADD COLUMN shopType int"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN WirelessDesc TEXT"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN shangjiabianma TEXT"),
        QStringLiteral("ALTER TABLE [ItemInfo] ADD COLUMN food_Properties TEXT"),
    };
    return list;
}

// The tables baseStatements() creates, in the same order; DownloadRun and ItemPicMissing come from
// migrations and are not listed.
const QStringList &tableNames()
{
    static const QStringList list = {
        QStringLiteral("ShopInfo"), QStringLiteral("ItemInfo"),
        QStringLiteral("property2013_category"), QStringLiteral("property2013_prop_name"),
        QStringLiteral("property2013_prop_value"), QStringLiteral("property_category_web"),
        QStringLiteral("property_name_web"), QStringLiteral("property_value_web"),
        QStringLiteral("CategoryProperty"), QStringLiteral("CategoryPropertyValue"),
        QStringLiteral("PropertyContent"), QStringLiteral("ValueContent"),
        QStringLiteral("category_properties"),
    };
    return list;
}

// Step n is entry n-1, and user_version n means steps 1 to n are done. New steps go only at the
// end: an insertion earlier in the list would be skipped by files already past that position and
// would shift every later step.
const QStringList &migrations()
{
    // The CREATE statements use IF NOT EXISTS, so running one against a file that already has the
    // object succeeds. The ListLine ADD COLUMN relies on tolerated() treating a duplicate column
    // as done.
    static const QStringList list = upgradeStatements() + QStringList{
        // Later migrations: one line each, appended here.
        // Pictures of an item row not yet on disk; kept apart from every exported column.
        QStringLiteral("CREATE TABLE IF NOT EXISTS [ItemPicMissing] (PicPath TEXT NOT NULL, ItemRowID INTEGER NOT NULL, "
                       "PicURL TEXT, PRIMARY KEY (PicPath, ItemRowID))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS [ItemPicMissing_Row] ON [ItemPicMissing] (ItemRowID)"),
        // The journal of download runs: what a stopped or killed run needs to go on.
        QStringLiteral("CREATE TABLE IF NOT EXISTS [DownloadRun] (RunID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "JobKind TEXT NOT NULL, Addresses TEXT, Options TEXT, ShopID TEXT, PagesDone INTEGER DEFAULT 0, "
                       "NextPage TEXT, ListDone INTEGER DEFAULT 0, ItemsSaved INTEGER DEFAULT 0, "
                       "ItemsFailed INTEGER DEFAULT 0, FailedItems TEXT, State TEXT NOT NULL, Pid INTEGER, "
                       "StartTime TEXT, UpdateTime TEXT, EndTime TEXT)"),
        // The list line a list-driven run had got to.
        QStringLiteral("ALTER TABLE [DownloadRun] ADD COLUMN ListLine INTEGER DEFAULT 0"),
        // Stored items by ItemID: the repeat filter and the duplicate checks look them up
        // instead of reading every row.
        QStringLiteral("CREATE INDEX IF NOT EXISTS [ItemInfo_ItemID] ON [ItemInfo] (ItemID COLLATE NOCASE)"),
        // Stored items by address: the custom sites' repeat filter asks by ItemURL.
        QStringLiteral("CREATE INDEX IF NOT EXISTS [ItemInfo_ItemURL] ON [ItemInfo] (ItemURL)"),
        // The main list of a shop from the index alone: its rows are 4 KB and more,
        // of which the list shows a few dozen bytes.
        QStringLiteral("CREATE INDEX IF NOT EXISTS [%1] ON [ItemInfo] (ShopID, id, title, price, quantity, category, %2, %3)")
            .arg(QLatin1String(kListIndex), notBlank(QStringLiteral("properties")), notBlank(QStringLiteral("propertiesStr"))),
    };
    return list;
}

// Yields 1 when the column holds anything besides spaces, tabs, line feeds, vertical tabs, form
// feeds and carriage returns, and 0 when it is blank or NULL, since ifnull turns the NULL
// comparison into 0. The expression is part of the list index, and SQLite reads an indexed
// expression from the index only when a query uses the same expression.
QString notBlank(const QString &column)
{
    return QStringLiteral("ifnull(trim(%1, ' '||char(9,10,11,12,13)) <> '', 0)").arg(column);
}

QString upgradeFailedMessage(const QString &error)
{
    return QStringLiteral("数据库升级失败：%1\n请确认磁盘有空余空间、数据库文件可以写入，然后重新启动软件。").arg(error);
}

namespace {

// A failure that only says the migration's work is already done or not wanted
// on this file. Files upgraded before migrations were numbered have most
// columns already; old files may lack the property tables.
bool tolerated(const QString &error)
{
    // Any missing table other than the two main ones counts as done. Example: "no such table:
    // property_name_web" is tolerated, while "no such table: iteminfo" is not, in any letter case.
    static const QRegularExpression missingTable(QStringLiteral("^no such table: (\\S+)$"));
    if (error.startsWith(QLatin1String("duplicate column name:")))
        return true;
    const QRegularExpressionMatch m = missingTable.match(error);
    return m.hasMatch() && m.captured(1).compare(QLatin1String(kItemInfo), Qt::CaseInsensitive) != 0
        && m.captured(1).compare(QLatin1String(kShopInfo), Qt::CaseInsensitive) != 0;
}

// Jet changed a column's type with these; SQLite keeps the declared type and
// the base tables already declare it.
bool typeChangeOnly(const QString &statement)
{
    // Matches in any letter case, since the list writes "Alter COLUMN"; SQLite has no such
    // statement, so these steps are counted without being run.
    static const QRegularExpression alter(QStringLiteral("^ALTER TABLE \\S+ ALTER COLUMN "),
                                          QRegularExpression::CaseInsensitiveOption);
    return alter.match(statement).hasMatch();
}

} // namespace

namespace {

// Calls `progress` about ten times a second while a statement runs on `db`
// (building an index over a large table takes a while).
class ProgressReport {
public:
    // Keeps a reference to the caller's callback, so the callback must outlive the report. With no
    // callback no handler is installed, and say() only stores its text. SQLite calls tick() every
    // 20000 virtual machine instructions, and tick() limits reports to one per 100 ms.
    ProgressReport(Database &db, const Progress &progress) : m_db(db), m_progress(progress)
    {
        if (!m_progress)
            return;
        m_clock.start();
        sqlite3_progress_handler(m_db.handle(), 20000, &ProgressReport::tick, this);
    }
    // The handler belongs to the connection and points at this object, so it is removed before the
    // object goes away.
    ~ProgressReport()
    {
        if (m_progress)
            sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
    }
    // Sets the text that later ticks repeat and reports it at once, with whole seconds since the
    // report began.
    void say(const QString &text)
    {
        m_text = text;
        if (m_progress)
            m_progress(m_text, int(m_clock.elapsed() / 1000));
    }

private:
    // Returning 0 lets the statement go on; a nonzero value would make SQLite interrupt it.
    // Example: ticks at 50 ms and 120 ms elapsed give one report, at 120 ms, which sets m_last to
    // 120 and reports 0 seconds.
    static int tick(void *self)
    {
        auto *r = static_cast<ProgressReport *>(self);
        if (r->m_clock.elapsed() - r->m_last >= 100) {
            r->m_last = r->m_clock.elapsed();
            r->m_progress(r->m_text, int(r->m_last / 1000));
        }
        return 0;
    }

    Database &m_db;
    const Progress &m_progress;
    QElapsedTimer m_clock;
    // Updated only by tick(), never by say(), so a tick soon after say() may report again.
    qint64 m_last = 0;
    QString m_text;
};

} // namespace

// Returns how many statements ran without error; skipped type changes, tolerated failures and
// steps that another process already did are not counted. A closed database gives 0. Any DbError
// becomes an UpgradeError carrying the message for the user and, when one was made, the backup
// path.
int UpgradeSchema(Database &db, const Progress &progress)
{
    if (!db.isOpen())
        return 0;
    ProgressReport report(db, progress);
    const QStringList &steps = migrations();
    int applied = 0;
    QString backup;
    try {
        // user_version counts the steps already applied; it is 0 on a file no step has touched.
        const int done = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        // A file that is already current gets no backup, so a normal start copies nothing.
        if (done < steps.size()) {
            // The seller's data comes first: no copy, no change.
            QString error;
            report.say(QStringLiteral("正在备份数据库，请稍候……"));
            backup = backupBeforeUpgrade(db, done, &error);
            // A backup that gives no path stops the upgrade before any step, and the file is left
            // untouched.
            if (backup.isEmpty())
                throw UpgradeError(QStringLiteral("数据库升级失败：升级前的备份没有做成，数据库没有改动。\n") + error);
        }
        // Example: with user_version 50 and 62 entries, steps 51 to 62 run and are shown as step 1
        // of 12 through step 12 of 12.
        for (int n = done + 1; n <= steps.size(); ++n) {
            const QString statement = steps[n - 1].trimmed();
            report.say(QStringLiteral("正在升级数据库（第 %1 步，共 %2 步），请稍候……").arg(n - done).arg(steps.size() - done));
            // One transaction per step holds both the statement and the new user_version, so they
            // are committed or lost together. Reading the version again inside it sees whatever
            // another process committed.
            Transaction tx(db);
            // Another process may have run it meanwhile (both started at once).
            if (db.scalar(QStringLiteral("PRAGMA user_version")).toInt() >= n)
                continue;
            // An empty statement or a type change still advances user_version, which keeps step
            // numbers aligned with list positions.
            if (!statement.isEmpty() && !typeChangeOnly(statement)) {
                QString error;
                if (db.tryExec(statement, &error))
                    ++applied;
                else if (!tolerated(error))
                    throw DbError(error);
            }
            // A pragma takes no bound value; n is our own number.
            db.exec(QStringLiteral("PRAGMA user_version=%1").arg(n));
            tx.commit();
        }
    } catch (const UpgradeError &) {
        // An UpgradeError from the failed backup already carries the user message and passes
        // through unchanged; only DbError is wrapped below.
        throw;
    } catch (const DbError &e) {
        QString message = upgradeFailedMessage(e.message());
        if (!backup.isEmpty())
            message += QStringLiteral("\n升级前的数据库已备份为：") + QDir::toNativeSeparators(backup);
        throw UpgradeError(message);
    }
    return applied;
}

// Sizes are whole megabytes rounded down. Example: needed 314572800 bytes and 314467942 free
// prints 300 and 299.
QString shortOfSpaceMessage(qint64 needed, qint64 available, const QString &folder)
{
    return QStringLiteral("磁盘空间不足，数据库整理没有进行：整理需要 %1 MB 空余空间，%2 现在只有 %3 MB。\n"
                          "数据库没有改动，软件照常使用。请清理磁盘后重新启动软件，届时会再次整理。")
        .arg(needed / (1024 * 1024))
        .arg(QDir::toNativeSeparators(folder))
        .arg(available / (1024 * 1024));
}

// Unset variables give empty strings, which are skipped. The first candidate that is a writable
// directory wins, and the current directory is the fallback; these are the places SQLite on Unix
// tries, in the same order, for its temporary files.
QString sqliteTempFolder()
{
    QStringList candidates{qEnvironmentVariable("SQLITE_TMPDIR"), qEnvironmentVariable("TMPDIR"),
                           QStringLiteral("/var/tmp"), QStringLiteral("/usr/tmp"), QStringLiteral("/tmp")};
    for (const QString &dir : candidates) {
        const QFileInfo info(dir);
        if (!dir.isEmpty() && info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    }
    return QDir::currentPath();
}

// True only when SQLite answers that the mode is now wal; if it keeps the old mode or raises an
// error, the result is false.
bool backToWal(Database &db)
{
    try {
        Query q(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        return q.next() && q.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    } catch (const DbError &) {
        return false;   // a reader in rollback mode holds the file; the next opening switches it
    }
}

// Changes the file to kPageSize pages by setting page_size and rebuilding with VACUUM. A closed
// database, or a page size already at least kPageSize, returns r unchanged. The cheap checks come
// first (free space, then the journal mode), and the rebuild runs only when both pass.
PageSizeChange enlargePages(Database &db, const Progress &progress, const FreeBytes &freeBytes)
{
    PageSizeChange r;
    if (!db.isOpen())
        return r;
    try {
        const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        if (pageSize >= kPageSize)
            return r;
        // File size is page_count times page_size.
        r.fileBytes = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() * pageSize;
        // The journal keeps the old pages (up to the whole file) and the rebuilt
        // copy is written to the temporary folder first; a margin for the rest.
        constexpr qint64 margin = 256LL * 1024 * 1024;
        const QString folder = QFileInfo(db.fileName()).absolutePath();
        const QStorageInfo fileDisk(folder);
        const QString tempFolder = sqliteTempFolder();
        const QStorageInfo tempDisk(tempFolder);
        // The same root path and device means one disk, whose free space must then hold both the
        // journal and the temporary copy.
        const bool oneDisk = fileDisk.rootPath() == tempDisk.rootPath() && fileDisk.device() == tempDisk.device();
        // A given freeBytes replaces the real disk query, so callers can supply the numbers.
        auto available = [&](const QString &dir, const QStorageInfo &disk) {
            return freeBytes ? freeBytes(dir) : disk.bytesAvailable();
        };
        // Example: a 1000 MB file on the same disk as the temporary folder needs 1000 + 256 + 1000
        // = 2256 MB free there. With the temporary folder on another disk, each disk needs 1256
        // MB.
        r.neededBytes = r.fileBytes + margin + (oneDisk ? r.fileBytes : 0);
        if (const qint64 free = available(folder, fileDisk); free < r.neededBytes) {
            r.outcome = PageSizeChange::Outcome::ShortOfSpace;
            r.message = shortOfSpaceMessage(r.neededBytes, free, folder);
            return r;
        }
        if (const qint64 free = available(tempFolder, tempDisk); !oneDisk && free < r.fileBytes + margin) {
            r.outcome = PageSizeChange::Outcome::ShortOfSpace;
            r.message = shortOfSpaceMessage(r.fileBytes + margin, free, tempFolder);
            return r;
        }
        // A page size change needs a rollback journal; SQLite leaves WAL only
        // when no other connection has the file open.
        db.tryExec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QString mode;
        QString error;
        try {
            // The reply decides, not the absence of an error, because SQLite answers with the mode
            // actually in force.
            Query q(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (q.next())
                mode = q.text(0);
        } catch (const DbError &) {
            // Locked by another connection: stays in WAL.
        }
        // Anything but "delete" (still "wal", or no answer at all) means another connection has
        // the file, and no rebuild starts.
        if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            r.outcome = PageSizeChange::Outcome::Busy;
            r.message = QStringLiteral("数据库正被其它程序使用，这次没有整理数据库；下次启动时再整理。");
            return r;
        }
        // Installed only now, so the progress handler covers the page size change and VACUUM, the
        // long part.
        ProgressReport report(db, progress);
        report.say(QStringLiteral("正在整理数据库（%1 MB），请不要关闭软件……").arg(r.fileBytes / (1024 * 1024)));
        QElapsedTimer clock;
        clock.start();
        // page_size alone does not change a file that already has pages; VACUUM applies it. The &&
        // stops at the first failure, whose text stays in error.
        const bool done = db.tryExec(QStringLiteral("PRAGMA page_size=%1").arg(kPageSize), &error)
            && db.tryExec(QStringLiteral("VACUUM"), &error);
        r.seconds = clock.nsecsElapsed() / 1e9;
        // Whether or not this takes, the rebuild stands: a failed switch must
        // not turn a finished rebuild into a reported failure.
        backToWal(db);
        if (!done) {
            r.outcome = PageSizeChange::Outcome::Failed;
            r.message = QStringLiteral("数据库整理没有完成：%1\n数据库没有改动，软件照常使用。").arg(error);
            return r;
        }
        r.outcome = PageSizeChange::Outcome::Done;
    } catch (const DbError &e) {
        r.outcome = PageSizeChange::Outcome::Failed;
        r.message = QStringLiteral("数据库整理没有完成：%1\n数据库没有改动，软件照常使用。").arg(e.message());
    }
    return r;
}

namespace {

// Creates a new database file and refuses a path that already exists. Page size and WAL are set
// before any table, while page_size still takes effect without VACUUM. Then every base statement
// runs in one transaction. With upgraded set, every migration also runs and the WAL is folded back
// into the file.
bool makeFile(const QString &path, bool upgraded, QString *error)
{
    auto failed = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (QFileInfo::exists(path))
        return failed(QStringLiteral("file exists: ") + path);
    // The one place a database file is created; the program itself only opens them.
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed; a null handle means allocation failed.
        const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
        sqlite3_close(h);
        return failed(msg);
    }
    QString script = QStringLiteral("PRAGMA page_size=%1;PRAGMA journal_mode=WAL;BEGIN;");
    script = script.arg(kPageSize);
    for (const QString &s : baseStatements())
        script += s + QLatin1Char(';');
    script += QStringLiteral("COMMIT;");
    char *msg = nullptr;
    // sqlite3_exec runs the semicolon-separated statements in turn and stops at the first error;
    // its message is allocated by SQLite and freed with sqlite3_free.
    const int rc = sqlite3_exec(h, script.toUtf8().constData(), nullptr, nullptr, &msg);
    const QString text = msg ? QString::fromUtf8(msg) : QString();
    sqlite3_free(msg);
    sqlite3_close(h);
    if (rc != SQLITE_OK) {
        // The tables sit between BEGIN and COMMIT, so a failure commits none of them. The file is
        // removed so that a later call does not find it and refuse.
        QFile::remove(path);
        return failed(text);
    }
    if (upgraded) {
        Database db;
        QString err;
        if (!db.open(path, &err))
            return failed(err);
        // A new file has user_version 0, so every step runs here.
        UpgradeSchema(db);
        // Fold the WAL back so the shipped file stands alone.
        db.tryExec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return true;
}

} // namespace

// The new file ends at the current schema, with every migration applied.
bool createDatabaseFile(const QString &path, QString *error)
{
    return makeFile(path, true, error);
}

// Only the base tables, and user_version stays 0, so the next UpgradeSchema() on the file runs
// every step.
bool createBaseDatabaseFile(const QString &path, QString *error)
{
    return makeFile(path, false, error);
}

// Opens the file read-only with its own handle and looks for ShopInfo and ItemInfo as tables or
// views, in any letter case. A path that cannot be opened (a missing file included), a query that
// cannot be prepared, or a lookup that errors gives an empty list. Only a readable file that lacks
// a table reports that table.
QStringList missingItemTables(const QString &path)
{
    sqlite3 *h = nullptr;
    QStringList missing;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name=? COLLATE NOCASE", -1, &st,
                               nullptr)
            == SQLITE_OK) {
            bool readable = true;
            for (const char *table : {kShopInfo, kItemInfo}) {
                // Resetting lets the one prepared statement run again for the second name.
                sqlite3_reset(st);
                // SQLITE_STATIC is enough because the names are constant arrays that outlive the
                // statement.
                sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
                const int rc = sqlite3_step(st);
                if (rc == SQLITE_DONE)
                    missing << QString::fromLatin1(table);
                else if (rc != SQLITE_ROW)
                    readable = false;
            }
            if (!readable)
                missing.clear();
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return missing;
}

} // namespace App::Schema
