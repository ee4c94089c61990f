// Picture downloads over loopback: retry and error log, shrink, mirror,
// re-encode, the plain-HTTP switch and the bound on pictures in flight.
#include "ShopFixtures.h"
#include "support/SmallDisk.h"
#include "app/AppPath.h"
#include "app/IniFile.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/DownloadPic.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace Taobao;

namespace {

QByteArray md5(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

class DownloadPicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::setAppPath(m_dir.path());
        pictureDelays() = PictureDelays{0, 0, 0, 0};
        pictureRules().pauseMs = 10;
        m_market.route("img.alicdn.com", "/wide.jpg", ShopFixtures::image(ShopFixtures::picture(1200, 801, "JPG")));
        m_market.route("img.alicdn.com", "/small.jpg", ShopFixtures::image(ShopFixtures::picture(300, 200, "JPG")));
        m_market.route("img.alicdn.com", "/p.png", ShopFixtures::image(ShopFixtures::picture(40, 20, "PNG"), "image/png"));
        m_market.route("img.alicdn.com", "/broken.jpg", ShopFixtures::image("\xff\xd8\xff\xe0 not really a jpeg"));
        m_market.route("img.alicdn.com", "/login.jpg", ShopFixtures::image("<html><body>请登录</body></html>"));
        const QByteArray gz = ::Test::FakeMarket::gzip(ShopFixtures::picture(300, 200, "PNG"));
        ::Test::FakeMarket::Response cut = ShopFixtures::image(gz.left(gz.size() / 2));
        cut.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
        m_market.route("img.alicdn.com", "/cut.png", cut);
    }
    void TearDown() override
    {
        pictureDelays() = PictureDelays{};
        pictureRules() = Web::FetchRules::picture();
    }

    TDownloadPic pic(const QString &file, const QString &name)
    {
        TDownloadPic p;
        p.PicUrl = QStringLiteral("https://img.alicdn.com/") + file;
        p.SavePath = m_dir.path() + u'/' + name;
        return p;
    }
    QString errorLog() const
    {
        return App::IniFile(m_dir.path() + QStringLiteral("/Log/ItemPicErrList.ini")).value("ERROR", "lastMsg");
    }

    QTemporaryDir m_dir;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(DownloadPicTest, ShrinksWidePictures)
{
    TDownloadPic p = pic("wide.jpg", "a/wide.jpg");
    p.AutoChangeImgSize = true;
    p.NewImgWidth = 600;
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(QImage(p.SavePath).size(), QSize(600, 401));

    TDownloadPic narrow = pic("small.jpg", "small.jpg");
    narrow.AutoChangeImgSize = true;
    narrow.NewImgWidth = 600;
    ASSERT_TRUE(narrow.Execute());
    EXPECT_EQ(QImage(narrow.SavePath).size(), QSize(300, 200));
}

TEST_F(DownloadPicTest, OneFetchFillsEveryPathAndFinishesEach)
{
    TDownloadPic p = pic("wide.jpg", "1_1.jpg");
    p.CopyPaths = {m_dir.path() + QStringLiteral("/sub/1.jpg")};
    p.AutoChangeImgSize = true;
    p.NewImgWidth = 600;
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(m_market.hits("img.alicdn.com", "/wide.jpg"), 1);
    EXPECT_EQ(QImage(p.SavePath).size(), QSize(600, 401));
    EXPECT_EQ(QImage(p.CopyPaths[0]).size(), QSize(600, 401));
}

TEST_F(DownloadPicTest, MirrorsAndReencodesJpegsOnly)
{
    TDownloadPic plain = pic("small.jpg", "plain.jpg");
    ASSERT_TRUE(plain.Execute());
    TDownloadPic mirrored = pic("small.jpg", "mirrored.jpg");
    mirrored.ImgHorizontal = true;
    ASSERT_TRUE(mirrored.Execute());
    const QImage m(mirrored.SavePath);
    EXPECT_GT(m.pixelColor(10, 100).blue(), 200);   // the blue right half is now on the left
    EXPECT_GT(m.pixelColor(290, 100).red(), 200);

    TDownloadPic recoded = pic("small.jpg", "recoded.jpg");
    recoded.ChangeMD5 = true;
    ASSERT_TRUE(recoded.Execute());
    EXPECT_NE(md5(recoded.SavePath), md5(plain.SavePath));
    EXPECT_EQ(QImage(recoded.SavePath).size(), QSize(300, 200));

    const QByteArray png = ShopFixtures::picture(40, 20, "PNG");
    TDownloadPic pngPic = pic("p.png", "p.png");
    pngPic.ChangeMD5 = pngPic.ImgHorizontal = true;
    ASSERT_TRUE(pngPic.Execute());
    EXPECT_EQ(md5(pngPic.SavePath), QCryptographicHash::hash(png, QCryptographicHash::Md5));
}

TEST_F(DownloadPicTest, FailuresGoToTheErrorLogOnly)
{
    TDownloadPic missing = pic("missing.jpg", "missing.jpg");
    EXPECT_FALSE(missing.Execute());
    EXPECT_FALSE(QFile::exists(missing.SavePath));
    EXPECT_EQ(m_market.hits("img.alicdn.com", "/missing.jpg"), 2);   // one retry
    EXPECT_TRUE(errorLog().contains("SAVE ERROR: ")) << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains("404"));

    // A broken picture is kept as fetched; the failed shrink is logged.
    TDownloadPic broken = pic("broken.jpg", "broken.jpg");
    broken.AutoChangeImgSize = true;
    broken.NewImgWidth = 100;
    EXPECT_TRUE(broken.Execute());
    QFile f(broken.SavePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xff\xd8\xff\xe0 not really a jpeg"));
    EXPECT_TRUE(errorLog().contains("broken.jpg"));
}

// Files in a folder besides the ones a test expects: temporary names left behind show here.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(DownloadPicTest, AFailedPictureLeavesNoFileAndAnEntryPerPath)
{
    struct Case {
        const char *name;
        const char *file;    // address under img.alicdn.com
        QString path;        // relative to the program folder
        QString reason;      // in its error entry
    };
    QFile blocker(m_dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Case cases[] = {
        {"fetch fails", "missing.jpg", QStringLiteral("pics/missing.jpg"), QStringLiteral("404")},
        {"folder cannot be made", "small.jpg", QStringLiteral("blocker/small.jpg"), QString()},
        {"a page instead of a picture", "login.jpg", QStringLiteral("pics/login.jpg"), QStringLiteral("不是图片")},
        {"gzip cut short", "cut.png", QStringLiteral("pics/cut.png"), QStringLiteral("数据不完整")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadPic p = pic(QString::fromLatin1(c.file), c.path);
        p.CopyPaths = {p.SavePath + QStringLiteral(".copy.jpg")};
        QStringList landed;
        p.Landed = [&](const QString &path, bool stored) { landed << path + (stored ? u'+' : u'-'); };
        EXPECT_FALSE(p.Execute());
        EXPECT_EQ(landed, QStringList({p.SavePath + u'-', p.CopyPaths[0] + u'-'}));
        EXPECT_FALSE(QFile::exists(p.SavePath));
        EXPECT_TRUE(filesIn(QFileInfo(p.SavePath).absolutePath()).isEmpty());
        const App::IniFile log(m_dir.path() + QStringLiteral("/Log/ItemPicErrList.ini"));
        for (const QString &path : QStringList{p.SavePath, p.CopyPaths[0]}) {
            const QString entry = log.value("PICTURES", QDir::toNativeSeparators(path));
            EXPECT_TRUE(entry.contains(p.PicUrl)) << entry.toStdString();
            EXPECT_TRUE(entry.contains(c.reason)) << entry.toStdString();
        }
    }
}

TEST_F(DownloadPicTest, ALandedPictureIsWholeAndLeavesNoTemporaryFile)
{
    TDownloadPic p = pic("wide.jpg", "whole/1.jpg");
    p.AutoChangeImgSize = true;
    p.NewImgWidth = 600;
    bool stored = false;
    p.Landed = [&](const QString &, bool ok) { stored = ok; };
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(stored);
    EXPECT_EQ(filesIn(m_dir.path() + QStringLiteral("/whole")), QStringList{"1.jpg"});
    EXPECT_EQ(QImage(p.SavePath).size(), QSize(600, 401));
}

TEST_F(DownloadPicTest, OnAFullDiskNoPictureAppearsAndTheOldOneStays)
{
    ::Test::SmallDisk disk(64);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    QFile old(disk.file("old.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    disk.fill();

    TDownloadPic fresh;
    fresh.PicUrl = QStringLiteral("https://img.alicdn.com/wide.jpg");
    fresh.SavePath = disk.file("new.jpg");
    fresh.CopyPaths = {disk.file("old.jpg")};
    int failed = 0;
    fresh.Landed = [&](const QString &, bool ok) { failed += ok ? 0 : 1; };
    EXPECT_FALSE(fresh.Execute());
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(filesIn(disk.path()), QStringList({"filler", "old.jpg"}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old bytes"));
}

TEST_F(DownloadPicTest, WithoutSslHttpsAddressesGoOverPlainHttp)
{
    TDownloadPic p = pic("small.jpg", "s.jpg");
    p.UseSSL = false;
    ASSERT_TRUE(p.Execute());
    ASSERT_EQ(m_market.requests().size(), 1);
    EXPECT_FALSE(m_market.requests().first().tls);
}

TEST_F(DownloadPicTest, SpawnerAppliesTheRunOptionsAndKeepsPathsInside)
{
    DownloadOptions o;
    o.DataPath = m_dir.path() + QStringLiteral("/data/");
    o.ImgHorizontal = true;
    QStringList log;
    auto say = [&](const QString &l) { log << l; };
    spawnPicture(o, 1, o.DataPath + "1/x.jpg", 0, "https://img.alicdn.com/small.jpg", say);
    spawnPicture(o, 1, o.DataPath + "../outside.jpg", 0, "https://img.alicdn.com/small.jpg", say);
    o.DoNotDownSKUPic = true;
    spawnPicture(o, 2, o.DataPath + "1/sku.jpg", 0, "https://img.alicdn.com/small.jpg", say);
    ASSERT_TRUE(PicturePool::instance().waitForIdle(20000));
    EXPECT_GT(QImage(o.DataPath + "1/x.jpg").pixelColor(10, 100).blue(), 200);
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/outside.jpg"));
    EXPECT_FALSE(QFile::exists(o.DataPath + "1/sku.jpg"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("创建图片线程失败(")) << log[0].toStdString();
}

TEST_F(DownloadPicTest, MoreThanSixtyInFlightMakesTheNextSpawnWait)
{
    ::Test::FakeMarket::Response slow = ShopFixtures::image(ShopFixtures::picture(10, 10, "JPG"));
    slow.delayMs = 40;
    m_market.route("img.alicdn.com", "/slow.jpg", slow);
    PicturePool &pool = PicturePool::instance();
    QStringList log;
    for (int i = 0; i < 61; ++i)
        pool.start(pic("slow.jpg", QStringLiteral("slow%1.jpg").arg(i)), [&](const QString &l) { log << l; });
    EXPECT_TRUE(log.isEmpty());
    pool.start(pic("slow.jpg", "last.jpg"), [&](const QString &l) { log << l; });
    EXPECT_LE(pool.running(), PicturePool::kLow + 1);
    ASSERT_EQ(log, QStringList{"当前下载图片线程数量过多，进入等待时间，请稍候..."});
    ASSERT_TRUE(pool.waitForIdle(60000));
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/last.jpg"));
}

TEST_F(DownloadPicTest, TheRulesBoundDecidesWhenTheNextSpawnWaits)
{
    ::Test::FakeMarket::Response slow = ShopFixtures::image(ShopFixtures::picture(10, 10, "JPG"));
    slow.delayMs = 300;
    m_market.route("img.alicdn.com", "/slow.jpg", slow);
    pictureRules().busyHigh = 3;
    pictureRules().busyLow = 1;
    DownloadOptions o;
    o.DataPath = m_dir.path() + QStringLiteral("/data/");
    QStringList log;
    for (int i = 0; i < 5; ++i)
        spawnPicture(o, 1, o.DataPath + QStringLiteral("%1.jpg").arg(i), 0, "https://img.alicdn.com/slow.jpg",
                     [&](const QString &l) { log << l; });
    EXPECT_LE(PicturePool::instance().running(), 2);
    EXPECT_EQ(log, QStringList{"当前下载图片线程数量过多，进入等待时间，请稍候..."});
    ASSERT_TRUE(PicturePool::instance().waitForIdle(20000));
    EXPECT_EQ(m_market.hits("img.alicdn.com", "/slow.jpg"), 5);
}

TEST_F(DownloadPicTest, StopEndsTheRetryPauseAndNoRetryFollows)
{
    pictureRules().pauseMs = 30000;
    auto stop = std::make_shared<std::atomic_bool>(false);
    TDownloadPic p = pic("missing.jpg", "stopped.jpg");
    p.Stop = stop;
    bool landed = true;
    p.Landed = [&](const QString &, bool ok) { landed = ok; };
    std::thread stopper([&] {
        while (m_market.hits("img.alicdn.com", "/missing.jpg") < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *stop = true;
    });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(p.Execute());
    stopper.join();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(m_market.hits("img.alicdn.com", "/missing.jpg"), 1);
    EXPECT_FALSE(landed);
    EXPECT_FALSE(QFile::exists(p.SavePath));
}

TEST_F(DownloadPicTest, LeftoverTemporaryPicturesAreSweptOthersStay)
{
    const QStringList leftovers{"shop1/.1001.jpg.Ab3dE9", "shop1/1001/.1001_2.jpg.zzzzzz"};
    const QStringList kept{"shop1/1001.jpg", "shop1/.hidden", "shop1/.1001.jpg.short", "shop2/.x.jpg.abcdefg"};
    for (const QString &name : leftovers + kept) {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).path());
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    EXPECT_EQ(sweepLeftoverPictures(m_dir.path()), 2);
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(m_dir.filePath(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(m_dir.filePath(name))) << name.toStdString();
}
