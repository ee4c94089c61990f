/*
 * Checks three seller-id helpers against fixed inputs: decoding text with the card base64 table,
 * picking a seller id out of a name-card page, and building the name-card query for a nick. Each
 * table-driven test runs every case and tags any failure with its input or case name.
 */
#include "download/taobao/SellerId.h"

#include <gtest/gtest.h>

using namespace Taobao;

TEST(SellerId, CardBase64Table)
{
    const struct {
        QString text, expected;
        bool ok;
    } cases[] = {
        {"MTIz", "123", true},
        {"MTI=", "12", true},
        {"MTIzNDU2Nzg=", "12345678", true},
        {"****", "\u00ff\u00ff\u00ff", true},   // '*' is the 63rd digit
        {"MTIz!xyz", "123", true},              // stops at a foreign character
        {"MTIzN", "", false},                   // length not a multiple of four
        {"", "", true},
    };
    for (const auto &c : cases) {
        // Starting `ok` at the opposite of the expected flag means the check below passes only if
        // the decoder actually writes it.
        bool ok = !c.ok;
        EXPECT_EQ(DecodeCardBase64(c.text, &ok), c.expected) << qPrintable(c.text);
        EXPECT_EQ(ok, c.ok) << qPrintable(c.text);
    }
}

TEST(SellerId, IdFromNameCardInOrder)
{
    // The cases are ordered by precedence: a profile segment wins over a `data-buyerId` on the
    // same tag. An undecodable segment (length not a multiple of four) falls through to the next
    // pattern.
    const struct {
        const char *name;
        QString page, expected;
    } cases[] = {
        {"profile segment first", "<a href=\"//i.taobao.com/u/MTIzNDU2Nzg=/front.htm\" data-buyerId=\"9\">",
         "12345678"},
        {"bad segment falls through", "<a href=\"/u/MTIzN/x\"></a><b data-buyerid=\"987\">", "987"},
        {"rating page", "<a href=\"//rate.taobao.com/user-rate-55.htm?x\">", "55"},
        {"shop view", "<a href=\"/shop/view_shop.htm?user_number_id=66&a=1\">", "66"},
        {"nothing", "<html>no card</html>", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SellerIdFromNameCard(c.page), c.expected) << c.name;
}

TEST(SellerId, NameCardQueryEncodesNick)
{
    // The same encoded nick appears under both `loginId` and `uid`, and the space in the nick
    // becomes `+`.
    EXPECT_EQ(SellerNameCardQuery(u"店 a"), QStringLiteral("loginId=cntaobao%5E97+a&uid=cntaobao%5E97+a"));
}
