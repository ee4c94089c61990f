#pragma once
// Price and quantity rules of the price and quantity dialogs, as pure
// functions of one item's columns. A rule that would make any price negative,
// or divide a quantity by zero, is refused before anything is written.
#include <QString>
#include <optional>

namespace Edit {

// The highest price the package's price column takes (一亿).
inline constexpr double kMaxPackagePrice = 100000000;

enum class PriceOp { None, Add, Subtract, Multiply, DropFraction, SetAll };
struct PriceRule {
    PriceOp op = PriceOp::None;
    double value = 0;
};
// The choice texts of the dialog ("加", "减", "乘", "去小数", "全设为"); None otherwise.
PriceOp priceOpFromText(const QString &text);
double applyPriceOp(const PriceRule &rule, double price);

// "#.######": at most six decimals, no trailing zeros, no digit forced before
// the point (0.5 -> ".5"); zero is "0".
QString formatSkuPrice(double price);

struct PriceChange {
    double price = 0;
    QString priceQty;     // SellProperties_Price_Qty as rewritten
};
// op(Price), and op(price) for every priced SKU entry whose price is not 0.
PriceChange applyPriceRule(const PriceRule &rule, double price, const QString &priceQty);
// Why the rule cannot be applied to this item (a negative result, or one that
// is no finite number or beyond kMaxPackagePrice), or nothing.
std::optional<QString> priceRuleProblem(const PriceRule &rule, double price, const QString &priceQty);
// Why a typed value cannot be used at all (NaN, infinity, or more than
// kMaxPackagePrice either way), or nothing.
std::optional<QString> priceValueProblem(double value);

// The highest SKU price (a price that is not a number counts as 0); nothing
// when the item has no priced SKU entry.
std::optional<double> highestSkuPrice(const QString &priceQty);
// Every priced entry with a numeric price gets `price`.
QString setSkuPrices(const QString &priceQty, double price);

enum class QuantityOp { SetAll, Add, Subtract, Multiply, Divide };
// "全设为", "加", "减", "乘", "除"; anything else is SetAll.
QuantityOp quantityOpFromText(const QString &text);
// The new stock, never below 0 (nor above the column's range).
int applyQuantityOp(QuantityOp op, int n, int quantity);
// The refusal message for a rule that cannot be carried out, or nothing.
std::optional<QString> quantityRuleProblem(QuantityOp op, int n);

} // namespace Edit
