/*
 * Turns the options of each edit dialog into an EditPlan: the columns the job reads, a per-row
 * operation that returns an ItemEdit, and optionally a check run over all rows first and a
 * ColumnRewrite that SQLite runs over many rows per statement. loadPlan passes those four to an
 * EditJob. The confirm text, time-stamp format, end texts and record-page flag stay on the plan.
 * Rows reach the operations as maps keyed by the table's spelling, so every read goes through
 * text(). A plan that has a rewrite also keeps an operation that gives the same result and log
 * lines, because rows the rewrite cannot decide fall back to it.
 */
#include "edit/EditPlan.h"

#include "edit/PictureCopy.h"
#include "web/TextUtils.h"

#include <QTime>
#include <memory>

namespace Edit {

namespace {

// Column names as the plans and dialogs spell them; text() still finds a row key that differs only
// in case.
const QString kTitle = QStringLiteral("title");
const QString kDescription = QStringLiteral("description");
const QString kSellingDesc = QStringLiteral("SellingDesc");
const QString kPrice = QStringLiteral("price");
const QString kPriceQty = QStringLiteral("SellProperties_Price_Qty");

QString text(const QVariantMap &row, const QString &column)
{
    // Columns come back as the table spells them; the plans name them as the
    // dialogs do (mostly the same: that is looked up first).
    if (const auto exact = row.constFind(column); exact != row.cend())
        return exact.value().toString();
    // The fallback is a linear scan. QVariantMap iterates in key order, so if two keys differ only
    // by case, the one that sorts first wins.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    // A missing column reads as empty text, so number() gives 0 for it and the title and
    // description operations treat it as "".
    return {};
}

// Text that is not a number, NULL or a missing column all give 0.0.
double number(const QVariantMap &row, const QString &column) { return text(row, column).toDouble(); }

// For endLog and endMessage texts that do not mention the count: the int argument is ignored.
std::function<QString(int)> fixed(const QString &s)
{
    return [s](int) { return s; };
}

// index counts from 0, so the fifth row (index 4) logs "第 5 个".
QString processing(int index) { return QStringLiteral("正在处理第 ") + QString::number(index + 1) + QStringLiteral(" 个宝贝。"); }

QString nothingToChange(int index)
{
    return QStringLiteral("第 ") + QString::number(index + 1) + QStringLiteral(" 个宝贝没有需要修改的内容。");
}

// A description operation's rewrite: `edit` gets the stored bytes ("" for
// NULL) and the row; other types are left to the operation.
using Utf8Op = std::function<Utf8Edit(QByteArrayView text, const App::SqlArgs &row, QByteArray *out)>;
// Argument 1 is the target column because descPlan puts the target first in plan.columns, right
// after the id. Leaving known false sends the row to plan.operation instead.
ColumnRewrite descRewrite(const QString &target, const Utf8Op &edit)
{
    return {target, [edit](int index, const App::SqlArgs &row) {
                RowRewrite r;
                // A number or blob in the column is not decided here: the operation sees it
                // through QVariant::toString().
                if (!row.isNull(1) && !row.isText(1))
                    return r;
                QByteArray out;
                // NULL is passed as an empty view, matching text(), which gives "" for NULL.
                const Utf8Edit e = edit(row.isNull(1) ? QByteArrayView("", 0) : row.utf8(1), row, &out);
                if (e == Utf8Edit::Unknown)
                    return r;
                // These log lines match descPlan's operation: "processing" always, then "nothing
                // to change" when the text is kept.
                r.known = true;
                r.log << processing(index);
                // Only a change sets text; otherwise karvelo_edit yields 0 and SQLite leaves the
                // row unwritten.
                if (e == Utf8Edit::Changed)
                    r.text = std::move(out);
                else
                    r.log << nothingToChange(index);
                return r;
            }};
}

// ------------------------------------------------------------------ titles

ItemEdit titleEdit(int index, const QString &old, const QString &neu, bool reorder)
{
    // Non-reorder actions number log lines from the 0-based index. Reorder numbers from 1, so the
    // first row logs "0." or "1." depending on the action.
    ItemEdit e;
    const int n = reorder ? index + 1 : index;
    // Titles that differ only in leading or trailing blanks count as unchanged and are not
    // written. A real change stores neu untrimmed.
    if (Web::Trim(neu) != Web::Trim(old)) {
        e.changes = App::ItemChanges{{kTitle, neu}};
        e.log << QStringLiteral("%1. \"%2\" --> \"%3\" ...成功!").arg(n).arg(old, neu);
    } else {
        e.log << QString::number(n) + (reorder ? QStringLiteral("... 不改动!") : QStringLiteral("... 标题没有需要修改的内容!"));
    }
    return e;
}

} // namespace

// Only the job-facing parts are handed over; an empty check or rewrite is copied as it is.
void loadPlan(EditJob &job, const EditPlan &plan)
{
    job.setColumns(plan.columns);
    job.setOperation(plan.operation);
    job.setCheck(plan.check);
    job.setRewrite(plan.rewrite);
}

// With format "mm:ss", a line logged at 10:07:42 becomes "07:42 line".
QString stamped(const QString &format, const QString &line)
{
    return QTime::currentTime().toString(format) + u' ' + line;
}

// Each action builds only a title-to-title function f, and one shared operation at the end applies
// it. The two keyword actions return early with their own operation, since they also fill records.
EditPlan titlePlan(const TitleOptions &o)
{
    EditPlan plan;
    plan.columns = {kTitle};
    plan.stampFormat = QStringLiteral("mm:ss");
    const QString refresh = QStringLiteral("执行完毕。请到主界面刷新查看。");
    const auto counted = [](int n) { return QStringLiteral("执行完毕，共处理%1个宝贝。").arg(n); };
    // The default end text does not mention the count; the prefix, suffix, cut and reorder actions
    // replace it with counted.
    plan.endLog = plan.endMessage = fixed(refresh);
    std::function<QString(const QString &)> f;
    bool reorder = false;
    switch (o.action) {
    case TitleAction::DeleteDigits:
        plan.confirm = QStringLiteral("您确认要批量删除选中的所有宝贝标题中的数字吗？");
        f = deleteDigits;
        break;
    case TitleAction::DeleteLetters:
        plan.confirm = QStringLiteral("您确认要批量删除选中的所有宝贝标题中的英文字母吗？");
        f = deleteLetters;
        break;
    case TitleAction::DeleteDigitsInFirst:
        plan.confirm = QStringLiteral("您确认要执行此操作吗？");
        // firstChars is captured by value, so the operation does not depend on the options object
        // after this returns.
        f = [n = o.firstChars](const QString &t) { return deleteDigitsInFirst(t, n); };
        break;
    case TitleAction::DeleteLettersInFirst:
        plan.confirm = QStringLiteral("您确认要执行此操作吗？");
        f = [n = o.firstChars](const QString &t) { return deleteLettersInFirst(t, n); };
        break;
    case TitleAction::Replace:
        plan.confirm = QStringLiteral("您确认要批量将所有宝贝标题中的“%1”替换为“%2”吗？").arg(o.from, o.to);
        f = [from = o.from, to = o.to](const QString &t) { return replaceInTitle(t, from, to); };
        break;
    case TitleAction::Prefix:
        plan.confirm = QStringLiteral("您确认您要批量添加 \"%1\" 为宝贝标题前缀吗？").arg(o.text);
        plan.endLog = plan.endMessage = counted;
        f = [s = o.text](const QString &t) { return addPrefix(t, s); };
        break;
    case TitleAction::Suffix:
        plan.confirm = QStringLiteral("您确认要批量添加 \"%1\" 为宝贝标题后缀吗？").arg(o.text);
        plan.endLog = plan.endMessage = counted;
        f = [s = o.text](const QString &t) { return addSuffix(t, s); };
        break;
    // No confirm text is set for cutting or reordering, so plan.confirm keeps its default.
    case TitleAction::CutFront:
    case TitleAction::CutBack:
        plan.endLog = plan.endMessage = counted;
        // The side is fixed once here, not looked up for each row.
        f = [limit = o.byteLimit, side = o.action == TitleAction::CutFront ? CutSide::Front : CutSide::Back](
                const QString &t) { return cutToBytes(t, limit, side); };
        break;
    case TitleAction::Reorder: {
        plan.endLog = plan.endMessage = counted;
        reorder = true;
        // A fresh seed per run.
        auto random = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        // The generator is shared, so copies of the operation draw from one sequence, and each row
        // advances it.
        f = [random, order = o.order](const QString &t) { return reorderWords(t, order, *random); };
        break;
    }
    case TitleAction::KeywordRules:
    case TitleAction::KeepKeywords: {
        plan.confirm = QStringLiteral("您确认执行批量删改操作吗？");
        // Only endLog changes for the keyword actions; endMessage keeps the refresh text.
        plan.endLog = [](int n) { return QStringLiteral("执行完毕,共修改%1个标题。请到主界面刷新查看。").arg(n); };
        plan.recordPage = true;
        if (o.action == TitleAction::KeywordRules) {
            const QList<KeywordRule> rules = parseKeywordRules(o.keywordLines);
            const KeywordScope scope{o.ignoreCase, o.keywordFront};
            plan.operation = [rules, scope](int index, const QVariantMap &row) {
                const QString old = text(row, kTitle);
                const KeywordResult r = applyKeywordRules(old, rules, scope);
                ItemEdit e = titleEdit(index, old, r.title, false);
                // Rule records are kept even when the title ends up unchanged.
                e.records = r.records;
                return e;
            };
        } else {
            plan.operation = [lines = o.keywordLines, front = o.keywordFront](int index, const QVariantMap &row) {
                const QString old = text(row, kTitle);
                const QString neu = keepOnlyKeywords(old, lines, front);
                ItemEdit e = titleEdit(index, old, neu, false);
                // keep-keywords records a line only for a changed title, as "old=====new".
                if (e.changes)
                    e.records << old + QStringLiteral("=====") + neu;
                return e;
            };
        }
        return plan;
    }
    }
    // If o.action names no case above, f stays empty.
    plan.operation = [f, reorder](int index, const QVariantMap &row) {
        const QString old = text(row, kTitle);
        return titleEdit(index, old, f(old), reorder);
    };
    return plan;
}

// ------------------------------------------------------------ descriptions

EditPlan descPlan(const DescOptions &o)
{
    EditPlan plan;
    plan.stampFormat = QStringLiteral("hh:mm:ss");
    plan.endLog = fixed(QStringLiteral("执行完毕。"));
    // Only Replace with sellingPoints edits SellingDesc; every other action edits the description
    // column.
    const QString target = (o.action == DescAction::Replace && o.sellingPoints) ? kSellingDesc : kDescription;
    // The target must stay first: descRewrite reads it as argument 1.
    plan.columns = {target};
    // (index, description, row) -> new description, with extra log lines.
    using Op = std::function<QString(int, const QString &, const QVariantMap &, QStringList &)>;
    Op op;
    switch (o.action) {
    case DescAction::RemoveLinks:
    case DescAction::RemoveLinksWithContent: {
        const bool content = o.action == DescAction::RemoveLinksWithContent;
        plan.confirm = content ? QStringLiteral("您确认要批量删除宝贝描述里的链接与链接内的内容吗？")
                               : QStringLiteral("您确认要批量删除宝贝描述里的链接吗？");
        op = [content](int, const QString &d, const QVariantMap &, QStringList &) {
            // Without links the text is returned as it is, so neu equals old and the row is not
            // written.
            if (!hasLinks(d))
                return d;
            return content ? removeLinksWithContent(d) : removeLinks(d);
        };
        break;
    }
    case DescAction::AddProperties:
        plan.confirm = QStringLiteral("您确认要把宝贝属性以文字形式添加至宝贝详情顶部吗？");
        plan.columns << QStringLiteral("propertiesStr");
        op = [](int index, const QString &d, const QVariantMap &row, QStringList &log) {
            // A block already present is not added again; the row logs an extra line and stays
            // unchanged.
            if (hasPropertyBlock(d)) {
                log << QStringLiteral("第 %1 个已经添加过，本次操作不再重复添加。").arg(index + 1);
                return d;
            }
            // The property block goes in front of the existing description.
            return propertyBlock(text(row, QStringLiteral("propertiesStr"))) + d;
        };
        break;
    case DescAction::AddHiddenTitle:
        plan.confirm = QStringLiteral("您确认要把宝贝标题以白色字体的方式添加至宝贝详情顶部吗？");
        plan.columns << kTitle;
        op = [](int index, const QString &d, const QVariantMap &row, QStringList &log) {
            const QString hidden = hiddenTitle(text(row, kTitle));
            // Checks for the exact hidden-title markup of the current title. After a title change,
            // a new block is added next to the old one.
            if (d.contains(hidden)) {
                log << QStringLiteral("第 %1 个宝贝已经添加过。").arg(index + 1);
                return d;
            }
            return hidden + d;
        };
        break;
    case DescAction::InsertCode:
        plan.confirm = QStringLiteral("您确认要批量添加自定义内容吗？");
        // This order matters: the rewrite reads ItemURL, ItemID, title and ServerItemID as
        // arguments 2 to 5.
        plan.columns << QStringLiteral("ItemURL") << QStringLiteral("ItemID") << kTitle << QStringLiteral("ServerItemID");
        op = [o](int, const QString &d, const QVariantMap &row, QStringList &) {
            const InsertFields fields{text(row, QStringLiteral("ItemURL")), text(row, QStringLiteral("ItemID")),
                                      text(row, kTitle), text(row, QStringLiteral("ServerItemID"))};
            return insertCode(d, fillCode(o.code, fields), o.insertAt, o.pictureNumber);
        };
        plan.rewrite = descRewrite(target, [o](QByteArrayView d, const App::SqlArgs &row, QByteArray *out) {
            // Arguments: id, description, ItemURL, ItemID, title, ServerItemID.
            const bool fields = o.code.contains(u'{');
            // row.value() is converted as text() does, so a NULL field becomes "".
            const auto field = [&](int k) { return fields ? row.value(k).toString() : QString(); };
            const QString code = fields ? fillCode(o.code, {field(2), field(3), field(4), field(5)}) : o.code;
            return insertCodeUtf8(d, code, o.insertAt, o.pictureNumber, out);
        });
        break;
    case DescAction::Pictures:
        plan.confirm = QStringLiteral("您确认要删除指定的图片吗？");
        // Only the picture action sets an endMessage among the description actions.
        plan.endMessage = fixed(QStringLiteral("执行完毕。"));
        op = [o](int, const QString &d, const QVariantMap &, QStringList &) {
            return editPictures(d, o.pictureAction, o.pictureEnd, o.pictureCount);
        };
        break;
    case DescAction::KeepOnlyPictures:
        plan.confirm = QStringLiteral("您确认要删除宝贝描述里的文字，只保留图片吗？");
        op = [](int, const QString &d, const QVariantMap &, QStringList &) { return keepOnlyPictures(d); };
        break;
    case DescAction::RemoveTables:
        plan.confirm = QStringLiteral("您确认要批量删除宝贝描述里的TABLE标签吗？");
        op = [](int, const QString &d, const QVariantMap &, QStringList &) { return removeTables(d); };
        break;
    case DescAction::CutBefore:
    case DescAction::CutAfter:
        op = [o](int, const QString &d, const QVariantMap &, QStringList &) {
            return cutAtCode(d, o.code, o.action == DescAction::CutBefore ? CutAt::Before : CutAt::After, o.includeCode);
        };
        break;
    case DescAction::Replace:
        op = [o](int, const QString &d, const QVariantMap &, QStringList &) {
            return replaceCode(d, o.left, o.right, o.lineMode);
        };
        // A rewrite is attached only when the UTF-8 replacer reports itself usable; otherwise
        // every row goes through replaceCode one at a time. The replacer is shared by all copies
        // of the rewrite.
        if (auto r = std::make_shared<const Utf8Replace>(o.left, o.right, o.lineMode); r->usable())
            plan.rewrite = descRewrite(target, [r](QByteArrayView d, const App::SqlArgs &, QByteArray *out) {
                return r->apply(d, out);
            });
        break;
    }
    // Every row logs "processing" first, then any lines the action adds (such as "already added"),
    // then "nothing to change" if the text came back equal. Only a real difference writes the
    // target column.
    plan.operation = [op, target](int index, const QVariantMap &row) {
        ItemEdit e;
        e.log << processing(index);
        const QString old = text(row, target);
        const QString neu = op(index, old, row, e.log);
        if (neu != old)
            e.changes = App::ItemChanges{{target, neu}};
        else
            e.log << nothingToChange(index);
        return e;
    };
    return plan;
}

// ------------------------------------------------------- price and quantity

EditPlan pricePlan(const PriceOptions &o)
{
    EditPlan plan;
    // The SKU price-and-quantity text is read along with the price, because rules and
    // highest-price modes work from it.
    plan.columns = {kPrice, kPriceQty};
    plan.confirm = QStringLiteral("您确认要执行此操作吗？");
    plan.stampFormat = QStringLiteral("hh:mm:ss");
    plan.endLog = plan.endMessage = [](int n) { return QStringLiteral("成功修改 %1 个宝贝的价格．").arg(n); };
    const auto changedLine = [](int index, double from, double to) {
        return QStringLiteral("第 %1 个宝贝：价格 %2 --> %3").arg(index + 1).arg(formatSkuPrice(from), formatSkuPrice(to));
    };
    switch (o.mode) {
    case PriceMode::Rule:
        // Runs over every row before any write, so one unusable row refuses the whole batch.
        plan.check = [rule = o.rule](const QVariantMap &row) -> std::optional<QString> {
            return priceRuleProblem(rule, number(row, kPrice), text(row, kPriceQty));
        };
        plan.operation = [rule = o.rule, changedLine](int index, const QVariantMap &row) {
            ItemEdit e;
            const double old = number(row, kPrice);
            const PriceChange c = applyPriceRule(rule, old, text(row, kPriceQty));
            // The price is always written, even when the rule gives the same value; the SKU text
            // only when the rule returns one.
            e.changes = App::ItemChanges{{kPrice, c.price}};
            if (!c.priceQty.isEmpty())
                e.changes->insert(kPriceQty, c.priceQty);
            e.log << changedLine(index, old, c.price);
            return e;
        };
        break;
    case PriceMode::SkuToHighest:
    case PriceMode::PriceToHighest:
        // A row with no SKU prices passes the check; the operation then leaves it unchanged.
        plan.check = [](const QVariantMap &row) -> std::optional<QString> {
            // A SKU price such as "inf" must not become the item's price.
            const auto high = highestSkuPrice(text(row, kPriceQty));
            return high ? priceValueProblem(*high) : std::nullopt;
        };
        plan.operation = [sku = o.mode == PriceMode::SkuToHighest, changedLine](int index, const QVariantMap &row) {
            ItemEdit e;
            const QString priceQty = text(row, kPriceQty);
            const auto high = highestSkuPrice(priceQty);
            // Without SKU prices nothing is written, and the log says so.
            if (!high) {
                e.log << QStringLiteral("第 %1 个宝贝没有销售属性价格，不改动。").arg(index + 1);
                return e;
            }
            e.changes = App::ItemChanges{{kPrice, *high}};
            // Only SkuToHighest also sets every SKU price to the highest one; PriceToHighest
            // changes the item price alone.
            if (sku)
                e.changes->insert(kPriceQty, setSkuPrices(priceQty, *high));
            e.log << changedLine(index, number(row, kPrice), *high);
            return e;
        };
        break;
    }
    return plan;
}

EditPlan quantityPlan(const QuantityOptions &o)
{
    EditPlan plan;
    plan.columns = {QStringLiteral("quantity")};
    plan.stampFormat = QStringLiteral("hh:mm:ss");
    plan.endLog = plan.endMessage = [](int n) { return QStringLiteral("成功修改了%1个宝贝的数量。").arg(n); };
    // The check ignores the row, so it gives the same answer for each one: a bad op or value
    // refuses at the first row read.
    plan.check = [o](const QVariantMap &) { return quantityRuleProblem(o.op, o.value); };
    plan.operation = [o](int index, const QVariantMap &row) {
        ItemEdit e;
        // Non-numeric or empty quantity text reads as 0, so op(value, 0) is written for it.
        const int old = text(row, QStringLiteral("quantity")).toInt();
        const int neu = applyQuantityOp(o.op, o.value, old);
        e.changes = App::ItemChanges{{QStringLiteral("quantity"), neu}};
        e.log << QStringLiteral("第 %1 个宝贝：数量 %2 --> %3").arg(index + 1).arg(old).arg(neu);
        return e;
    };
    return plan;
}

// ---------------------------------------------------------- batch settings

EditPlan batchPlan(const BatchOptions &o)
{
    EditPlan plan;
    plan.stampFormat = QStringLiteral("hh:mm:ss");
    // Only endLog is set here; every batch action keeps the default endMessage.
    plan.endLog = [](int n) { return QStringLiteral("执行完毕，共更新了%1个满足条件的宝贝!").arg(n); };
    using Op = std::function<std::optional<App::ItemChanges>(int, const QVariantMap &, QStringList &)>;
    Op op;
    switch (o.action) {
    case BatchAction::MerchantCode:
        plan.confirm = QStringLiteral("您确认您要批量设置勾选中的宝贝的商家编码为 %1 吗？").arg(o.merchant.code);
        plan.columns = {QStringLiteral("shangjiabianma"), QStringLiteral("propertiesStr"), QStringLiteral("ItemID")};
        op = [m = o.merchant](int, const QVariantMap &row, QStringList &) -> std::optional<App::ItemChanges> {
            const auto code = merchantCode(m, text(row, QStringLiteral("shangjiabianma")),
                                           text(row, QStringLiteral("propertiesStr")), text(row, QStringLiteral("ItemID")));
            // No code from merchantCode means the row stays as it is.
            if (!code)
                return std::nullopt;
            return App::ItemChanges{{QStringLiteral("shangjiabianma"), *code}};
        };
        break;
    case BatchAction::CategoryId:
        plan.confirm = QStringLiteral("您确认您要批量设置勾选中的宝贝的类目ID为 %1 吗？").arg(o.categoryId);
        plan.columns = {QStringLiteral("category")};
        op = [o](int, const QVariantMap &row, QStringList &) -> std::optional<App::ItemChanges> {
            // With onlyEmptyCategory, only rows whose category reads as 0 are set; empty, NULL or
            // non-numeric text also reads as 0.
            if (o.onlyEmptyCategory && text(row, QStringLiteral("category")).toLongLong() != 0)
                return std::nullopt;
            return App::ItemChanges{{QStringLiteral("category"), o.categoryId}};
        };
        break;
    case BatchAction::RebateRatio:
        plan.confirm = QStringLiteral("您确认您要批量设置勾选中的宝贝的返点比例为 %1 吗？").arg(o.rebate);
        plan.columns = {QStringLiteral("auction_point")};
        // The rebate text is trimmed once, when the plan is built, and every row gets that same
        // value.
        op = [value = Web::Trim(o.rebate)](int, const QVariantMap &, QStringList &) {
            return std::optional<App::ItemChanges>(App::ItemChanges{{QStringLiteral("auction_point"), value}});
        };
        break;
    case BatchAction::SellingPoints:
        plan.confirm = QStringLiteral("您确认您要批量执行此操作吗?");
        plan.columns = {QStringLiteral("shangjiabianma")};
        // Copies the merchant code into SellingDesc; the written column is not among the columns
        // read.
        op = [](int, const QVariantMap &row, QStringList &) {
            return std::optional<App::ItemChanges>(
                App::ItemChanges{{kSellingDesc, text(row, QStringLiteral("shangjiabianma"))}});
        };
        break;
    case BatchAction::KeepFirstPictures:
        plan.confirm = QStringLiteral("您确认您要设置主图只保留 %1 张吗？多出的将会被删除!").arg(o.pictureCount);
        plan.columns = {QStringLiteral("PicList")};
        // The count is checked once per row before any write; a bad count refuses the batch.
        plan.check = [n = o.pictureCount](const QVariantMap &) { return keepCountProblem(n); };
        op = [n = o.pictureCount](int, const QVariantMap &row, QStringList &) -> std::optional<App::ItemChanges> {
            const auto list = keepFirstPictures(text(row, QStringLiteral("PicList")), n);
            if (!list)
                return std::nullopt;
            return App::ItemChanges{{QStringLiteral("PicList"), *list}};
        };
        break;
    case BatchAction::DeleteFirstPictures:
        plan.confirm = QStringLiteral("您确认您要删除前面 %1 张主图吗？").arg(o.pictureCount);
        plan.columns = {QStringLiteral("PicList"), QStringLiteral("LocalPic")};
        op = [o](int, const QVariantMap &row, QStringList &) -> std::optional<App::ItemChanges> {
            const auto d = deleteFirstPictures(text(row, QStringLiteral("PicList")), o.pictureCount, o.importedPackage);
            if (!d)
                return std::nullopt;
            App::ItemChanges c{{QStringLiteral("PicList"), d->picList}};
            if (!o.importedPackage && !d->firstName.isEmpty()) {
                const QString local = text(row, QStringLiteral("LocalPic"));
                // sep is -1 when LocalPic has no separator, so left(0) gives "" and LocalPic
                // becomes just the new first name. For example, "D:\\shop\\a.jpg" becomes
                // "D:\\shop\\" plus the first name.
                const qsizetype sep = qMax(local.lastIndexOf(u'\\'), local.lastIndexOf(u'/'));
                c.insert(QStringLiteral("LocalPic"), local.left(sep + 1) + d->firstName);
            }
            return c;
        };
        break;
    case BatchAction::ReplacePictures:
        plan.confirm = QStringLiteral("您确认您要批量把所有宝贝的主图全替换成以下路径图片吗？ \r\n") + o.pictureFiles.value(0);
        plan.columns = {QStringLiteral("ShopID"), QStringLiteral("LocalPic")};
        op = [o](int index, const QVariantMap &row, QStringList &log) -> std::optional<App::ItemChanges> {
            const QString local = text(row, QStringLiteral("LocalPic"));
            // Blank means IsBlank on LocalPic; any other value counts as having a main picture.
            if (o.onlyWithoutMainPicture && !Web::IsBlank(local)) {
                log << QStringLiteral("第 %1 个宝贝有主图，跳过。").arg(index + 1);
                return std::nullopt;
            }
            QString picList, first, error;
            for (const QString &file : o.pictureFiles) {
                const QString copied = copyIntoShopFolder(file, text(row, QStringLiteral("ShopID")), local, &error);
                // The first failed copy ends this row with no change, and the error is logged.
                if (copied.isEmpty()) {
                    log << QStringLiteral("第 %1 个宝贝的图片复制失败，未修改：%2").arg(index + 1).arg(error);
                    return std::nullopt;
                }
                if (first.isEmpty())
                    first = copied;
                // Builds the bare file names, each followed by ';': two files give "a.jpg;b.jpg;".
                // LocalPic gets the full path of the first file.
                picList += copied.mid(qMax(copied.lastIndexOf(u'\\'), copied.lastIndexOf(u'/')) + 1) + u';';
            }
            // An empty file list copies nothing and leaves the row unchanged.
            if (first.isEmpty())
                return std::nullopt;
            return App::ItemChanges{{QStringLiteral("PicList"), picList}, {QStringLiteral("LocalPic"), first}};
        };
        break;
    case BatchAction::DeleteByFilter:
        plan.confirm = QStringLiteral("您确认您要执行此操作吗？");
        plan.columns = {kTitle, QStringLiteral("PicList"), kDescription, QStringLiteral("ServerItemID"),
                        QStringLiteral("propertiesStr"), QStringLiteral("SellProperties_Name")};
        plan.endLog = [](int n) { return QStringLiteral("执行完毕，共删除了%1个宝贝!").arg(n); };
        plan.recordPage = true;
        // This action deletes instead of changing, so it has its own operation and returns early.
        // A row with no match returns an empty ItemEdit and logs nothing.
        plan.operation = [o](int index, const QVariantMap &row) {
            ItemEdit e;
            const FilterRow r{text(row, kTitle), text(row, QStringLiteral("PicList")), text(row, kDescription),
                              text(row, QStringLiteral("ServerItemID")), text(row, QStringLiteral("propertiesStr")),
                              text(row, QStringLiteral("SellProperties_Name"))};
            const auto match = filterMatch(o.filter, r, o.keywords, o.ignoreCase);
            if (!match)
                return e;
            // With ignoreCase the log shows the title upper-cased, while the record keeps it as
            // stored.
            const QString title = o.ignoreCase ? r.title.toUpper() : r.title;
            e.remove = true;
            e.log << QString::number(index + 1) + QStringLiteral("、") + title + match->log;
            e.records << r.title + match->record;
            return e;
        };
        return plan;
    }
    // Unlike the description wrapper, no "nothing to change" line is added when op returns
    // nothing.
    plan.operation = [op](int index, const QVariantMap &row) {
        ItemEdit e;
        e.log << processing(index);
        e.changes = op(index, row, e.log);
        return e;
    };
    return plan;
}

} // namespace Edit
