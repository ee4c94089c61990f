#pragma once
// A small category property set as the property services answer it, and the
// service settings that point the job at the fake market.
#include "props/PropService.h"

#include <QByteArray>
#include <QString>

namespace PropTest {

// Clothing category 50000671: 品牌 (listed: Nike, Levi's), a required 材质, a
// required 适用季节 and the colours 白色/黑色. `extraValues` (JSON objects,
// each followed by a comma) go in front of the value list.
inline QByteArray propertySet(qint64 cid = 50000671, const QByteArray &extraValues = {})
{
    const QByteArray c = QByteArray::number(cid);
    return "{\"itemprops_get_response\":{\"item_props\":{\"item_prop\":["
           "{\"child_template\":\"\",\"is_color_prop\":false,\"is_enum_prop\":true,\"is_input_prop\":true,"
           "\"is_item_prop\":true,\"is_key_prop\":true,\"is_sale_prop\":false,\"multi\":false,\"must\":true,"
           "\"name\":\"品牌\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":20000,\"sort_order\":0,\"status\":\"normal\"},"
           "{\"is_enum_prop\":true,\"must\":true,\"name\":\"材质\",\"pid\":20021,\"sort_order\":1,\"status\":\"normal\"},"
           "{\"is_enum_prop\":true,\"must\":true,\"name\":\"适用季节\",\"pid\":122216608,\"sort_order\":2},"
           "{\"is_color_prop\":true,\"is_enum_prop\":true,\"is_sale_prop\":true,\"name\":\"颜色分类\",\"pid\":1627207,"
           "\"sort_order\":3}]}}}\n"
           "{\"itemprops_values_response\":{\"prop_values\":{\"prop_value\":["
        + extraValues
        + "{\"cid\":" + c + ",\"name\":\"Nike\",\"name_alias\":\"耐克\",\"pid\":20000,\"prop_name\":\"品牌\","
           "\"sort_order\":0,\"vid\":3227291},"
           "{\"cid\":" + c + ",\"name\":\"Levi's\",\"pid\":20000,\"prop_name\":\"品牌\",\"vid\":3255471},"
           "{\"cid\":" + c + ",\"name\":\" 棉 \",\"pid\":20021,\"prop_name\":\"材质\",\"vid\":105255},"
           "{\"cid\":" + c + ",\"name\":\"春季\",\"pid\":122216608,\"prop_name\":\"适用季节\",\"vid\":3267776},"
           "{\"cid\":" + c + ",\"name\":\"白色\",\"pid\":1627207,\"prop_name\":\"颜色分类\",\"vid\":28320},"
           "{\"cid\":" + c + ",\"name\":\"黑色\",\"pid\":1627207,\"prop_name\":\"颜色分类\",\"vid\":28341}]}}}";
}

inline const QString kServiceScript = QStringLiteral("https://localhost/prop/getpropfile.asp");
inline const QString kBackupScript = QStringLiteral("https://localhost/prop2/getpropfile2.asp");

inline Props::ServiceSettings serviceSettings(bool withBackup = false)
{
    Props::ServiceSettings s;
    s.url = kServiceScript;
    s.backupUrl = withBackup ? kBackupScript : QString();
    s.ident = QStringLiteral("uid=shop42&sig=abc");
    s.readTimeoutMs = 5000;
    return s;
}

} // namespace PropTest
