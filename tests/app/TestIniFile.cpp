/*
 * Tests IniFile: parsing text by Windows rules, typed reads with a fallback, saving edits in
 * place, and loading files in either encoding. Section and key names match without regard to case,
 * and only the first of a repeated section or key counts. Lines outside any section, comments and
 * lines without "=" give no keys. A save writes UTF-8 with CRLF line ends, keeps the existing
 * lines and their order, and appends new keys at the end of their section. A file is read as
 * UTF-8, with or without a BOM, and otherwise as GBK.
 */
#include "app/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using App::IniFile;

TEST(IniFile, ReadsAsWindowsDoes)
{
    IniFile ini;
    // Blanks around section and key names and around values are trimmed, and "Late" sits under a
    // second spelling of an existing section.
    ini.parse(QStringLiteral("stray=ignored\r\n"
                             "; comment=not a key\r\n"
                             "  [ ExportCSV ]  \r\n"
                             "  chkProperties  =  0  \r\n"
                             "Path=d:\\xxx\\a b.jpg\r\n"
                             "Quoted=\"  spaced  \"\r\n"
                             "Half=\"open\r\n"
                             "Empty=\r\n"
                             "no equals sign\r\n"
                             "[exportcsv]\r\n"
                             "chkProperties=1\r\n"
                             "Late=2\r\n"));
    // Every key here exists, so "def" never comes back; "Empty" gives an empty string rather than
    // the default.
    const struct {
        const char *section, *key, *value;
    } cases[] = {
        {"EXPORTCSV", "CHKPROPERTIES", "0"},          // names without case; first wins
        {"ExportCSV", "path", "d:\\xxx\\a b.jpg"},     // no escaping
        {"ExportCSV", "Quoted", "  spaced  "},        // one pair of quotes removed
        {"ExportCSV", "Half", "\"open"},
        {"ExportCSV", "Empty", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.value(c.section, c.key, QStringLiteral("def")), QString::fromUtf8(c.value)) << c.key;
    EXPECT_FALSE(ini.hasKey(QStringLiteral("ExportCSV"), QStringLiteral("; comment")));
    // Keys under a repeated section header are dropped, not merged into the first one.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("ExportCSV"), QStringLiteral("Late")));
    // A key above every section can't be reached, not even with an empty section name.
    EXPECT_EQ(ini.value(QString(), QStringLiteral("stray"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.value(QStringLiteral("Missing"), QStringLiteral("x"), QStringLiteral("def")), QStringLiteral("def"));
    // One section is listed, spelled as it first appeared.
    EXPECT_EQ(ini.sections(), QStringList({QStringLiteral("ExportCSV")}));
}

TEST(IniFile, NumbersAndFlagsFallBackToTheDefaultWhenNotNumbers)
{
    IniFile ini;
    ini.parse(QStringLiteral("[s]\na=42\nb=0x1F\nc=$ff\nd=abc\ne=0\nf=-3\n"));
    EXPECT_EQ(ini.intValue("s", "a", 7), 42);
    // Both "0x" and "$" mark hexadecimal: 0x1F is 31 and $ff is 255.
    EXPECT_EQ(ini.intValue("s", "b", 7), 31);
    EXPECT_EQ(ini.intValue("s", "c", 7), 255);
    EXPECT_EQ(ini.intValue("s", "d", 7), 7);
    EXPECT_EQ(ini.intValue("s", "missing", 7), 7);
    // Any non-zero number reads as true, so -3 gives true; text that is not a number returns the
    // default.
    EXPECT_FALSE(ini.boolValue("s", "e", true));
    EXPECT_TRUE(ini.boolValue("s", "f", false));
    EXPECT_TRUE(ini.boolValue("s", "d", true));
}

TEST(IniFile, WritingKeepsOrderAndCommentsAndAppendsNewKeysInTheirSection)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, and save is still expected to succeed.
    const QString path = dir.filePath(QStringLiteral("sub/qzConfig.ini"));
    IniFile ini(path);
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.parse(QStringLiteral("[B]\n; keep me\nz=1\na=2\n\n[A]\nk=v\n"));
    // Section "b" and key "A" match "[B]" and "a", which is changed where it stands; the blanks
    // around " 3 " are not written.
    ini.setValue(QStringLiteral("b"), QStringLiteral("A"), QStringLiteral(" 3 "));
    ini.setValue(QStringLiteral("B"), QStringLiteral("new"), QStringLiteral("中文"));
    ini.setBool(QStringLiteral("C"), QStringLiteral("flag"), true);
    // Removing the only key of "[A]" leaves its header in place.
    ini.removeKey(QStringLiteral("A"), QStringLiteral("K"));
    ASSERT_TRUE(ini.save(path));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[B]\r\n; keep me\r\nz=1\r\na=3\r\nnew=中文\r\n\r\n[A]\r\n[C]\r\nflag=1\r\n"));
}

TEST(IniFile, ReadsUtf8OrElseGbk)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[FmMain]\r\nbtnDown=下载宝贝\r\n");
    QStringEncoder gbk("GBK");
    ASSERT_TRUE(gbk.isValid());
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"utf8", text.toUtf8()},
        {"utf8 with BOM", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"gbk", gbk.encode(text)},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        // The same mixed-case lookup must find the same text in all three encodings.
        EXPECT_EQ(IniFile(path).value(QStringLiteral("fmmain"), QStringLiteral("BTNDOWN")), QStringLiteral("下载宝贝"))
            << f.name;
    }
    IniFile missing;
    // A missing file makes load return false and leaves no sections.
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(missing.sections().isEmpty());
}
