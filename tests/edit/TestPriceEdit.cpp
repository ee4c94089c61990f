/*
 * Tests the pure price and quantity rules: how a price is written back as text, and what each
 * price operation does to the item price and to every SKU price. It also covers which rules are
 * refused before anything is applied and how quantity operations clamp. priceRuleProblem is the
 * gate checked first, and applyPriceRule is called here only after it passed. The SKU helpers
 * rewrite just the price field of each entry and leave the rest of the text as it was.
 */
#include "edit/PriceEdit.h"

#include "app/SkuText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Edit;

namespace {
// Entries priced 99, 0 and 109, the last with a key of two pairs.
const QString kSku = QStringLiteral("99.000000:5::1627207:1;0.000000:5::1627207:2;109.000000:5::1627207:3;20549:4;");
// Returns the price field of each parsed entry as text, so tests compare the exact written form.
QStringList prices(const QString &priceQty)
{
    QStringList out;
    for (const auto &e : App::SkuText::parsePriceQty(priceQty))
        out << e.price;
    return out;
}
} // namespace

TEST(PriceEdit, NumberForm)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{12.50, "12.5"}, {0.5, ".5"}, {109, "109"}, {118.8, "118.8"}, {1.23456789, "1.234568"}, {0, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatSkuPrice(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(PriceEdit, RulesOnPriceAndSkus)
{
    const struct {
        const char *op;
        double value;
        double price;
        QStringList skus;
    } cases[] = {
        {"加", 10, 109, {"109", "0.000000", "119"}},
        {"乘", 1.2, 118.8, {"118.8", "0.000000", "130.8"}},
        {"减", 9, 90, {"90", "0.000000", "100"}},
        {"全设为", 50, 50, {"50", "0.000000", "50"}},
        {"去小数", 0, 99, {"99", "0.000000", "109"}},
    };
    for (const auto &c : cases) {
        // The rule's text name is mapped to an operation. The item price 99 and the entry prices
        // 99 and 109 all follow it: multiplying by 1.2 gives 118.8, 118.8 and 130.8. The entry
        // priced 0 keeps its text 0.000000 under every rule listed.
        const PriceRule rule{priceOpFromText(QString::fromUtf8(c.op)), c.value};
        ASSERT_FALSE(priceRuleProblem(rule, 99, kSku)) << c.op;
        const PriceChange change = applyPriceRule(rule, 99, kSku);
        EXPECT_DOUBLE_EQ(change.price, c.price) << c.op;
        EXPECT_EQ(prices(change.priceQty), c.skus) << c.op;
        // The rest of every entry, and the key continuation, stay.
        EXPECT_TRUE(change.priceQty.endsWith(":5::1627207:3;20549:4;")) << c.op;
    }
    // DropFraction truncates 13.9 to 13, and empty SKU text stays empty.
    EXPECT_DOUBLE_EQ(applyPriceRule({PriceOp::DropFraction, 0}, 13.9, "").price, 13);
    EXPECT_EQ(applyPriceRule({PriceOp::Add, 1}, 1, "").priceQty, "");
}

TEST(PriceEdit, NegativeResultsAndNoChoiceAreRefused)
{
    EXPECT_TRUE(priceRuleProblem({PriceOp::Subtract, 100}, 99, ""));              // the item price
    EXPECT_TRUE(priceRuleProblem({PriceOp::Subtract, 100}, 200, kSku));           // a SKU price
    EXPECT_TRUE(priceRuleProblem({PriceOp::Multiply, -1}, 10, ""));
    EXPECT_TRUE(priceRuleProblem({PriceOp::SetAll, -5}, 10, ""));
    EXPECT_TRUE(priceRuleProblem({PriceOp::None, 1}, 10, ""));
    EXPECT_FALSE(priceRuleProblem({PriceOp::Subtract, 99}, 99, "99:5::1627207:1;0:5::1627207:2;"));   // down to 0 is fine
}

TEST(PriceEdit, PricesStayFiniteAndWithinThePackageRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *what;
        PriceRule rule;
        double price;
        QString sku;
        bool refused;
    } cases[] = {
        {"set NaN", {PriceOp::SetAll, nan}, 10, "", true},
        {"add inf", {PriceOp::Add, inf}, 10, "", true},
        {"set 1e308", {PriceOp::SetAll, 1e308}, 10, "", true},
        {"multiply past the range", {PriceOp::Multiply, 1e7}, 99, "", true},
        {"a SKU price past the range", {PriceOp::Add, 1}, 1, "99999999.5:1::1627207:1;", true},
        {"a stored price that is no number", {PriceOp::Add, 1}, nan, "", true},
        {"the top of the range", {PriceOp::SetAll, kMaxPackagePrice}, 10, "", false},
        {"drop fraction ignores the value", {PriceOp::DropFraction, nan}, 12.5, "", false},
    };
    // A rule is refused when its value or any resulting or stored price is not finite or lies past
    // kMaxPackagePrice. DropFraction does not use its value, so a NaN value still passes.
    for (const auto &c : cases)
        EXPECT_EQ(priceRuleProblem(c.rule, c.price, c.sku).has_value(), c.refused) << c.what;
    EXPECT_TRUE(priceValueProblem(-inf));
    EXPECT_TRUE(priceValueProblem(-2e8));
    EXPECT_FALSE(priceValueProblem(-5));   // "加 -5" is "减 5"
}

TEST(PriceEdit, HighestSkuPrice)
{
    // 109 is the highest of 99, 0 and 109. Empty text or a key with no price gives no value.
    EXPECT_EQ(highestSkuPrice(kSku), 109);
    EXPECT_FALSE(highestSkuPrice(""));
    EXPECT_FALSE(highestSkuPrice("1627207:1;"));                         // a key alone is not priced
    EXPECT_EQ(highestSkuPrice("abc:1::1627207:1;"), 0);                  // not a number counts as 0
    EXPECT_EQ(prices(setSkuPrices(kSku, 109)), (QStringList{"109", "109", "109"}));
    // setSkuPrices leaves a price that is not a number as it stands and sets only the numeric one.
    EXPECT_EQ(prices(setSkuPrices("abc:1::1627207:1;5:1::1627207:2;", 5)), (QStringList{"abc", "5"}));
}

TEST(PriceEdit, Quantity)
{
    const struct {
        const char *op;
        int n, quantity, expected;
    } cases[] = {
        {"全设为", 999, 5, 999}, {"", 7, 5, 7},      {"加", 3, 5, 8},           {"减", 200, 150, 0},
        {"乘", 3, 5, 15},        {"除", 2, 7, 3},    {"乘", 100000, 100000, 2147483647}, {"全设为", -4, 5, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applyQuantityOp(quantityOpFromText(QString::fromUtf8(c.op)), c.n, c.quantity), c.expected) << c.op;
    // Dividing by zero is refused, while multiplying by zero is allowed and simply yields 0.
    EXPECT_TRUE(quantityRuleProblem(QuantityOp::Divide, 0));
    EXPECT_FALSE(quantityRuleProblem(QuantityOp::Divide, 3));
    EXPECT_FALSE(quantityRuleProblem(QuantityOp::Multiply, 0));
}
