/*
 * Checks the settings defaults, their case-insensitive reading and their 0/1 saving. It also
 * checks word lists in the Config folder and qzurl.ini overrides of the built-in service URLs.
 * Each test starts from an empty ProgramFolder.
 */
#include "ProgramFolder.h"
#include "app/Config.h"
#include "app/ServiceUrls.h"
#include "app/WordList.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

TEST(Config, MissingFileOrKeysGiveTheTabledDefaults)
{
    ProgramFolder folder(false);
    // A file with a stored 0 and a non-numeric font size.
    folder.write(QStringLiteral("qzConfig.ini"), "[ExportCSV]\nchkProperties=0\n[shuiyin]\nFontSize=oops\n");
    // Built with no argument, Config reads qzConfig.ini in the program folder.
    const App::Config present;
    App::Config missing(folder.file(QStringLiteral("absent.ini")));
    const struct {
        const char *section, *key;
        QVariant expected;
    } cases[] = {
        {"download", "keywordtype", 0},
        {"EditDesc", "edtCode", QString()},
        {"EditDesc", "ReplaceCode_Line", false},
        {"ExportCSV", "chkWapDesc", false},
        {"ExportCSV", "chkFoodProperties", true},
        {"BatchEdit", "edtImgPath", QStringLiteral("d:\\xxx\\xxx.jpg")},
        {"BatchEdit", "edtImgPath5", QString()},
        {"Fission", "MaxCount", 100},
        {"shuiyin", "FontColor", 65535},
        {"shuiyin", "FontName", QStringLiteral("Times New Roman")},
        {"shuiyin", "syPosition", 188},
        {"shuiyin", "syXPosition", 60},
    };
    // The variant type of each expected value picks the reader: flag, integer or text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        if (c.expected.typeId() == QMetaType::Bool)
            EXPECT_EQ(missing.flag(c.section, c.key), c.expected.toBool());
        else if (c.expected.typeId() == QMetaType::Int)
            EXPECT_EQ(missing.integer(c.section, c.key), c.expected.toInt());
        else
            EXPECT_EQ(missing.text(c.section, c.key), c.expected.toString());
    }
    // Section and key match in any letter case.
    EXPECT_FALSE(present.flag("exportcsv", "CHKPROPERTIES"));   // stored 0 beats default true
    EXPECT_TRUE(present.flag("ExportCSV", "chkSellPro"));       // missing key in a present section
    // A value that is not a number falls back to the default, 20.
    EXPECT_EQ(present.integer("shuiyin", "FontSize"), 20);      // not a number
    EXPECT_EQ(present.databasePassword(), QString());
    // At least 34 keys are known.
    EXPECT_GE(App::configKeys().size(), 34);
}

TEST(Config, SavesFlagsAsZeroAndOne)
{
    ProgramFolder folder(false);
    App::Config cfg;
    cfg.setFlag("ExportCSV", "chkWapDesc", true);
    cfg.setFlag("ExportCSV", "chkProperties", false);
    cfg.setInteger("Fission", "MaxCount", 7);
    ASSERT_TRUE(cfg.save());
    // Saved with CR LF line ends and flags as 1 or 0, with sections and keys in the order they
    // were set.
    EXPECT_EQ(folder.read(QStringLiteral("qzConfig.ini")),
              QByteArray("[ExportCSV]\r\nchkWapDesc=1\r\nchkProperties=0\r\n[Fission]\r\nMaxCount=7\r\n"));
    const App::Config again;
    EXPECT_TRUE(again.flag("ExportCSV", "chkWapDesc"));
    EXPECT_EQ(again.integer("Fission", "MaxCount"), 7);
}

TEST(WordList, OneEntryALineInTheConfigFolderCreatedWhenSaved)
{
    ProgramFolder folder(false);
    // Reading a missing list gives an empty list and creates no Config folder.
    EXPECT_TRUE(App::readWordList(QString::fromLatin1(App::kFissionBlackList)).isEmpty());
    EXPECT_FALSE(folder.exists(QStringLiteral("Config")));
    // Spaces inside and around an entry are kept.
    ASSERT_TRUE(App::writeWordList(QString::fromLatin1(App::kFissionBlackList), {QStringLiteral("假货"), QStringLiteral(" a b ")}));
    EXPECT_TRUE(folder.exists(QStringLiteral("Config/fission_blacklist.txt")));
    EXPECT_EQ(App::readWordList(QString::fromLatin1(App::kFissionBlackList)),
              QStringList({QStringLiteral("假货"), QStringLiteral(" a b ")}));

    // A list from the Windows edition: GBK, CRLF, other letter case.
    QStringEncoder gbk("GBK");
    // Written under an upper-case file name as GBK with CR LF. Reading finds it anyway and keeps
    // the blank middle line as an empty entry.
    folder.write(QStringLiteral("Config/Download_Keywords.TXT"), gbk.encode(QStringLiteral("连衣裙\r\n\r\n衬衫")));
    EXPECT_EQ(App::readWordList(QString::fromLatin1(App::kDownloadKeywords)),
              QStringList({QStringLiteral("连衣裙"), QString(), QStringLiteral("衬衫")}));
}

TEST(ServiceUrls, QzurlOverridesKeyByKey)
{
    ProgramFolder folder(false);
    // With no qzurl file, the built-in addresses are used.
    App::loadServiceUrls();
    const QString builtInAbout = App::aboutPageUrl(QStringLiteral("qzData.dat"));
    EXPECT_FALSE(builtInAbout.isEmpty());
    // The help address depends on the database file name.
    EXPECT_NE(App::helpPageUrl(QStringLiteral("qzData.dat")), App::helpPageUrl(QStringLiteral("qzDatadb.dat")));

    // Upper-case file and section names, and a key in other cases, still override.
    folder.write(QStringLiteral("QZURL.ini"),
                 "[SERVERURL]\nsoft_url_help_agent=http://127.0.0.1:1/help\nSOFT_UPDATE=http://127.0.0.1:1/up\n");
    App::loadServiceUrls();
    EXPECT_EQ(App::helpPageUrl(QStringLiteral("qzData.dat")), QStringLiteral("http://127.0.0.1:1/help"));
    // Only the keys named in the file change; the about address stays built in.
    EXPECT_EQ(App::aboutPageUrl(QStringLiteral("qzData.dat")), builtInAbout);
    EXPECT_EQ(App::serviceUrl(QStringLiteral("soft_update")), QStringLiteral("http://127.0.0.1:1/up"));
    // Loading from a missing file returns every key to its built-in value.
    App::loadServiceUrls(folder.file(QStringLiteral("none.ini")));
    EXPECT_NE(App::helpPageUrl(QStringLiteral("qzData.dat")), QStringLiteral("http://127.0.0.1:1/help"));
}
