/*
 * Builds the trade-card query from a nick and reads the seller's numeric id back from the card's
 * answer. SellerIdFromNameCard tries four places in turn, and each later one is read only while
 * the id is still empty. The first place is a profile segment in the card's own Base64 alphabet,
 * which DecodeCardBase64 turns into one character per byte.
 */
#include "SellerId.h"

#include "web/Encoding.h"
#include "web/TextUtils.h"

namespace Taobao {

using Web::TextBetween;
using Web::UrlEncodeChars;

namespace {

// The trade card's Base64 alphabet: '*' stands for '/'.
int cardBase64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'*')
        return 63;
    return -1;
}

} // namespace

QString SellerNameCardQuery(QStringView nick)
{
    // The nick is encoded once, and the same text follows "cntaobao" in both parameters.
    const QString n = UrlEncodeChars(nick);
    return QStringLiteral("loginId=cntaobao") + n + QStringLiteral("&uid=cntaobao") + n;
}

QString DecodeCardBase64(QStringView text, bool *ok)
{
    // Four characters carry 24 bits, exactly three bytes, so a length that is not a multiple of
    // four is refused outright.
    const bool good = text.size() % 4 == 0;
    if (ok)
        *ok = good;
    if (!good)
        return {};
    QString out;
    quint32 bits = 0;
    int count = 0;
    // With count starting at 0, the first character leaves 6 bits (no byte), the second makes 12
    // (one byte, 4 left), the third 10 (byte, 2 left) and the fourth 8 (byte, 0 left).
    for (QChar c : text) {
        const int v = cardBase64Value(c.unicode());
        if (v < 0)
            break; // '=' padding or anything foreign ends the data
        // Older bits shifting out of the 32-bit word do no harm: fewer than 8 unread bits ever
        // remain, and the mask keeps a single byte.
        bits = (bits << 6) | quint32(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Each byte becomes the character with that code, 0 to 255, with no UTF-8 decoding.
            out.append(QChar(char16_t((bits >> count) & 0xFF)));
        }
    }
    return out;
}

QString SellerIdFromNameCard(QStringView page)
{
    // An empty segment passes the length test and decodes to empty, so the next source is tried.
    QString id = DecodeCardBase64(TextBetween(page, u"/u/", u"/"));
    if (id.isEmpty())
        id = TextBetween(page, u"data-buyerId=\"", u"\"");
    if (id.isEmpty())
        id = TextBetween(page, u"/user-rate-", u".htm");
    if (id.isEmpty())
        id = TextBetween(page, u"/shop/view_shop.htm?user_number_id=", u"&");
    return id;
}

} // namespace Taobao
