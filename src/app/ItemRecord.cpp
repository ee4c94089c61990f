/*
 * Turns an ItemRecord into flat text of <tag>value</tag> elements and back. toTagged always writes
 * resultcode and errmsg first, then only title for a record that did not parse, or else the full
 * field set in a fixed order. fromTagged looks each tag up on its own with taggedValue, so the
 * order of the text does not matter and absent tags leave the defaults. Fields outside that set,
 * such as itemId or postage, are neither written nor read.
 */
#include "ItemRecord.h"

namespace App {

QString taggedElement(const QString &tag, const QString &value)
{
    return u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>';
}

QString taggedValue(const QString &text, const QString &tag)
{
    // The '>' is part of the searched text, so "SellProperties_Price_Qty" never matches inside
    // "<SellProperties_Price_Qty_Text>".
    const QString open = u'<' + tag + u'>';
    // Only the first opening tag counts, matched without regard to case. Example: tag "title" in
    // "<title>a</title>" gives p 0, from 7, q 8, and the value "a".
    const qsizetype p = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    const qsizetype from = p + open.size();
    const qsizetype q = text.indexOf(QStringLiteral("</") + tag + u'>', from, Qt::CaseInsensitive);
    // An opening tag with no closing one gives an empty value, not the rest of the text.
    return q < 0 ? QString() : text.mid(from, q - from);
}

QString formatPrice(double price)
{
    // Always two decimals: 12.5 becomes "12.50".
    return QString::number(price, 'f', 2);
}

ItemRecord ItemRecord::skipped(const QString &message, const QString &title)
{
    ItemRecord r;
    // ok() is false for this code, so toTagged writes only resultcode, errmsg and title for it.
    r.resultCode = 3;
    r.errmsg = message;
    r.title = title;
    return r;
}

QString ItemRecord::toTagged() const
{
    QString t = taggedElement(QStringLiteral("resultcode"), QString::number(resultCode))
        + taggedElement(QStringLiteral("errmsg"), errmsg);
    // Any non-zero code ends here, so fromTagged gives such a record default values for every
    // other field.
    if (resultCode != 0)
        return t + taggedElement(QStringLiteral("title"), title);
    t += taggedElement(QStringLiteral("category"), QString::number(category));
    t += taggedElement(QStringLiteral("quantity"), QString::number(quantity));
    t += taggedElement(QStringLiteral("title"), title);
    t += taggedElement(QStringLiteral("price"), formatPrice(price));
    t += taggedElement(QStringLiteral("shippingOption"), QString::number(shippingOption));
    t += taggedElement(QStringLiteral("descurl"), descurl);
    t += taggedElement(QStringLiteral("properties"), properties);
    t += taggedElement(QStringLiteral("SellPropertiesID"), sku.sellPropertiesId);
    t += taggedElement(QStringLiteral("SellPropertiesStr"), sku.sellPropertiesStr);
    t += taggedElement(QStringLiteral("SellProperties_Name"), sku.sellPropertiesName);
    t += taggedElement(QStringLiteral("SellProperties_Pic"), sku.sellPropertiesPic);
    t += taggedElement(QStringLiteral("SellProperties_Price_Qty"), sku.priceQty);
    t += taggedElement(QStringLiteral("input_custom_cpv"), sku.inputCustomCpv);
    t += taggedElement(QStringLiteral("CatPathStr"), catPathStr);
    t += taggedElement(QStringLiteral("shangjiabianma"), shangjiabianma);
    t += taggedElement(QStringLiteral("PictURL"), pictUrl);
    t += taggedElement(QStringLiteral("SellProperties_Price_Qty_Text"), sku.priceQtyText);
    t += taggedElement(QStringLiteral("SellingDesc"), sellingDesc);
    t += taggedElement(QStringLiteral("WirelessDesc"), wirelessDesc);
    t += taggedElement(QStringLiteral("prov"), prov);
    t += taggedElement(QStringLiteral("city"), city);
    t += taggedElement(QStringLiteral("story"), story);
    return t;
}

ItemRecord ItemRecord::fromTagged(const QString &text)
{
    auto v = [&text](const char *tag) { return taggedValue(text, QString::fromLatin1(tag)); };
    ItemRecord r;
    r.resultCode = v("resultcode").toInt();
    r.errmsg = v("errmsg");
    r.title = v("title");
    r.category = v("category").toLongLong();
    r.quantity = v("quantity").toInt();
    r.price = v("price").toDouble();
    r.shippingOption = v("shippingOption").toInt();
    // A missing or unreadable tag reads as 0; it becomes 1, the struct's own default, so a record
    // written without this tag reads back with 1.
    if (r.shippingOption == 0)
        r.shippingOption = 1;
    r.descurl = v("descurl");
    r.properties = v("properties");
    r.sku.sellPropertiesId = v("SellPropertiesID");
    r.sku.sellPropertiesStr = v("SellPropertiesStr");
    r.sku.sellPropertiesName = v("SellProperties_Name");
    r.sku.sellPropertiesPic = v("SellProperties_Pic");
    r.sku.priceQty = v("SellProperties_Price_Qty");
    r.sku.inputCustomCpv = v("input_custom_cpv");
    r.catPathStr = v("CatPathStr");
    r.shangjiabianma = v("shangjiabianma");
    r.pictUrl = v("PictURL");
    r.sku.priceQtyText = v("SellProperties_Price_Qty_Text");
    r.sellingDesc = v("SellingDesc");
    r.wirelessDesc = v("WirelessDesc");
    r.prov = v("prov");
    r.city = v("city");
    r.story = v("story");
    return r;
}

} // namespace App
