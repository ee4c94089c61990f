// Marker search, address and escape helpers: no crash, no sanitizer report,
// and the properties the parsers rely on.
#include "FuzzInput.h"

#include "web/Encoding.h"
#include "web/Scrambler.h"
#include "download/taobao/SellerId.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include "web/NaiveIndexOfText.h"

using namespace Web;
using namespace Taobao;
using Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList f = Fuzz::fields(data, size, 3);
    const QString &text = f[0];
    const QString &start = f[1];
    const QString &end = f[2];

    if (!start.isEmpty())
        check(IndexOfText(text, start) == naiveIndexOfText(text, start, 0));
    const QString between = TextBetween(text, start, end);
    check(between.isEmpty() || text.contains(between));
    check(AsciiUpper(text).size() == text.size() && AsciiLower(text).size() == text.size());
    const qsizetype nth = PosOfNth(text, start, 2);
    check(nth == 0 || text.mid(nth - 1, start.size()) == start);
    const QString trimmed = Trim(text);
    check(trimmed.isEmpty() || (trimmed.front().unicode() > 0x20 && trimmed.back().unicode() > 0x20));

    UrlParam(text, start);
    AbsoluteUrl(text);
    PlainImageUrl(text);
    UrlFileName(text);
    HexToInt(text);
    NumberFromText(text, -1);
    HasDoubleByteChar(text);
    DecodeUnicodeEscapes(text);
    DecodeHexCodeUnits(text);
    DecodeNumericEntities(text);
    FormDecode(text);
    UrlDecodeAnsi(text);
    UrlEncodeBytes(text);
    HexUtf8Decode(text);
    UnscrambleText(text);
    DecodeCardBase64(text);
    SellerIdFromNameCard(text);
    FromAnsi(text.toLatin1());

    if (Fuzz::wellFormed(text)) {
        check(FormDecode(FormEncode(text)) == text);
        check(HexUtf8Decode(Utf8Hex(text)) == text);
        check(ReverseText(ReverseText(text)) == text);
        const QString chars = UrlEncodeChars(text);
        check(chars.isEmpty() == text.isEmpty());
    }
    const QString scrambled = ScrambleText(text);
    check(scrambled.isEmpty() || UnscrambleText(scrambled) == text);
    return 0;
}
