// A site's pages read by its marker table, on anything: list entries, the
// next page, the item page and the Japanese table decoding never crash, and
// what they give keeps its shape (prices not negative, the EUC-JP pass never
// longer than its input).
#include "FuzzInput.h"

#include "download/sites/custom/JapaneseTable.h"
#include "download/sites/custom/Pages.h"

#include <QGuiApplication>

namespace {

const QByteArray kTable = R"json({
  "site": "fuzz", "charset": "Shift_JIS", "eucMarker": "charset=EUC-JP",
  "list": {"entry": "<td style=\"padding\\:0px.*?<br>", "href": ["href=\"", "\""],
           "title": ["class=\"name\">", "</a>"], "currentPage": ["<b>", "</b>"],
           "nextArea": ["<b>", "</div>"], "nextHref": ["<a href=\"", "\""], "pageUrl": "{url}?p={n}"},
  "item": {"title": ["<h1>", "</h1>"], "price": ["<em>", "</em>"], "wholePrice": true, "code": ["expid=\"", "\""],
           "codeFromAddress": "/([0-9]+)", "mainPicture": ["<a imgsrc=\"", "\""],
           "gallery": [{"when": "<a imgsrc=\"", "entry": "<a imgsrc\\=\\\".*?\\\"", "value": ["<a imgsrc=\"", "\""]},
                       {"entry": "<img class=\"g\".*?>", "value": ["src=\"", "\""], "cutAt": "?"}],
           "priceTiers": [["<i>", "</i>"]], "properties": [{"entry": "<li>.*?</li>", "value": ["<li>", "</li>"], "map": "m"}],
           "description": ["<div>", "</div>"]},
  "categories": {"entry": "<p>.*?</p>", "title": ["t=\"", "\""], "label": ["<u>", "</u>"], "href": ["href=\"", "\""]}
})json";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Custom::SiteTable table = [] {
        QString error;
        return Custom::tableFromJson(kTable, &error).value();
    }();
    const QStringList f = Fuzz::fields(data, size, 2);
    const QString base = QStringLiteral("http://shop.example/list/1");
    for (const Custom::ListEntry &e : Custom::ListEntries(f[0], table, base))
        Fuzz::check(!e.url.isEmpty());
    Custom::NextPage(f[0], table, base);
    Custom::CurrentPage(f[0], table);
    Custom::CategoryLinks(f[0], table, base);
    Custom::PageAddress(base, 3, table);
    const Custom::Item item = Custom::ParseItem(f[0], table, base + QStringLiteral("/77"),
                                                [](const QString &t) { return Custom::TableDecode(t, nullptr); });
    Fuzz::check(item.price >= 0);
    Custom::PropertyIds(item, {{QStringLiteral("m"), {{QStringLiteral("S"), QStringLiteral("1:2")}}}}, nullptr);

    const QByteArray bytes = f[1].toLatin1();
    Fuzz::check(Custom::EucToSjis(bytes).size() <= bytes.size());
    Custom::SjisTable sjis;
    sjis.insert(QStringLiteral("889F"), QStringLiteral("亜"));
    sjis.insert(QStringLiteral("B1"), QStringLiteral("ｱ"));
    sjis.decode(bytes);
    Custom::DecodePage(f[1].toUtf8(), table);
    return 0;
}
