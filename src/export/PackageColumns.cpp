/*
 * Holds one static table of every package column: its Chinese header name, English header name,
 * the ItemInfo column it imports into, how its text converts and how it was quoted. byName()
 * indexes that table by Chinese name, taobaoColumns() resolves the kTaobaoOrder names into
 * pointers to its rows, and classicHeader() turns kClassicOrder into strings. The function statics
 * are built on the first call and never changed after, which keeps pointers into the table valid
 * for the program's life.
 */
#include "export/PackageColumns.h"

#include <QHash>

namespace Export {

namespace {

using C = Conversion;
// Short names so each table row fits on one line.
constexpr Quoting Q = Quoting::Doubled;
constexpr Quoting P = Quoting::Plain;

const QList<PackageColumn> &table()
{
    // Rows with a null column are not imported, and three-field rows keep Text, 0 and Plain. Per
    // Conversion, the fallback is used by Whole and Decimal when the text is no number: quantity
    // text "abc" reads 299, EMS fee text "-" reads 15. A Flag reads true only for a trimmed "1",
    // so "true" reads false. Doubled columns such as the title and description were written with
    // inner quotes doubled.
    static const QList<PackageColumn> columns = {
        {"宝贝名称", "title", "title", C::Text, 0, Q},
        {"宝贝类目", "cid", "category", C::Whole, 0, P},
        {"店铺类目", "seller_cids", "shopCategoryId", C::Whole, 0, P},
        {"新旧程度", "stuff_status", "stuffStatus", C::Whole, 5, P},
        {"省", "location_state", "prov", C::Text, 0, Q},
        {"城市", "location_city", "City", C::Text, 0, Q},
        {"出售方式", "item_type", "auctionType", C::Text, 0, Q},
        {"宝贝价格", "price", "price", C::Decimal, 0, P},
        // Written with two decimals into a REAL column: read back as a decimal.
        {"加价幅度", "auction_increment", "increment", C::Decimal, 0, P},
        {"宝贝数量", "num", "quantity", C::Whole, 299, P},
        {"有效期", "valid_thru", "Duration", C::Whole, 7, P},
        {"运费承担", "freight_payer", "shippingOption", C::Whole, 0, P},
        {"平邮", "post_fee", "OrdinaryPostFee", C::Decimal, 8, P},
        {"EMS", "ems_fee", "EmsPostFee", C::Decimal, 15, P},
        {"快递", "express_fee", "FastPostFee", C::Decimal, 10, P},
        {"付款方式", nullptr, "paymentOption", C::Whole, 0, P},
        {"支付宝", nullptr, "secureTradeAgree", C::Flag, 0, P},
        {"发票", "has_invoice", "haveInvoice", C::Flag, 0, P},
        {"保修", "has_warranty", "haveGuarantee", C::Flag, 0, P},
        {"自动重发", nullptr, "autoRepost", C::Flag, 0, P},
        {"放入仓库", "approve_status", "approveStatus", C::Whole, 0, P},
        {"橱窗推荐", "has_showcase", "shopWindow", C::Flag, 0, P},
        {"开始时间", "list_time", "startDate", C::Text, 0, Q},
        {"发布时间", nullptr, nullptr},
        {"心情故事", nullptr, "story", C::Text, 0, Q},
        {"宝贝描述", "description", "description", C::Text, 0, Q},
        {"宝贝图片", nullptr, "LocalPic", C::Text, 0, P},
        {"宝贝属性", "cateProps", "properties", C::Text, 0, Q},
        {"团购价", nullptr, nullptr},
        {"最小团购件数", nullptr, nullptr},
        {"邮费模版ID", "postage_id", "postage_id", C::Text, 0, P},
        {"会员打折", "has_discount", "options", C::Text, 0, P},
        {"修改时间", "modified", "lastModified", C::Text, 0, Q},
        {"上传状态", "upload_fail_msg", "upload_fail_msg", C::Text, 0, P},
        {"图片状态", "picture_status", "picture_status", C::Text, 0, Q},
        {"返点比例", "auction_point", "auction_point", C::Text, 0, P},
        {"新图片", "picture", "PicList", C::Text, 0, P},
        {"视频", "video", "video", C::Text, 0, Q},
        {"销售属性组合", "skuProps", "SellProperties_Price_Qty", C::Text, 0, P},
        {"用户输入ID串", "inputPids", "User_Input_ID", C::Text, 0, P},
        {"用户输入名-值对", "inputValues", "User_Input_Value", C::Text, 0, P},
        {"商家编码", "outer_id", "shangjiabianma", C::Text, 0, Q},
        {"销售属性别名", "propAlias", "SellProperties_Name", C::Text, 0, P},
        {"代充类型", "auto_fill", "auto_fill", C::Text, 0, P},
        {"数字ID", "num_id", "num_id", C::Text, 0, P},
        {"本地ID", "local_cid", "local_cid", C::Text, 0, P},
        {"宝贝分类", "navigation_type", "navigation_type", C::Text, 0, P},
        {"用户名称", "user_name", nullptr},
        {"宝贝状态", "syncStatus", "syncStatus", C::Text, 0, P},
        {"闪电发货", "is_lighting_consigment", "is_lighting_consigment", C::Text, 0, P},
        {"新品", "is_xinpin", "is_xinpin", C::Text, 0, P},
        {"食品专项", "foodparame", nullptr},
        {"尺码库", "features", nullptr},
        {"采购地", "buyareatype", "buyareatype", C::Text, 0, P},
        {"库存类型", "global_stock_type", "global_stock_type", C::Text, 0, P},
        {"国家地区", "global_stock_country", "global_stock_country", C::Text, 0, P},
        {"库存计数", "sub_stock_type", "sub_stock_type", C::Text, 0, P},
        {"物流体积", "item_size", "item_size", C::Text, 0, P},
        {"物流重量", "item_weight", "item_weight", C::Text, 0, P},
        {"退换货承诺", "sell_promise", "sell_promise", C::Text, 0, P},
        {"定制工具", "custom_design_flag", "custom_design_flag", C::Text, 0, P},
        {"无线详情", "wireless_desc", "WirelessDesc", C::Text, 0, P},
        {"商品条形码", "barcode", "barcode", C::Text, 0, P},
        {"sku 条形码", "sku_barcode", "sku_barcode", C::Text, 0, P},
        {"7天退货", "newprepay", "newprepay", C::Text, 0, P},
        {"宝贝卖点", "subtitle", "SellingDesc", C::Text, 0, Q},
        {"属性值备注", "cpv_memo", "cpv_memo", C::Text, 0, Q},
        {"自定义属性值", "input_custom_cpv", "input_custom_cpv", C::Text, 0, Q},
        {"商品资质", "qualification", "qualification", C::Text, 0, Q},
        {"增加商品资质", "add_qualification", "add_qualification", C::Text, 0, P},
        {"关联线下服务", "o2o_bind_service", "o2o_bind_service", C::Text, 0, P},
    };
    return columns;
}

// The header order of that layout. It names rows the classic order lacks, such as 开始时间, 视频 and
// 采购地, and leaves out rows only the classic order has, such as 付款方式 and 团购价.
const char *const kTaobaoOrder[] = {
    "宝贝名称", "宝贝类目", "店铺类目", "新旧程度", "省", "城市", "出售方式", "宝贝价格", "加价幅度", "宝贝数量",
    "有效期", "运费承担", "平邮", "EMS", "快递", "发票", "保修", "放入仓库", "橱窗推荐", "开始时间", "宝贝描述",
    "宝贝属性", "邮费模版ID", "会员打折", "修改时间", "上传状态", "图片状态", "返点比例", "新图片", "视频",
    "销售属性组合", "用户输入ID串", "用户输入名-值对", "商家编码", "销售属性别名", "代充类型", "数字ID", "本地ID",
    "宝贝分类", "用户名称", "宝贝状态", "闪电发货", "新品", "食品专项", "尺码库", "采购地", "库存类型", "国家地区",
    "库存计数", "物流体积", "物流重量", "退换货承诺", "定制工具", "无线详情", "商品条形码", "sku 条形码", "7天退货",
    "宝贝卖点", "属性值备注", "自定义属性值", "商品资质", "增加商品资质", "关联线下服务"};

// Used only as header text: these names are not looked up in the table, so a name here needs no
// table row.
const char *const kClassicOrder[] = {
    "宝贝名称", "宝贝类目", "店铺类目", "新旧程度", "省", "城市", "出售方式", "宝贝价格", "加价幅度", "宝贝数量",
    "有效期", "运费承担", "平邮", "EMS", "快递", "付款方式", "支付宝", "发票", "保修", "自动重发", "放入仓库",
    "橱窗推荐", "发布时间", "心情故事", "宝贝描述", "宝贝图片", "宝贝属性", "团购价", "最小团购件数", "邮费模版ID",
    "会员打折", "修改时间", "上传状态", "图片状态", "返点比例", "新图片", "销售属性组合", "用户输入ID串",
    "用户输入名-值对", "商家编码", "销售属性别名", "代充类型", "数字ID", "本地ID", "宝贝分类", "用户名称", "宝贝状态",
    "闪电发货", "新品", "食品专项", "尺码库", "库存类型", "库存计数", "物流体积", "物流重量", "退换货承诺", "定制工具",
    "无线详情", "商品条形码", "sku 条形码", "7天退货", "宝贝卖点", "邮费模版ID"};

const QHash<QString, const PackageColumn *> &byName()
{
    // Keyed by the decoded Chinese name; a repeated name would keep the later row. The pointers
    // stay valid because the list is a static const that is never changed.
    static const QHash<QString, const PackageColumn *> map = [] {
        QHash<QString, const PackageColumn *> m;
        for (const PackageColumn &c : table())
            m.insert(QString::fromUtf8(c.chinese), &c);
        return m;
    }();
    return map;
}

} // namespace

const QList<PackageColumn> &packageColumns() { return table(); }

// A name outside the table gives nullptr, the QHash default.
const PackageColumn *packageColumn(QStringView chinese) { return byName().value(chinese.toString()); }

const QList<const PackageColumn *> &taobaoColumns()
{
    // Resolved once; a name with no table row would leave a nullptr in the list.
    static const QList<const PackageColumn *> order = [] {
        QList<const PackageColumn *> o;
        for (const char *name : kTaobaoOrder)
            o << packageColumn(QString::fromUtf8(name));
        return o;
    }();
    return order;
}

QStringList classicHeader()
{
    // Built anew on each call, unlike the other lists here.
    QStringList out;
    for (const char *name : kClassicOrder)
        out << QString::fromUtf8(name);
    return out;
}

} // namespace Export
