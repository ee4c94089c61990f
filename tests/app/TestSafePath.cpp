// Ids from pages never move a file out of the shop's folder.
#include "app/SafePath.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace App;

// Readable paths in failure messages.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST(SafePath, PageIdsStayInsideTheShopFolder)
{
    QTemporaryDir dir;
    const QString shop = dir.path() + QStringLiteral("/data/20260101000000000/");
    struct Case { QStringList parts; const char *expected; };
    const Case cases[] = {
        {{"5566_1.jpg"}, "5566_1.jpg"},
        {{"../../x"}, "___.._x"},
        {{"..", "..", "x.jpg"}, "__/__/x.jpg"},
        {{"C:\\Windows\\x.jpg"}, "C__Windows_x.jpg"},
        {{"/etc/passwd"}, "_etc_passwd"},
        {{"1627207:28341"}, "1627207_28341"},
        {{"a\nb\x01?*"}, "a_b___"},
        {{"  . "}, "_"},
        {{"宝贝.jpg"}, "宝贝.jpg"},
        {{"5566", "5566.jpg"}, "5566/5566.jpg"},
    };
    for (const Case &c : cases) {
        const QString path = safeJoin(shop, c.parts);
        EXPECT_EQ(path, QDir::cleanPath(shop) + u'/' + QString::fromUtf8(c.expected)) << c.parts.join('|').toStdString();
        EXPECT_TRUE(isInside(shop, path)) << path.toStdString();
    }
    // Long names fit the file system, stay the same from run to run, and two
    // long ids that differ only at the end never share a name.
    const QString longA = QString(300, u'a'), longB = QString(299, u'a') + u'b', longCn = QString(150, u'宝');
    EXPECT_LE(safeFileName(longA).toUtf8().size(), kMaxNameBytes);
    EXPECT_LE(safeFileName(longCn).toUtf8().size(), kMaxNameBytes);
    EXPECT_LE(safeFileName(longCn, kMaxIdBytes).toUtf8().size(), kMaxIdBytes);
    EXPECT_EQ(safeFileName(longA), safeFileName(QString(300, u'a')));
    EXPECT_NE(safeFileName(longA), safeFileName(longB));
    EXPECT_TRUE(safeFileName(longA).startsWith(QStringLiteral("aaaa")));
    // A shortened id with a picture suffix is left as it is by the join.
    const QString name = safeFileName(longCn, kMaxIdBytes) + QStringLiteral("_12.jpg");
    EXPECT_EQ(safeJoin(shop, {name}), QDir::cleanPath(shop) + u'/' + name);
    EXPECT_FALSE(isInside(shop, shop + QStringLiteral("../x")));
    EXPECT_FALSE(isInside(shop, shop));
}
