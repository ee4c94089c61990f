// Picture moving against the fake marketplace: local mode end to end, the
// shared-picture map, a second run, failures, hostile pictures, names already
// taken, the command line and the exported package.
#include "Pictures.h"
#include "cli/RunCli.h"
#include "export/ExportFixture.h"
#include "support/FakeMarket.h"
#include "support/SmallDisk.h"
#include "app/ItemStore.h"
#include "pictures/DescPictures.h"
#include "pictures/PictureOps.h"
#include "pictures/move/MovePicCommand.h"
#include "pictures/move/PictureHosts.h"
#include "support/InstalledAccounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/resource.h>
#include <thread>

using namespace Pictures;
using namespace TestPictures;
using Response = ::Test::FakeMarket::Response;

namespace {

// Builds a fake-server reply that always claims to be image/jpeg, whatever the body is. It is used
// for PNG bodies and for error statuses with text bodies as well.
Response picture(const QByteArray &bytes, int status = 200)
{
    Response r;
    r.status = status;
    r.body = bytes;
    r.contentType = "image/jpeg";
    return r;
}

// Descriptions are written with this https host; stored text is then checked against kPlainCdn.
const QString kCdn = QStringLiteral("https://img.alicdn.com");
// Descriptions are read with "https://img" as "http://img".
const QString kPlainCdn = QStringLiteral("http://img.alicdn.com");

// Each test gets a fresh program folder with one shop, plus a fake market serving fixed routes on
// the picture host.
class MovePicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop = folder.addShop();
        // Each route uses a different seed, so every picture has different content.
        market.route("img.alicdn.com", "/shared.jpg", picture(jpeg(1000, 500, 1)));
        market.route("img.alicdn.com", "/bg.jpg", picture(jpeg(300, 200, 2)));
        market.route("img.alicdn.com", "/url.jpg", picture(jpeg(300, 200, 3)));
        market.route("img.alicdn.com", "/m1.jpg", picture(jpeg(900, 300, 4)));
        market.route("img.alicdn.com", "/p.png", picture(encode(noisy(200, 100, 5), "PNG")));
        // These four routes feed the failure tests: a 404, a 500, a small JPEG whose header
        // declares 30000x30000, and a JPEG cut off after 6000 bytes.
        market.route("img.alicdn.com", "/gone.jpg", picture("no", 404));
        market.route("img.alicdn.com", "/broken.jpg", picture("err", 500));
        market.route("img.alicdn.com", "/bomb.jpg", picture(declaringJpeg(30000, 30000)));
        market.route("img.alicdn.com", "/cut.jpg", picture(truncatedJpeg()));
    }

    // Adds an item that is marked for moving (isMovePic 1). Its id is used for the title and the
    // item URL as well.
    qint64 item(const QString &itemId, const QString &desc, const QString &wap = QString())
    {
        return folder.addItem(shop, {{"ItemID", itemId},
                                     {"title", "item " + itemId},
                                     {"ItemURL", "https://item.taobao.com/item.htm?id=" + itemId},
                                     {"description", desc},
                                     {"WirelessDesc", wap},
                                     {"isMovePic", 1}});
    }
    // Reads the row back from the database, so the checks see exactly what the job stored.
    QVariantMap row(qint64 id) { return App::ItemStore(App::db()).row(id); }
    QString desc(qint64 id) { return row(id).value("description").toString(); }
    QString wap(qint64 id) { return row(id).value("WirelessDesc").toString(); }

    // Runs the command line against this program folder and shop, with any extra arguments
    // appended.
    CliResult move(const QStringList &more = {})
    {
        return runCli(QStringList{"move-pictures", "--program-dir", folder.path(), "--shop", shop.ShopID}
                      + more);
    }
    // Runs the job on the calling thread. An empty entry list means every item of the shop, all
    // checked. SavePath is always overridden with data/. The return value is the number of
    // partially moved items, and the job must not report a failure.
    int run(MovePicOptions options, QString *log = nullptr, QList<MoveEntry> entries = {})
    {
        if (entries.isEmpty())
            for (const qint64 id : App::ItemStore(App::db()).idsOfShop(shop.ShopID))
                entries.append({id, true});
        options.SavePath = folder.path("data/");
        TMovePicThr job;
        job.setOptions(options);
        job.setShopID(shop.ShopID);
        job.setEntries(entries);
        // All delays are zero, so there is no pause between tries or between items.
        job.setDelays({0, 0, 0, 0, 0});
        QStringList lines;
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { lines << l; });
        job.runHere();
        if (log)
            *log = lines.join(u'\n');
        EXPECT_TRUE(job.failure().isEmpty()) << job.failure().toStdString();
        return job.partialCount();
    }
    // Pictures are saved as <data>/<ShopID>_ItemPic/<ItemID>/.
    QString itemFolder(const QString &itemId) { return folder.path("data/") + shop.ShopID + "_ItemPic/" + itemId + "/"; }

    ExportTest::ProgramFolder folder;
    App::TShop shop;
    ::Test::FakeMarket market;
};

} // namespace

// Local mode rewrites all three description forms and the mobile text, and downloads a picture
// shared by several items only once per map.
TEST_F(MovePicTest, LocalModeRewritesTheThreeFormsAndFetchesSharedPicturesOnce)
{
    const qint64 a = item("1", QStringLiteral("<p><img src=\"%1/shared.jpg\"></p><table background=\"%1/bg.jpg\">"
                                              "<div style=\"background-image:url(%1/url.jpg)\">")
                                   .arg(kCdn));
    const qint64 b = item("2", QStringLiteral("<img src=\"%1/shared.jpg\"><img src=\"%1/p.png\">").arg(kCdn),
                          QStringLiteral("<wapDesc><img size=\"1x1\">%1/m1.jpg</img><img>%1/shared.jpg</img></wapDesc>")
                              .arg(kCdn));
    const qint64 c = item("3", QStringLiteral("<IMG SRC='%1/shared.jpg'>").arg(kCdn));
    MovePicOptions o;
    o.AutoChangeImgSize = true;
    QString log;
    // AutoChangeImgSize turns on the width limits checked below.
    EXPECT_EQ(run(o, &log), 0);

    // shared.jpg is used by three items, but the description and mobile maps each fetch it once,
    // giving 2 hits.
    EXPECT_EQ(market.hits("img.alicdn.com", "/shared.jpg"), 2);   // once per map: description, mobile
    const QString shared = itemFolder("1") + "1_shared.jpg";
    // The 1000x500 picture is scaled to width 800 and keeps its ratio: 500*800/1000 = 400.
    EXPECT_EQ(QImage(shared).size(), QSize(800, 400));          // width limit
    const QStringList first = descriptionPictures(desc(a));
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(localPathOfLink(first[0]), shared);
    // Each file name is prefixed with the picture's position in its description: 1_, 2_, 3_.
    EXPECT_EQ(localPathOfLink(first[1]), itemFolder("1") + "2_bg.jpg");
    EXPECT_EQ(localPathOfLink(first[2]), itemFolder("1") + "3_url.jpg");
    for (const QString &link : first)
        EXPECT_TRUE(QFileInfo::exists(localPathOfLink(link))) << link.toStdString();
    // The second and third items get the first copy.
    EXPECT_EQ(descriptionPictures(desc(b)).value(0), first[0]);
    EXPECT_EQ(descriptionPictures(desc(c)), QStringList{first[0]});
    // A PNG ends up as a JPEG named _png.jpg.
    const QString png = localPathOfLink(descriptionPictures(desc(b)).value(1));
    // The PNG is re-encoded, and "_png" goes in front of the new .jpg extension.
    EXPECT_TRUE(png.endsWith("/1_p_png.jpg")) << png.toStdString();
    EXPECT_EQ(pictureType(readFile(png)), ".jpg");
    // Mobile pictures: bare paths, numbered from 1001, limited to 600.
    const MobilePictures m = mobilePictures(wap(b));
    ASSERT_EQ(m.addresses.size(), 2);
    // Mobile pictures are stored as native paths, not FILE links. The 900-pixel-wide picture ends
    // up 600 wide.
    EXPECT_EQ(m.addresses[0], QDir::toNativeSeparators(itemFolder("2") + "1001_m1.jpg"));
    EXPECT_EQ(QImage(m.addresses[0]).width(), 600);
    // A fully moved item loses its isMovePic mark.
    EXPECT_EQ(row(a).value("isMovePic").toInt(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("第 1 个宝贝的描述图片已全部转移.")));
    EXPECT_TRUE(log.contains(QStringLiteral("个图片已经下载: ") + kPlainCdn + "/shared.jpg --> " + first[0]));
    EXPECT_TRUE(log.endsWith(QStringLiteral("执行完成！全部搬家成功.请关闭本窗口,回到主界面导出CSV文件。\n线程退出."))) << log.toStdString();

    // A second run finds only local pictures: nothing fetched, nothing changed.
    const QList<QVariantMap> before = App::ItemStore(App::db()).rows({a, b, c});
    // Clearing the requests makes requests() show only the second run.
    market.clearRequests();
    EXPECT_EQ(run(o, &log), 0);
    EXPECT_TRUE(market.requests().isEmpty());
    EXPECT_EQ(App::ItemStore(App::db()).rows({a, b, c}), before);
    EXPECT_TRUE(log.contains(QStringLiteral("个图片已经位于自己的硬盘: \"") + first[0]));
}

TEST_F(MovePicTest, FailuresPlaceholdersAndRemovedMobilePictures)
{
    const QString descText = QStringLiteral("<img src=\"%1/bg.jpg\"><img src=\"%1/gone.jpg\"><img src=\"%1/broken.jpg\">"
                                            "<img src=\"%1/url.jpg\">").arg(kCdn);
    const QString wapText = QStringLiteral("<wapDesc><img>%1/m1.jpg</img><img>%1/broken.jpg</img>"
                                           "<img>%1/bomb.jpg</img><img>%1/cut.jpg</img><txt>t</txt></wapDesc>").arg(kCdn);
    const qint64 a = item("7", descText, wapText);
    MovePicOptions o;
    o.AutoDelFailImg = false;
    QString log;
    // One item is partly moved; the return value counts partial items, not failed pictures.
    EXPECT_EQ(run(o, &log), 1);   // the description is partly moved; the mobile one's last picture failed
    const QString d = desc(a);
    // A 404 becomes the placeholder even when AutoDelFailImg is off, while a 500 keeps its
    // original address.
    EXPECT_TRUE(d.contains(Hosts::kPlaceholder));                       // 404: placeholder even without the option
    EXPECT_FALSE(d.contains(kPlainCdn + "/gone.jpg"));
    EXPECT_TRUE(d.contains(kPlainCdn + "/broken.jpg"));                 // other failures stay
    EXPECT_TRUE(d.contains(fileLink(itemFolder("7") + "4_url.jpg")));  // moved after the failure
    EXPECT_TRUE(log.contains(kPlainCdn + QStringLiteral("/broken.jpg 下载图片失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("第 1 个宝贝的描述图片部分转移失败.")));
    // Mobile: every failed picture goes with its tags; the moved one stays,
    // even though the item's last picture failed.
    EXPECT_EQ(wap(a).toStdString(),
              ("<wapDesc><img>" + QDir::toNativeSeparators(itemFolder("7") + "1001_m1.jpg") + "</img><txt>t</txt></wapDesc>")
                  .toStdString());
    // Neither the oversized nor the truncated picture is saved under its numbered name.
    EXPECT_FALSE(QFileInfo::exists(itemFolder("7") + "1003_bomb.jpg"));
    EXPECT_FALSE(QFileInfo::exists(itemFolder("7") + "1004_cut.jpg"));
    EXPECT_TRUE(log.contains(QStringLiteral("图片尺寸过大"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("图片数据不完整")));

    // With the option on, download failures become the placeholder too.
    const qint64 b = item("8", QStringLiteral("<img src=\"%1/broken.jpg\">").arg(kCdn));
    o.AutoDelFailImg = true;
    run(o, nullptr, {{a, false}, {b, true}});
    EXPECT_EQ(desc(b), QStringLiteral("<img src=\"%1\">").arg(Hosts::kPlaceholder));
}

TEST_F(MovePicTest, ANameAlreadyTakenGetsATimeStampedName)
{
    QDir().mkpath(itemFolder("5"));
    // A file already occupies the name this picture would get. It must not be overwritten.
    ASSERT_TRUE(writeFile(itemFolder("5") + "1_bg.jpg", "earlier run's picture"));
    const qint64 a = item("5", QStringLiteral("<img src=\"%1/bg.jpg\">").arg(kCdn));
    run({});
    EXPECT_EQ(readFile(itemFolder("5") + "1_bg.jpg"), QByteArray("earlier run's picture"));
    const QString moved = localPathOfLink(descriptionPictures(desc(a)).value(0));
    // The new name keeps the position prefix. The picture comes through at its served size.
    EXPECT_TRUE(QFileInfo(moved).fileName().startsWith("1_")) << moved.toStdString();
    EXPECT_NE(moved, itemFolder("5") + "1_bg.jpg");
    EXPECT_EQ(QImage(moved).size(), QSize(300, 200));
}

TEST_F(MovePicTest, HostileItemIdsStayInsideTheFolder)
{
    // The item id contains "../" segments that would climb out of the picture folder if used as
    // they are.
    const qint64 a = item("../../evil", QStringLiteral("<img src=\"%1/bg.jpg\">").arg(kCdn));
    run({});
    const QString moved = localPathOfLink(descriptionPictures(desc(a)).value(0));
    // The saved path stays under the shop's picture folder. cleanPath leaving it unchanged shows
    // that no ".." segment survives.
    EXPECT_TRUE(moved.startsWith(folder.path("data/") + shop.ShopID + "_ItemPic/")) << moved.toStdString();
    EXPECT_EQ(QDir::cleanPath(moved), moved);
    EXPECT_TRUE(QFileInfo::exists(moved));
}

TEST_F(MovePicTest, CommandLineMovesAndTheExportRefersToTheMovedPictures)
{
    const qint64 a = item("9", QStringLiteral("<img src=\"%1/bg.jpg\">").arg(kCdn),
                          QStringLiteral("<img>%1/m1.jpg</img>").arg(kCdn));
    const QString target = folder.path("moved");
    // Local mode into a separate folder. --mirror also moves the mobile picture, which the log
    // line below confirms. --max-width 250 limits the description picture.
    const CliResult r = move({"--mode", "local", "--folder", target, "--mirror", "--max-width", "250"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  准备开始图片搬家...\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("第 1 个宝贝的无线详情图片已全部转移.")));
    const QString local = target + "/" + shop.ShopID + "_ItemPic/9/1_bg.jpg";
    // 200*250/300 is about 166.7, which gives the stored 167.
    EXPECT_EQ(QImage(local).size(), QSize(250, 167));   // 200 - 200*50/300
    EXPECT_EQ(desc(a), QStringLiteral("<img src=\"%1\">").arg(fileLink(local)));

    const QString pkg = folder.path("pkg/TB1.csv");
    const CliResult e = runCli({"export", "--program-dir", folder.path(), "--shop", shop.ShopID, "--out", pkg, "--wap-desc"});
    ASSERT_EQ(e.code, 0) << e.err.toStdString();
    QFile f(pkg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The package is UTF-16. mid(2) drops a two-byte byte-order mark, and the rest is read as
    // size/2 code units in host byte order.
    const QByteArray b = f.readAll().mid(2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    EXPECT_TRUE(text.contains(fileLink(local)));
    EXPECT_TRUE(text.contains("<wapDesc><img>" + QDir::toNativeSeparators(target + "/" + shop.ShopID
                                                                           + "_ItemPic/9/1001_m1.jpg")));
    // No remote picture address is left in either form.
    EXPECT_FALSE(text.contains(kCdn));
    EXPECT_FALSE(text.contains(kPlainCdn));

    // Usage errors.
    EXPECT_EQ(move({"--mode", "elsewhere"}).code, 2);
    // An out-of-range watermark alpha is a usage error (2), an unknown shop gives 3, and --help
    // succeeds.
    EXPECT_EQ(move({"--watermark-alpha", "300"}).code, 2);
    EXPECT_EQ(runCli({"move-pictures", "--program-dir", folder.path(), "--shop", "nosuchshop"}).code, 3);
    EXPECT_EQ(runCli({"move-pictures", "--help"}).code, 0);
}

// Picture-space mode: log in, read the user id, upload, then list uploaded files to learn their
// new addresses. The login URL's token must never appear in the log.
TEST_F(MovePicTest, PictureSpaceModeLogsInUploadsAndListsWithoutLoggingTheLoginAddress)
{
    // The token in this login address is checked below against every logged line.
    const QString login = QStringLiteral("https://login.taobao.com/member/jump?token=SECRET123");
    market.route("login.taobao.com", "/member/jump", ::Test::FakeMarket::html("ok"));
    // The personal page carries the user id in a hidden input; 4242 is expected in the log.
    market.route("i.taobao.com", "/my_taobao.htm",
                 ::Test::FakeMarket::html("<input id=\"mtb-userid\" type=\"hidden\" value=\"4242\">"));
    market.route("tadget.taobao.com", "/picture/upload_picture.htm", ::Test::FakeMarket::html("{url:'x'}"));
    // The listing returns own1.jpg, whose full URL is what the uploaded bg.jpg is rewritten to.
    Response list = ::Test::FakeMarket::html(
        R"({"module":{"files":[{"fullUrl":"https://img.alicdn.com/imgextra/i4/4242/own1.jpg"}]}})");
    list.contentType = "application/json";
    market.route("tadget.taobao.com", "/redaction/redaction/json.json", list);
    // This picture's path already contains the user id, so it counts as the user's own and is not
    // uploaded; only its https is made http.
    const QString own = QStringLiteral("https://img.alicdn.com/imgextra/i4/4242/taobao_own0.jpg");
    const qint64 a = item("1", QStringLiteral("<img src=\"%1/bg.jpg\"><img src=\"%2\">").arg(kCdn, own));
    // A file link outside the data folder is refused and logged, and is never uploaded.
    item("2", QStringLiteral("<img src=\"FILE:///etc/passwd\">"));   // never sent out
    MovePicOptions o;
    o.MoveType = 1;
    o.UserName = QStringLiteral("seller");
    o.loginurl = login;
    QString log;
    run(o, &log);
    EXPECT_TRUE(log.contains(QStringLiteral("开始把图片搬至 seller(4242) 的相册空间...")));
    EXPECT_TRUE(log.contains(QStringLiteral("拒绝上传数据目录以外的文件: FILE:///etc/passwd")));
    // Exactly one upload happens, for bg.jpg.
    EXPECT_EQ(market.hits("tadget.taobao.com", "/picture/upload_picture.htm"), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET123")));
    EXPECT_EQ(market.hits("login.taobao.com", "/member/jump"), 1);
    const auto requests = market.requests();
    const auto upload = std::find_if(requests.cbegin(), requests.cend(), [](const auto &r) {
        return r.path == QLatin1String("/picture/upload_picture.htm");
    });
    ASSERT_NE(upload, requests.cend());
    EXPECT_EQ(upload->method, QStringLiteral("POST"));
    QStringList names;
    for (const auto &part : upload->parts)
        names << part.name;
    // The multipart upload must carry exactly these field names, in this order.
    EXPECT_EQ(names, (QStringList{"cat_id", "d", "pic_file", "upload_m"}));
    EXPECT_EQ(desc(a), QStringLiteral("<img src=\"https://img.alicdn.com/imgextra/i4/4242/own1.jpg\"><img src=\"%1\">")
                           .arg(QString(own).replace("https://img", "http://img")));
    EXPECT_TRUE(log.contains(QStringLiteral("个图片位于自己图片空间")));

    // A personal page without the id: the trade card of the nick tells it.
    market.route("i.taobao.com", "/my_taobao.htm", ::Test::FakeMarket::html("<html>welcome</html>"));
    market.route("rate.taobao.com", "/tradecard/nameCard.htm",
                 ::Test::FakeMarket::html("<a href=\"//rate.taobao.com/user-rate-777.htm\">"));
    market.clearRequests();
    run(o, &log);
    EXPECT_TRUE(log.contains(QStringLiteral("开始把图片搬至 seller(777) 的相册空间..."))) << log.toStdString();
    {
        const auto all = market.requests();
        const auto card = std::find_if(all.cbegin(), all.cend(), [](const auto &r) {
            return r.path == QLatin1String("/tradecard/nameCard.htm");
        });
        ASSERT_NE(card, all.cend());
        // The trade card is requested by loginId, made from a fixed prefix followed by the user
        // name.
        EXPECT_TRUE(card->target.contains(QStringLiteral("loginId=cntaobaoseller"))) << card->target.toStdString();
    }
    // A trade card with no user-rate link makes the id lookup fail, and that failure is logged.
    market.route("rate.taobao.com", "/tradecard/nameCard.htm", ::Test::FakeMarket::html("<html></html>"));
    run(o, &log);
    EXPECT_TRUE(log.contains(QStringLiteral("seller 读取ID失败：")));

    // A login that does not reach the personal page ends the run before any item.
    market.route("i.taobao.com", "/my_taobao.htm", ::Test::FakeMarket::html("denied", 403));
    market.clearRequests();
    run(o, &log);
    EXPECT_TRUE(log.contains(QStringLiteral("seller 登录失败：")));
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET123")));
    // When login fails, the run ends before any item, so not a single picture is fetched.
    EXPECT_EQ(market.hits("img.alicdn.com", "/bg.jpg"), 0);
}

TEST_F(MovePicTest, CdnModeRewritesOldCdnLinksWithoutFetching)
{
    const qint64 a = item("1", QStringLiteral("<img src=\"http://img01.taobaocdn.com/bao/uploaded/i1/x.jpg\">"
                                              "<img src=\"http://img.alicdn.com/keep.jpg\">"));
    MovePicOptions o;
    // MoveType 2 rewrites addresses on the older CDN host from /bao/uploaded/ to /imgextra/ on
    // img.alicdn.com, without any request. Addresses already on the new host are kept.
    o.MoveType = 2;
    QString log;
    EXPECT_EQ(run(o, &log), 0);
    EXPECT_TRUE(market.requests().isEmpty());
    EXPECT_EQ(desc(a), QStringLiteral("<img src=\"http://img.alicdn.com/imgextra/i1/x.jpg\">"
                                      "<img src=\"http://img.alicdn.com/keep.jpg\">"));
    EXPECT_TRUE(log.contains(QStringLiteral("正在修改第 1 个宝贝的图片链接...")));
}

TEST_F(MovePicTest, StopLeavesFinishedItemsRewrittenAndTheRestUntouched)
{
    Response slow = picture(jpeg(300, 200, 9));
    // Each picture takes 400 ms, so the stop arrives while later items are still waiting.
    slow.delayMs = 400;
    market.route("img.alicdn.com", "/slow.jpg", slow);
    QList<MoveEntry> entries;
    QStringList before;
    for (int i = 0; i < 4; ++i) {
        // Each item gets a different query string, so nothing is shared between items and each one
        // needs its own download.
        const QString d = QStringLiteral("<img src=\"%1/slow.jpg?n=%2\">").arg(kCdn).arg(i);
        entries.append({item(QString::number(i), d), true});
        before << d;
    }
    MovePicOptions o;
    o.SavePath = folder.path("data/");
    TMovePicThr job;
    job.setOptions(o);
    job.setShopID(shop.ShopID);
    job.setEntries(entries);
    job.setDelays({0, 0, 0, 0, 0});
    int done = 0;
    QStringList lines;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { lines << l; });
    // The direct connection runs stop() inside the job's own progress call, so it takes effect
    // before the next item starts.
    QObject::connect(&job, &App::Job::progress, &job, [&](qint64 n, qint64) {
        done = int(n);
        if (n == 1)
            job.stop();
    }, Qt::DirectConnection);
    job.runHere();
    EXPECT_TRUE(job.wasStopped());
    // A stopped run ends as WithFailures, not as a success.
    EXPECT_EQ(job.ending(), App::Job::Ending::WithFailures);
    EXPECT_EQ(done, 1);
    // A stopped run is never called a success.
    EXPECT_TRUE(lines.contains(QStringLiteral("搬家已停止：已搬完的宝贝已保存，其余宝贝没有改动。"))) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("全部搬家成功")));
    // Only the first item is rewritten to a local link; the other three keep their original text.
    EXPECT_TRUE(desc(entries[0].id).contains("FILE:///"));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(desc(entries[i].id), before[i]) << i;
}

// Every picture has three tries through the fetch chain, whether the loop
// fetches it itself or ahead of itself.
TEST_F(MovePicTest, EachPictureHasThreeTries)
{
    Response busy = picture("busy", 500);
    // The route answers twice with 500 and then with the picture, so only the third try succeeds.
    market.routeSequence("img.alicdn.com", "/third.jpg", {busy, busy, picture(jpeg(300, 200, 13))});
    market.routeSequence("img.alicdn.com", "/third2.jpg", {busy, busy, picture(jpeg(300, 200, 14))});
    const qint64 a = item("1", QStringLiteral("<img src=\"%1/third.jpg\">").arg(kCdn));
    const qint64 b = item("2", QStringLiteral("<img src=\"%1/third2.jpg\"><img src=\"%1/broken.jpg\">"
                                              "<img src=\"%1/gone.jpg\">").arg(kCdn));
    MovePicOptions o;
    o.AutoDelFailImg = false;
    QString log;
    run(o, &log);
    // Each picture is tried exactly three times, whether it succeeds on the last try or fails on
    // every try, a 404 included.
    EXPECT_EQ(market.hits("img.alicdn.com", "/third.jpg"), 3);
    EXPECT_EQ(market.hits("img.alicdn.com", "/third2.jpg"), 3);
    EXPECT_EQ(market.hits("img.alicdn.com", "/broken.jpg"), 3);
    EXPECT_EQ(market.hits("img.alicdn.com", "/gone.jpg"), 3);
    EXPECT_EQ(localPathOfLink(descriptionPictures(desc(a)).value(0)), itemFolder("1") + "1_third.jpg");
    EXPECT_EQ(localPathOfLink(descriptionPictures(desc(b)).value(0)), itemFolder("2") + "1_third2.jpg");
    // The log carries the status line of the last failed try.
    EXPECT_TRUE(log.contains(kPlainCdn + QStringLiteral("/broken.jpg 下载图片失败: HTTP/1.1 500"))) << log.toStdString();
}

TEST_F(MovePicTest, StopEndsThePauseBeforeATryAtOnce)
{
    const QString before = QStringLiteral("<img src=\"%1/bg.jpg\">").arg(kCdn);
    const qint64 a = item("1", before);
    MovePicOptions o;
    o.SavePath = folder.path("data/");
    TMovePicThr job;
    job.setOptions(o);
    job.setShopID(shop.ShopID);
    job.setEntries({{a, true}});
    job.setDelays({10000, 0, 0, 0, 0});   // three tries: 30 s of pauses
    // The flag is written on the job's thread through the direct connection and read by the
    // stopper thread, hence atomic.
    std::atomic_bool fetching{false};
    QObject::connect(&job, &App::Job::logLine, &job, [&](const QString &l) {
        if (l.startsWith(QStringLiteral("正在下载第 ")))
            fetching = true;
    }, Qt::DirectConnection);
    // The stopper waits up to 5 s for the first download line, then 200 ms more, so the stop lands
    // inside the 10 s pause.
    std::thread stopper([&] {
        for (int i = 0; i < 500 && !fetching; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        job.stop();
    });
    QElapsedTimer t;
    t.start();
    job.runHere();
    stopper.join();
    // Finishing within 3 s shows the pause was cut short; zero hits show that no try started.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(job.wasStopped());
    EXPECT_EQ(market.hits("img.alicdn.com", "/bg.jpg"), 0);
    EXPECT_EQ(desc(a), before);
}

TEST_F(MovePicTest, AddressesBeyondTheBasicPlaneAreFetchedEscapedAndNamedSafely)
{
    const QString name = QStringLiteral("/a\U0001F600\u6C34.jpg");   // an emoji and a Chinese character
    // The route is registered with the unescaped name, and the fake market has to receive the
    // request on it, which the single hit below confirms.
    market.route("img.alicdn.com", name, picture(jpeg(300, 200, 11)));
    const qint64 a = item("1", QStringLiteral("<img src=\"%1%2\">").arg(kCdn, name));
    QString log;
    EXPECT_EQ(run({}, &log), 0) << log.toStdString();
    EXPECT_EQ(market.hits("img.alicdn.com", name), 1);
    // The log shows the emoji as lower-case percent-escaped UTF-8, while the Chinese character
    // stays as it is.
    EXPECT_TRUE(log.contains(QStringLiteral("%f0%9f%98%80\u6C34.jpg"))) << log.toStdString();
    const QString moved = localPathOfLink(descriptionPictures(desc(a)).value(0));
    EXPECT_TRUE(QFileInfo::exists(moved)) << moved.toStdString();
    // The saved file name still ends with the Chinese character.
    EXPECT_TRUE(moved.endsWith(QStringLiteral("\u6C34.jpg")));
}

// Each fault as the seller meets it from the command line: what is stored,
// which files exist, what the log says and the exit status.
TEST_F(MovePicTest, FaultTable)
{
    market.route("img.alicdn.com", "/real.jpg", picture(jpeg(320, 240, 12)));
    // The lazy-load placeholder GIF, and a route that serves an HTML page under a .jpg name.
    market.route("img.alicdn.com", "/tps/3_spaceball.gif", picture(encode(noisy(1, 1), "GIF")));
    Response page = ::Test::FakeMarket::html("<html><body>请登录</body></html>");
    market.route("img.alicdn.com", "/page.jpg", page);

    // Plain uses a normal folder; ReadOnly and Full use a small disk; ItemFolderTaken puts a file
    // where the item folder should be.
    enum class Disk { Plain, ReadOnly, Full, ItemFolderTaken };
    struct Row {
        const char *name;
        QString desc, wap;
        QStringList args;
        Disk disk;
        int exitCode;
        // Stored afterwards: {dir} is the item folder as a FILE link, {cdn}
        // the picture host, {ph} the placeholder; empty: unchanged.
        QString storedDesc, storedWap;
        QStringList files;      // everything in the item folder afterwards
        const char *logged;     // a line that tells why
        const char *closing;    // the run's last word before "线程退出."
    };
    const Row rows[] = {
        {"lazy picture behind a placeholder src",
         "<p><img src=\"{https}/tps/3_spaceball.gif\" data-ks-lazyload=\"{https}/real.jpg\" alt=\"x\"></p>", {}, {},
         Disk::Plain, 0, "<p><img src=\"{dir}1_real.jpg\" alt=\"x\"></p>", {}, {"1_real.jpg"},
         "个宝贝的描述图片已全部转移.", "执行完成！全部搬家成功."},
        {"picture no longer on the server", "<img src=\"{https}/bg.jpg\"><img src=\"{https}/gone.jpg\">", {}, {},
         Disk::Plain, 1, "<img src=\"{dir}1_bg.jpg\"><img src=\"{ph}\">", {}, {"1_bg.jpg"},
         "个宝贝的描述图片部分转移失败.", "再搬一次也找不回这些图片"},
        {"read-only folder", "<img src=\"{https}/bg.jpg\">", "<wapDesc><img>{https}/m1.jpg</img></wapDesc>",
         {"--keep-failed"}, Disk::ReadOnly, 3, {}, {}, {}, "磁盘或目录是只读的）。没有搬动任何图片，宝贝描述都没有改动", nullptr},
        {"item folder taken by a file", "<img src=\"{https}/bg.jpg\">", {}, {}, Disk::ItemFolderTaken, 1, {}, {}, {},
         "个宝贝的图片目录不能创建", "请现在重点一次搬家"},
        {"disk full while saving", "<img src=\"{https}/shared.jpg\">", "<wapDesc><img>{https}/shared.jpg</img></wapDesc>",
         {}, Disk::Full, 1, {}, {}, {}, "保存失败:", "请现在重点一次搬家"},
        {"cut-off JPEG becomes the placeholder", "<img src=\"{https}/cut.jpg\">", {}, {}, Disk::Plain, 1,
         "<img src=\"{ph}\">", {}, {}, "/cut.jpg 下载图片失败: 图片数据不完整", "再搬一次也找不回这些图片"},
        {"picture bomb kept with --keep-failed", "<img src=\"{https}/bomb.jpg\">", {}, {"--keep-failed"}, Disk::Plain, 1,
         {}, {}, {}, "/bomb.jpg 下载图片失败: 图片尺寸过大: 30000x30000", "请现在重点一次搬家"},
        {"a page instead of a picture", "<img src=\"{https}/bg.jpg\"><img src=\"{https}/page.jpg\">", {}, {"--keep-failed"},
         Disk::Plain, 1, "<img src=\"{dir}1_bg.jpg\"><img src=\"{cdn}/page.jpg\">", {}, {"1_bg.jpg"},
         "/page.jpg 下载图片失败: 下载的内容不是图片", "请现在重点一次搬家"},
    };
    // Items are numbered f1, f2 and so on, so each row has its own item and its own folder.
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString itemId = QStringLiteral("f%1").arg(++n);
        // ReadOnly and Full need a small disk. Where none can be made, the row prints a skip line
        // and the loop moves on.
        std::unique_ptr<::Test::SmallDisk> disk;
        QString target = folder.path(itemId);
        if (row.disk == Disk::ReadOnly || row.disk == Disk::Full) {
            disk = std::make_unique<::Test::SmallDisk>(64);
            if (!disk->ok()) {
                std::cout << "[  SKIPPED ] " << row.name << ": " << disk->why().toStdString() << '\n';
                continue;
            }
            target = disk->path();
            // The disk is made read-only before the run, so the job meets it from the start.
            if (row.disk == Disk::ReadOnly)
                ASSERT_TRUE(disk->makeReadOnly());
        }
        const QString itemDir = target + "/" + shop.ShopID + "_ItemPic/" + itemId + "/";
        // A regular file takes the item folder's path, so the folder cannot be created.
        if (row.disk == Disk::ItemFolderTaken) {
            QDir().mkpath(target + "/" + shop.ShopID + "_ItemPic");
            ASSERT_TRUE(writeFile(target + "/" + shop.ShopID + "_ItemPic/" + itemId, "not a folder"));
        }
        // Expands the placeholders from the table into real addresses, with the item folder given
        // as a FILE link.
        const auto fill = [&](QString text) {
            return text.replace("{https}", kCdn).replace("{cdn}", kPlainCdn).replace("{ph}", Hosts::kPlaceholder)
                .replace("{dir}", fileLink(itemDir));
        };
        const QString descBefore = fill(row.desc);
        const QString wapBefore = fill(row.wap);
        const qint64 id = item(itemId, descBefore, wapBefore);
        market.clearRequests();
        // --ids limits the run to this row's item; --folder points it at the row's target.
        const CliResult r = move(QStringList{"--ids", QString::number(id), "--folder", target} + row.args);
        const QString said = r.out + r.err;
        EXPECT_EQ(r.code, row.exitCode) << said.toStdString();
        // An empty expected value in the table means the stored text must equal what was stored
        // before.
        EXPECT_EQ(desc(id), row.storedDesc.isEmpty() ? descBefore : fill(row.storedDesc));
        EXPECT_EQ(wap(id), row.storedWap.isEmpty() ? wapBefore : fill(row.storedWap));
        // When the item folder was never created, the expected file list is empty.
        const QStringList files = QFileInfo(itemDir).isDir()
            ? QDir(itemDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name) : QStringList();
        EXPECT_EQ(files, row.files);
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.logged))) << said.toStdString();
        // No raw system error text such as "No such file" reaches the output.
        EXPECT_FALSE(said.contains(QStringLiteral("No such file"))) << said.toStdString();
        if (row.closing)
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(row.closing))) << r.out.toStdString();
        // A run that exits non-zero must not claim full success.
        if (row.exitCode != 0)
            EXPECT_FALSE(said.contains(QStringLiteral("全部搬家成功"))) << said.toStdString();
        // On a read-only disk nothing is fetched at all, so the folder is checked before any
        // download.
        if (row.disk == Disk::ReadOnly)
            EXPECT_TRUE(market.requests().isEmpty());
    }
    // The placeholder in front of the lazy picture was never fetched.
    EXPECT_EQ(market.hits("img.alicdn.com", "/tps/3_spaceball.gif"), 0);
}

// A description of many large pictures: they are written as they come, a few
// at a time, not gathered in memory first.
TEST_F(MovePicTest, ManyLargePicturesKeepMemoryBounded)
{
    // The command-line program runs as a child process, located relative to the test binary.
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
    ASSERT_TRUE(QFile::exists(cli)) << cli.toStdString();
    // Noise keeps the JPEG large, about 650 KB; the assert guards that size.
    const QByteArray big = jpeg(1050, 1050, 21);   // noise: about 650 KB
    ASSERT_GT(big.size(), 500 * 1024);
    constexpr int kPictures = 120;
    QString many;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = QStringLiteral("/big/%1.jpg").arg(i);
        market.route("img.alicdn.com", path, picture(big));
        many += QStringLiteral("<img src=\"%1%2\">").arg(kCdn, path);
    }
    item("small", QStringLiteral("<img src=\"%1/bg.jpg\">").arg(kCdn));
    // Runs one child and returns the peak resident size over all children so far. ru_maxrss is in
    // KiB on Linux, so the division by 1024 gives MiB.
    const auto runChild = [&](const QString &ids) {
        QProcess p;
        p.setProcessEnvironment(market.childEnvironment());
        p.start(cli, {"--program-dir", folder.path(), "move-pictures", "--shop", shop.ShopID, "--ids", ids});
        EXPECT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        rusage children{};
        EXPECT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
        return children.ru_maxrss / 1024;   // MiB, the peak of every child so far
    };
    const QList<qint64> ids = App::ItemStore(App::db()).idsOfShop(shop.ShopID);
    // A baseline run on the single small item; because the measure is cumulative, the later peak
    // is at least this value.
    const long base = runChild(QString::number(ids.value(0)));
    const qint64 large = item("large", many);
    const long peak = runChild(QString::number(large));
    // Gathering them all would take kPictures x 650 KB = 76 MiB more.
    EXPECT_LT(peak - base, 40) << "base " << base << " MiB, peak " << peak << " MiB";
    const QStringList moved = descriptionPictures(desc(large));
    ASSERT_EQ(moved.size(), kPictures);
    // The last picture was saved with exactly the served byte count.
    EXPECT_EQ(QFileInfo(localPathOfLink(moved.last())).size(), big.size());
}
