// `karvelo-cli edit price` and `edit quantity`: their flags, read into the
// price and stock plans.
#include "EditFlags.h"

namespace CliEdit {

// ------------------------------------------------------------------ price

void declarePrice(QCommandLineParser &p)
{
    declareTarget(p);
    // Each operation has a Chinese and an English word; runPrice's ops list accepts both.
    p.addOption(opt(QStringLiteral("op"), QStringLiteral("执行: 加|add, 减|subtract, 乘|multiply, 去小数|truncate, 全设为|set"),
                    QStringLiteral("OP")));
    p.addOption(opt(QStringLiteral("value"), QStringLiteral("the value (值)"), QStringLiteral("NUMBER")));
    p.addOption(opt(QStringLiteral("sku-to-highest"), QStringLiteral("设置所有销售属性价格为最高价格")));
    p.addOption(opt(QStringLiteral("price-to-highest"), QStringLiteral("设置宝贝一口价为销售属性最高价格")));
}

int runPrice(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    Edit::PriceOptions o;
    const bool sku = p.isSet(QStringLiteral("sku-to-highest"));
    const bool price = p.isSet(QStringLiteral("price-to-highest"));
    // Exactly one mode must be picked: --op add with --sku-to-highest counts 2 and is refused, as
    // is giving none, which counts 0.
    if (int(sku) + int(price) + int(p.isSet(QStringLiteral("op"))) != 1) {
        err << "give one of --op, --sku-to-highest, --price-to-highest\n";
        return 2;
    }
    // With --op given, the mode falls through to Rule, whose op and value are then parsed.
    o.mode = sku ? Edit::PriceMode::SkuToHighest : price ? Edit::PriceMode::PriceToHighest : Edit::PriceMode::Rule;
    if (o.mode == Edit::PriceMode::Rule) {
        using O = Edit::PriceOp;
        const QList<std::pair<QString, O>> ops{{"加", O::Add}, {"add", O::Add}, {"减", O::Subtract},
                                               {"subtract", O::Subtract}, {"乘", O::Multiply}, {"multiply", O::Multiply},
                                               {"去小数", O::DropFraction}, {"truncate", O::DropFraction},
                                               {"全设为", O::SetAll}, {"set", O::SetAll}};
        if (!choice(p, QStringLiteral("op"), ops, &o.rule.op, err))
            return 2;
        bool ok = true;
        // Without --value the value is 0 and ok stays true; a present but non-numeric value such
        // as abc sets ok to false.
        o.rule.value = p.isSet(QStringLiteral("value")) ? p.value(QStringLiteral("value")).toDouble(&ok) : 0;
        // truncate is the only operation that may omit --value.
        if (!ok || (o.rule.op != O::DropFraction && !p.isSet(QStringLiteral("value")))) {
            err << "--value needs a number\n";
            return 2;
        }
        // The value's verdict is computed for every op but enforced only when the op is not
        // DropFraction.
        if (const auto problem = Edit::priceValueProblem(o.rule.value); problem && o.rule.op != O::DropFraction) {
            err << *problem << '\n';
            return 2;
        }
    }
    // The price plan does not depend on the shop type, so the callback ignores it.
    return runEdit(p, out, err, QStringLiteral("edit price"), [&](int) { return Edit::pricePlan(o); });
}

// ---------------------------------------------------------------- quantity

void declareQuantity(QCommandLineParser &p)
{
    declareTarget(p);
    p.addOption(opt(QStringLiteral("op"), QStringLiteral("请选择操作: 全设为|set, 加|add, 减|subtract, 乘|multiply, 除|divide [set]"),
                    QStringLiteral("OP")));
    p.addOption(opt(QStringLiteral("value"), QStringLiteral("the whole number (值) [999]"), QStringLiteral("N")));
}

// Neither flag is required; the op and value, whatever they come to, are checked together by
// quantityRuleProblem before runEdit starts.
int runQuantity(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using O = Edit::QuantityOp;
    Edit::QuantityOptions o;
    const QList<std::pair<QString, O>> ops{{"全设为", O::SetAll}, {"set", O::SetAll}, {"加", O::Add}, {"add", O::Add},
                                           {"减", O::Subtract}, {"subtract", O::Subtract}, {"乘", O::Multiply},
                                           {"multiply", O::Multiply}, {"除", O::Divide}, {"divide", O::Divide}};
    // The || chain stops at the first failure, so a bad --op leaves --value unparsed.
    if (!choice(p, QStringLiteral("op"), ops, &o.op, err) || !number(p, QStringLiteral("value"), &o.value, err))
        return 2;
    if (const auto problem = Edit::quantityRuleProblem(o.op, o.value)) {
        err << *problem << '\n';
        return 2;
    }
    // Like runPrice, the plan builder ignores the shop type handed to the callback.
    return runEdit(p, out, err, QStringLiteral("edit quantity"), [&](int) { return Edit::quantityPlan(o); });
}

} // namespace CliEdit
