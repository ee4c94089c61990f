#include "export/TaobaoPackage.h"

#include "app/AppPath.h"
#include "app/SkuText.h"
#include "export/ItemRow.h"
#include "export/PackageColumns.h"
#include "web/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Export {

namespace {

const QChar kQuote = u'"';

QString quoted(const QString &s) { return kQuote + s + kQuote; }

// Room rule Q needs for a value: at most every character doubled, and the two quotes.
qsizetype roomForQ(const QString &value) { return value.size() * 2 + 2; }

// Rule Q, written at o (with roomForQ(value) units there); returns the end.
// With `flatten`, CR, LF and tab are left out of the field as well (the description).
char16_t *writeQ(char16_t *o, const QString &value, bool flatten)
{
    const QStringView t = Web::Trim(QStringView(value));
    if (t.size() == 4 && t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        *o++ = u'1';
        return o;
    }
    if (t.size() == 5 && t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        *o++ = u'0';
        return o;
    }
    const bool doubleQuotes = !t.isEmpty();
    const char16_t *p = reinterpret_cast<const char16_t *>(value.constData());
    const char16_t *end = p + value.size();
    *o++ = u'"';
    const auto change = [&](char16_t c) {
        if (c == u'"') {
            *o++ = u'"';
            *o++ = u'"';
        }
        // CR, LF and tab (flatten) are left out.
    };
#ifdef __SSE2__
    // Eight characters copied at a time, all of them: the ones to change are
    // rewritten over. The room (every character doubled) covers the eight.
    const __m128i quote = _mm_set1_epi16(doubleQuotes ? short(u'"') : short(0xffff));
    const __m128i cr = _mm_set1_epi16(flatten ? short(u'\r') : short(0xffff));
    const __m128i lf = _mm_set1_epi16(flatten ? short(u'\n') : short(0xffff));
    const __m128i tab = _mm_set1_epi16(flatten ? short(u'\t') : short(0xffff));
    while (p + 8 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, cr)),
                                         _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, tab)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask == 0) {
            p += 8;
            o += 8;
            continue;
        }
        // U+FFFF stands for a switched-off character: a real one is looked at again.
        const int k = int(qCountTrailingZeroBits(quint32(mask)) / 2);
        o += k;
        p += k;
        const char16_t c = *p++;
        if ((c == u'"' && doubleQuotes) || (flatten && (c == u'\r' || c == u'\n' || c == u'\t')))
            change(c);
        else
            *o++ = c;
    }
#endif
    for (; p < end; ++p) {
        const char16_t c = *p;
        if ((c == u'"' && doubleQuotes) || (flatten && (c == u'\r' || c == u'\n' || c == u'\t')))
            change(c);
        else
            *o++ = c;
    }
    *o++ = u'"';
    return o;
}

QString ruleQ(const QString &value, bool flatten)
{
    QString out(roomForQ(value), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    out.truncate(writeQ(begin, value, flatten) - begin);
    return out;
}

// Rule I(d): the text as a whole number, or d.
int wholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Field values that are written straight into the line, without a string of their own.
struct Num {
    qint64 value;
};
struct QText {
    QString value;
    bool flatten = false;
};

// The fields of one line, joined by tabs as they come, written in place into
// a buffer that grows as needed (appending to a QString costs a call per piece).
class Fields
{
public:
    Fields() : m_text(4096, Qt::Uninitialized) {}
    Fields &operator<<(QStringView field)
    {
        char16_t *o = next(field.size());
        std::memcpy(o, field.utf16(), field.size() * sizeof(char16_t));
        m_used += field.size();
        return *this;
    }
    Fields &operator<<(const QString &field) { return *this << QStringView(field); }
    Fields &operator<<(Num n)
    {
        // Digits and sign are ASCII: made as bytes, then widened.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, n.value);
        char16_t *o = next(r.ptr - buf);
        for (const char *c = buf; c < r.ptr; ++c)
            *o++ = char16_t(*c);
        m_used += r.ptr - buf;
        return *this;
    }
    Fields &operator<<(const QText &q)
    {
        char16_t *o = next(roomForQ(q.value));
        m_used = writeQ(o, q.value, q.flatten) - data();
        return *this;
    }
    int size() const { return m_count; }
    QString take()
    {
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    char16_t *data() { return reinterpret_cast<char16_t *>(m_text.data()); }
    // The tab before every field but the first, and room for `units` more.
    char16_t *next(qsizetype units)
    {
        const qsizetype need = m_used + units + 1;
        if (need > m_text.size())
            m_text.resize(std::max(need, m_text.size() * 2));
        if (m_count++ > 0)
            data()[m_used++] = u'\t';
        return data() + m_used;
    }
    QString m_text;
    qsizetype m_used = 0;
    int m_count = 0;
};

// "Long" SKU entries (property ids of 7 digits or more, such as colours) pair
// with every "short" one (such as sizes).
bool isLongEntry(const QString &pidVid) { return pidVid.section(u':', 0, 0).size() > 6; }

} // namespace

namespace Rule {

QString Q(const QString &value) { return ruleQ(value, false); }

QString QFlat(const QString &value) { return ruleQ(value, true); }

QString N2(double value) { return QString::number(value, 'f', 2); }

QString Id(const QString &text, int fallback) { return QString::number(wholeNumber(text, fallback)); }

QString E() { return QStringLiteral("\"\""); }

QString B(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QString skuList(const ItemRow &row)
{
    // Doubled ";" only leave empty pieces, which the rewrite drops anyway.
    const QString priceQty = row.text("SellProperties_Price_Qty");
    if (!priceQty.isEmpty())
        return App::SkuText::rewritePriceQty(priceQty);
    const QString price = N2(row.real("price")) + QStringLiteral(":100::");
    QStringList longs, shorts;
    for (const QString &e : App::SkuText::parseIds(row.text("SellProperties")))
        (isLongEntry(e) ? longs : shorts) << e;
    QString sku;
    if (longs.isEmpty() || shorts.isEmpty()) {
        // One group only: every value is a SKU of its own.
        for (const QString &e : longs + shorts)
            sku += price + e + u';';
    } else {
        for (const QString &l : longs)
            for (const QString &s : shorts)
                sku += price + l + u';' + s + u';';
    }
    return sku;
}

} // namespace Rule

TaobaoPackage::TaobaoPackage(const PackageShop &shop, const PackageOptions &options, const QString &pictureDir)
    : m_shop(shop), m_options(options), m_pictures(shop, pictureDir)
{
}

QString TaobaoPackage::dataFolder() { return PackagePictures::dataFolder(); }

QStringList TaobaoPackage::englishColumns()
{
    QStringList out;
    for (const PackageColumn *c : taobaoColumns())
        out << QString::fromUtf8(c->english);
    return out;
}

QStringList TaobaoPackage::chineseColumns()
{
    QStringList out;
    for (const PackageColumn *c : taobaoColumns())
        out << QString::fromUtf8(c->chinese);
    return out;
}

QString TaobaoPackage::headerText()
{
    return QStringLiteral("version 1.00\n") + englishColumns().join(u'\t') + u'\n' + chineseColumns().join(u'\t');
}

QString TaobaoPackage::pictureField(const ItemRow &row, Line &line)
{
    const QString picList = row.text("PicList");
    const QString localPic = row.text("LocalPic");
    if (m_shop.imported)
        return quoted(picList.isEmpty() ? localPic : picList);

    if (!picList.isEmpty())
        return kQuote + m_pictures.listField(row, picList, u'1', line.pictures, line.refused) + kQuote;

    // No picture at all: a reference would name a file that is not there.
    if (Web::IsBlank(localPic))
        return Rule::E();
    const QString fileName = QFileInfo(App::nativeSeparators(localPic)).fileName();
    const QString name = PackagePictures::newName(m_pictures.pictureDir() + fileName);
    m_pictures.add(line.pictures, line.refused, App::appFile(localPic), localPic, name, QStringLiteral(".tbi"));
    return quoted(name + QStringLiteral(":1:0:;"));
}

TaobaoPackage::Line TaobaoPackage::itemLine(const ItemRow &row)
{
    using namespace Rule;
    const auto txt = [&row](const char *c) { return row.text(c); };
    const auto q = [&](const char *c) { return QText{txt(c)}; };
    const auto i = [&row](const char *c) { return Num{row.integer(c)}; };
    const auto n2 = [&row](const char *c) { return N2(row.real(c)); };
    const auto b = [&row](const char *c) { return B(row.boolean(c)); };
    const auto id = [&](const char *c, int d) { return Num{wholeNumber(txt(c), d)}; };
    const auto t = [&](const char *c) { return Web::Trim(txt(c)); };
    const bool imported = m_shop.imported;

    Line line;
    Fields f;
    f << q("title") << i("category") << i("shopCategoryId") << i("stuffStatus") << q("prov") << q("City")
      << q("auctionType") << n2("price") << n2("increment") << i("quantity") << i("Duration")
      << i("shippingOption") << n2("OrdinaryPostFee") << n2("EmsPostFee") << n2("FastPostFee")
      << b("haveInvoice") << b("haveGuarantee") << i("approveStatus") << b("shopWindow") << q("startDate");

    // 21 description: always on one line.
    if (m_options.addDesc)
        f << QText{txt("description"), true};
    else
        f << E();

    // 22 cateProps
    const QString properties = txt("properties");
    const QString sellProperties = txt("SellProperties");
    if (!m_options.properties)
        f << E();
    else if (imported)
        f << properties;
    else if (m_options.sellPro)
        f << Q(properties + sellProperties);
    else
        f << Q(properties);

    f << txt("postage_id") << i("options") << q("lastModified") << txt("upload_fail_msg") << q("picture_status")
      << txt("auction_point");
    f << pictureField(row, line); // 29
    f << q("video");

    // 31 skuProps
    if (!m_options.sellPro || (sellProperties.isEmpty() && !imported)) {
        f << E();
    } else if (imported) {
        f << quoted(txt("SellProperties_Price_Qty").replace(QLatin1String(";;"), QLatin1String(";")));
    } else {
        f << quoted(Rule::skuList(row));
    }

    // 32, 33 inputPids, inputValues
    const QString inputValue = txt("User_Input_Value");
    if (m_options.fillPro && !inputValue.contains(kQuote))
        f << quoted(txt("User_Input_ID")) << quoted(inputValue);
    else
        f << E() << E();

    // 34 outer_id
    const QString code = txt("shangjiabianma");
    f << Q(Web::IsBlank(code) ? txt("ItemID") : code);

    // 35 propAlias
    if (m_options.sellPro && m_options.customSkuName)
        f << quoted(txt("SellProperties_Name").replace(kQuote, u' '));
    else
        f << E();

    f << id("auto_fill", 0) << id("num_id", 0) << id("local_cid", 0) << id("navigation_type", 1) << E()
      << id("syncStatus", 1) << id("is_lighting_consigment", 252) << id("is_xinpin", 179);
    if (m_options.foodProperties)
        f << q("food_Properties");
    else
        f << E();
    f << t("SizeInfo") << id("buyareatype", 0) << id("global_stock_type", -1) << t("global_stock_country")
      << id("sub_stock_type", 0) << txt("item_size") << txt("item_weight") << B(m_options.sellPromise)
      << txt("custom_design_flag");

    // 54 wireless_desc; its quotes are not doubled.
    const QString wap = Web::Trim(txt("WirelessDesc"));
    if (!m_options.wapDesc)
        f << E();
    else if (imported)
        f << quoted(wap);
    else if (wap.isEmpty())
        f << E();
    else
        f << quoted(QStringLiteral("<wapDesc>") + wap + QStringLiteral("</wapDesc>"));

    f << t("barcode") << t("sku_barcode") << B(m_options.newPrepay) << q("SellingDesc") << q("cpv_memo")
      << Q(txt("input_custom_cpv").replace(kQuote, u' ')) << q("qualification") << id("add_qualification", 0)
      << id("o2o_bind_service", 0);

    Q_ASSERT(f.size() == ColumnCount);
    line.text = f.take();
    return line;
}

} // namespace Export
