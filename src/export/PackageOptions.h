#pragma once
// What one export writes: the seven check boxes of the export dialog (kept in
// qzConfig.ini, section "ExportCSV") and the two service promises of the
// Taobao package.
#include <QString>

namespace Export {

struct PackageOptions {
    bool properties = true;     // 带宝贝属性  (chkProperties)
    bool sellPro = true;        // 带销售属性  (chkSellPro)
    bool fillPro = true;        // 带自填属性  (chkFillPro)
    bool addDesc = true;        // 带宝贝详情  (chkAddDesc)
    bool customSkuName = true;  // 带自定义名称 (chkCustomSkuName)
    bool foodProperties = true; // 带食品属性  (chkFoodProperties)
    bool wapDesc = false;       // 带无线详情  (chkWapDesc)
    bool sellPromise = false;   // 退换货承诺, column sell_promise
    bool newPrepay = true;      // 服务保障(七天退换), column newprepay

    // Every content option on, as automatic exports after a download use.
    static PackageOptions allOn();
    bool operator==(const PackageOptions &) const = default;
};

// The save encoding the text passes through before it is written as UTF-16.
enum class SaveEncoding {
    Unicode = 0, // no pass
    Ansi = 1,    // the system's ANSI code page; GBK here
    Big5 = 2,
};
// Maps the stored number (0, 1, 2; anything else is ANSI).
SaveEncoding saveEncodingFromCode(int code);

} // namespace Export
