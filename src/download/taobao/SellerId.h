#pragma once
// The network-free parts of finding a seller's numeric user id from the nick:
// the trade-card query and reading the id from its answer. The request itself
// is made by the shop job.
#include <QString>
#include <QStringView>

namespace Taobao {

// Path of the trade-card page.
inline constexpr char kNameCardPath[] = "/tradecard/nameCard.htm";

// "loginId=cntaobao<nick>&uid=cntaobao<nick>" with the nick UrlEncodeChars-encoded.
QString SellerNameCardQuery(QStringView nick);

// The id from the trade-card answer: the Base64 "/u/<code>/" profile segment,
// else data-buyerId="…", else "/user-rate-….htm", else the shop-view
// user_number_id. Empty when none yields a value.
QString SellerIdFromNameCard(QStringView page);

// Base64 with '*' for '/': length a multiple of four, '=' pads the last group,
// decoding stops at the first character outside the alphabet; each byte
// becomes one character. Empty (and *ok false) when the length is wrong.
QString DecodeCardBase64(QStringView text, bool *ok = nullptr);

} // namespace Taobao
