/*
 * Price and quantity rules for the batch edits. Operation names from the dialogs' texts map to
 * PriceOp and QuantityOp. A rule applies to the item's price and to each priced entry of its SKU
 * price-and-quantity text. Before a run the checks find the first value or result outside the
 * package's price range, and SKU prices are written back in a short decimal form.
 */
#include "edit/PriceEdit.h"

#include "app/SkuText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Edit {

namespace {

bool isPriced(const App::SkuText::PriceQty &e) { return !e.price.isEmpty(); }

std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

PriceOp priceOpFromText(const QString &text)
{
    static const QStringList names{QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"),
                                   QStringLiteral("去小数"), QStringLiteral("全设为")};
    // The position in the list plus one becomes the PriceOp, so the list must follow the enum's
    // order. Text not in the list gives None.
    const qsizetype i = names.indexOf(text.trimmed());
    return i < 0 ? PriceOp::None : PriceOp(i + 1);
}

double applyPriceOp(const PriceRule &rule, double price)
{
    switch (rule.op) {
    case PriceOp::Add: return price + rule.value;
    case PriceOp::Subtract: return price - rule.value;
    case PriceOp::Multiply: return price * rule.value;
    case PriceOp::DropFraction: return std::trunc(price);
    case PriceOp::SetAll: return rule.value;
    case PriceOp::None: break;
    }
    return price;
}

// Six decimals are printed, then trailing zeros and a trailing point are dropped, and "-0" becomes
// "0". A leading zero goes too, so 12.5 gives "12.5" and 0.25 gives ".25".
QString formatSkuPrice(double price)
{
    QString s = QString::number(price, 'f', 6);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    if (s == QLatin1String("0") || s == QLatin1String("-0"))
        return QStringLiteral("0");
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    return s;
}

PriceChange applyPriceRule(const PriceRule &rule, double price, const QString &priceQty)
{
    PriceChange change;
    // Six decimals are all a price carries; no binary noise in the column.
    change.price = std::round(applyPriceOp(rule, price) * 1e6) / 1e6;
    QList<App::SkuText::PriceQty> entries = App::SkuText::parsePriceQty(priceQty);
    for (auto &e : entries) {
        // SKU entries with no price or a price of zero are left unchanged, both here and in the
        // range check.
        if (!isPriced(e) || e.priceValue() == 0)
            continue;
        e.price = formatSkuPrice(applyPriceOp(rule, e.priceValue()));
    }
    change.priceQty = App::SkuText::writePriceQty(entries);
    return change;
}

std::optional<QString> priceValueProblem(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > kMaxPackagePrice)
        return QStringLiteral("值必须是不超过 %1 的数字，未做任何修改。").arg(formatSkuPrice(kMaxPackagePrice));
    return std::nullopt;
}

// The checks run in order: the operation chosen, then the rule's value (skipped for DropFraction,
// which ignores it), then the item's new price, then each SKU's new price. The first problem found
// is returned, so a run changes nothing unless every row passes.
std::optional<QString> priceRuleProblem(const PriceRule &rule, double price, const QString &priceQty)
{
    if (rule.op == PriceOp::None)
        return QStringLiteral("请先选择算法。");
    if (rule.op != PriceOp::DropFraction)
        if (auto problem = priceValueProblem(rule.value))
            return problem;
    const auto outcome = [](double p) -> std::optional<QString> {
        if (!std::isfinite(p) || p > kMaxPackagePrice)
            return QStringLiteral("此操作会使价格超出数据包允许的范围（0 到 %1），未做任何修改。")
                .arg(formatSkuPrice(kMaxPackagePrice));
        if (p < 0)
            return QStringLiteral("此操作会使价格变为负数（%1），未做任何修改。").arg(formatSkuPrice(p));
        return std::nullopt;
    };
    if (auto problem = outcome(applyPriceOp(rule, price)))
        return problem;
    for (const auto &e : App::SkuText::parsePriceQty(priceQty)) {
        if (!isPriced(e) || e.priceValue() == 0)
            continue;
        if (auto problem = outcome(applyPriceOp(rule, e.priceValue())))
            return problem;
    }
    return std::nullopt;
}

std::optional<double> highestSkuPrice(const QString &priceQty)
{
    std::optional<double> high;
    for (const auto &e : App::SkuText::parsePriceQty(priceQty)) {
        if (!isPriced(e))
            continue;
        // A price that is not a number counts as 0. With no priced entry at all, the result is
        // empty.
        const double v = numberOf(e.price).value_or(0);
        high = high ? qMax(*high, v) : v;
    }
    return high;
}

QString setSkuPrices(const QString &priceQty, double price)
{
    QList<App::SkuText::PriceQty> entries = App::SkuText::parsePriceQty(priceQty);
    for (auto &e : entries)
        if (isPriced(e) && numberOf(e.price))
            e.price = formatSkuPrice(price);
    return App::SkuText::writePriceQty(entries);
}

QuantityOp quantityOpFromText(const QString &text)
{
    static const QStringList names{QStringLiteral("全设为"), QStringLiteral("加"), QStringLiteral("减"),
                                   QStringLiteral("乘"), QStringLiteral("除")};
    const qsizetype i = names.indexOf(text.trimmed());
    // Here the position in the list is the QuantityOp value itself, and unknown text gives SetAll.
    return i < 0 ? QuantityOp::SetAll : QuantityOp(i);
}

int applyQuantityOp(QuantityOp op, int n, int quantity)
{
    // The 64-bit value holds even int max times int max, so the clamp sees the true result. 5
    // minus 8 gives 0, and dividing by 0 keeps the quantity.
    qint64 q = quantity;
    switch (op) {
    case QuantityOp::SetAll: q = n; break;
    case QuantityOp::Add: q += n; break;
    case QuantityOp::Subtract: q -= n; break;
    case QuantityOp::Multiply: q *= n; break;
    case QuantityOp::Divide: q = n == 0 ? q : q / n; break;
    }
    return int(std::clamp<qint64>(q, 0, std::numeric_limits<int>::max()));
}

std::optional<QString> quantityRuleProblem(QuantityOp op, int n)
{
    if (op == QuantityOp::Divide && n == 0)
        return QStringLiteral("除数不能为0，请重新输入。");
    return std::nullopt;
}

} // namespace Edit
