// The item page and SKU parsers on any page text and SKU data answer: no
// crash, no hang, no sanitizer report, and the SKU text codec reads its own
// output back unchanged.
#include "FuzzInput.h"

#include "app/SkuText.h"
#include "download/taobao/ItemParser.h"
#include "download/taobao/PageMarkers.h"
#include "download/taobao/SkuParser.h"

#include "web/HtmlToText.h"

#include <QGuiApplication>

using namespace Taobao;
#include <cstdio>

// Names the broken property before the fuzzer reports the crash.
#define CHECK(cond) \
    do { \
        if (!(cond)) { \
            std::fprintf(stderr, "property failed: %s (line %d)\n", #cond, __LINE__); \
            Fuzz::check(false); \
        } \
    } while (0)

namespace {

template <typename Parse, typename Write>
void checkCodec(const QString &text, Parse parse, Write write)
{
    // Writing what was read and reading it again gives the same entries.
    const auto once = parse(text);
    CHECK(parse(write(once)) == once);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList f = Fuzz::fields(data, size, 3);
    const QString &page = f[0];
    const QString &skuData = f[1];
    const QString &answer = f[2];
    const uint8_t flags = size > 0 ? data[size - 1] : 0;

    ItemParseOptions o;
    o.NoSKUItem = flags & 1;
    o.OnlyFreeShipping = flags & 2;
    o.sku.OrgPrice = flags & 4;
    o.sku.ItemPicSep = flags & 8;
    o.sku.keepSingleValueEntries = flags & 16;
    o.sku.SKUCustomValueLen = (flags >> 5) & 3;
    o.sku.CustomSKUQuantity = (flags & 128) ? 100 : 0;

    CHECK(Markers::findExact(page, answer.left(40)) == page.indexOf(answer.left(40)));
    if (HasVisibleText(answer, 6))
        CHECK(Web::HtmlToText(answer).size() >= 6);

    SkuParseResult sku;
    const App::ItemRecord r = ParseItemPage(ReadItemId(page), page, skuData, o, &sku);
    CHECK(r.resultCode == 0 || r.resultCode == 3);
    CHECK(sku.totalStock >= 0 || o.sku.CustomSKUQuantity == 0);
    App::ItemRecord::fromTagged(r.toTagged());
    ReadMainPictures(page, answer, flags & 1, flags & 2);
    ReadSellerNick(page);
    LooksLikeItemPage(page);
    WirelessDescFromAnswer(answer);
    HasWirelessDesc(answer);
    CustomAreaFromAnswer(answer);
    AsyncAreaFromAnswer(answer);
    BottomRightFromAnswer(answer);
    CustomAreaUrl(page);
    FinishDescription(DescriptionFromScript(answer), flags & 1, false, QString());

    checkCodec(page, App::SkuText::parseIds, App::SkuText::writeIds);
    checkCodec(page, App::SkuText::parseGroupValues, App::SkuText::writeGroupValues);
    checkCodec(page, App::SkuText::parseNames, App::SkuText::writeNames);
    checkCodec(page, App::SkuText::parsePictures, App::SkuText::writePictures);
    checkCodec(page, App::SkuText::parsePriceQty, App::SkuText::writePriceQty);
    // The parser's own output always reads back entry for entry.
    checkCodec(sku.texts.priceQty, App::SkuText::parsePriceQty, App::SkuText::writePriceQty);
    checkCodec(sku.texts.sellPropertiesName, App::SkuText::parseNames, App::SkuText::writeNames);
    App::SkuText::priceQtyTextFor(page, answer);
    return 0;
}
