// `karvelo-cli edit title|desc|price|quantity|batch`: the batch edit dialogs
// headless, one flag per dialog option.
#include "Cli.h"
#include "Interrupt.h"
#include "app/WordList.h"
#include "edit/EditCommand.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

using Edit::EditPlan;

QCommandLineOption opt(const QString &name, const QString &help, const QString &value = {})
{
    return value.isEmpty() ? QCommandLineOption(name, help) : QCommandLineOption(name, help, value);
}

void declareTarget(QCommandLineParser &p)
{
    p.addOption(opt(QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                    QStringLiteral("SHOP")));
    p.addOption(opt(QStringLiteral("ids"), QStringLiteral("the checked items, by row id [every item of the shop]"),
                    QStringLiteral("ID,ID,...")));
}

// A choice among fixed words; false (with a line on `err`) for another word.
template <typename T>
bool choice(const QCommandLineParser &p, const QString &name, const QList<std::pair<QString, T>> &words, T *value,
            QTextStream &err)
{
    if (!p.isSet(name))
        return true;
    const QString v = p.value(name).trimmed();
    QStringList known;
    for (const auto &[word, t] : words) {
        if (v.compare(word, Qt::CaseInsensitive) == 0) {
            *value = t;
            return true;
        }
        known << word;
    }
    err << "--" << name << ": unknown value " << v << " (" << known.join(u'|') << ")\n";
    return false;
}

bool number(const QCommandLineParser &p, const QString &name, int *value, QTextStream &err)
{
    return !p.isSet(name) || Cli::intValue(p, name, value, err);
}

// The lines of a text file the user names (UTF-8 or GBK); false when unreadable.
bool fileLines(const QString &path, QStringList *lines, QTextStream &err)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "cannot read " << path << '\n';
        return false;
    }
    *lines = Edit::boxLines(App::IniFile::decode(f.readAll()));
    return true;
}

bool fileText(const QString &path, QString *text, QTextStream &err)
{
    QStringList lines;
    if (!fileLines(path, &lines, err))
        return false;
    *text = lines.join(QStringLiteral("\r\n"));
    return true;
}

// Shared frame: target, database, the plan, its run with Ctrl-C and progress.
int runEdit(const QCommandLineParser &p, QTextStream &out, QTextStream &err, const QString &name,
            const std::function<std::optional<EditPlan>(int shopType2)> &makePlan)
{
    Edit::EditTarget target;
    target.shopKey = p.value(QStringLiteral("shop"));
    if (target.shopKey.isEmpty()) {
        err << Cli::commandHelp(name);
        return 2;
    }
    if (!Cli::rowIds(p, &target.ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;
    QString shopId;
    int shopType2 = 0;
    QList<qint64> ids;
    try {
        if (!Edit::resolveTarget(target, &shopId, &shopType2, &ids, err))
            return 3;
    } catch (const App::DbError &e) {
        err << e.message() << '\n';
        return 3;
    }
    const std::optional<EditPlan> plan = makePlan(shopType2);
    if (!plan)
        return 2;
    return Edit::runPlan(*plan, ids, out, [&](Edit::EditJob &job) {
        const bool tty = isatty(fileno(stderr));
        qint64 done = 0, total = 0;
        QObject::connect(&job, &App::Job::progress, &job, [&](qint64 d, qint64 t) { done = d, total = t; });
        QTimer progress;
        QObject::connect(&progress, &QTimer::timeout, &job, [&] {
            if (tty && total > 0)
                err << "\r\x1b[K" << done << '/' << total << Qt::flush;
        });
        progress.start(500);
        Cli::runStoppable(job, [&] { out << Edit::stamped(plan->stampFormat, QStringLiteral("正在停止...")) << '\n'; });
        progress.stop();
        if (tty)
            err << "\r\x1b[K" << Qt::flush;
    });
}

// ------------------------------------------------------------------ title

void declareTitle(QCommandLineParser &p)
{
    declareTarget(p);
    p.addOption(opt(QStringLiteral("action"),
                    QStringLiteral("digits (一键删除标题所有数字), letters (一键删除标题所有字母), first-digits / "
                                   "first-letters (在标题前面N个字符内删除), prefix, suffix (添加在所有宝贝标题前面/后面), "
                                   "replace (替换), reorder (打乱顺序), cut-front / cut-back (删除标题前面/后面多余的字符), "
                                   "keywords (开始删改标题关键字), keep-keywords (标题只保留关键字)"),
                    QStringLiteral("ACTION")));
    p.addOption(opt(QStringLiteral("first"), QStringLiteral("first-digits/first-letters: N characters [60]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("text"), QStringLiteral("prefix/suffix: the text to add (内容)"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("from"), QStringLiteral("replace: the text to replace (原内容)"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("to"), QStringLiteral("replace: the new text (新内容) [empty]"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("order"), QStringLiteral("reorder: reverse (按关键词倒转) or random (随机打乱顺序) [random]"),
                    QStringLiteral("ORDER")));
    p.addOption(opt(QStringLiteral("length"), QStringLiteral("cut-front/cut-back: the limit in bytes (标题长度) [60]"),
                    QStringLiteral("BYTES")));
    p.addOption(opt(QStringLiteral("keyword-file"),
                    QStringLiteral("keywords/keep-keywords: the rule list, one a line (\"old\" or \"old==>new\") "
                                   "[Config/edit_title_keywords.txt]"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("ignore-case"), QStringLiteral("keywords: 忽略大小写")));
    p.addOption(opt(QStringLiteral("front"), QStringLiteral("keywords/keep-keywords: only the first N characters "
                                                            "(检测标题前面) [the whole title]"),
                    QStringLiteral("N")));
}

int runTitle(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using A = Edit::TitleAction;
    Edit::TitleOptions o;
    if (!p.isSet(QStringLiteral("action"))) {
        err << "--action is required (karvelo-cli edit title --help)\n";
        return 2;
    }
    const QList<std::pair<QString, A>> actions{
        {"digits", A::DeleteDigits}, {"letters", A::DeleteLetters}, {"first-digits", A::DeleteDigitsInFirst},
        {"first-letters", A::DeleteLettersInFirst}, {"prefix", A::Prefix}, {"suffix", A::Suffix},
        {"replace", A::Replace}, {"reorder", A::Reorder}, {"cut-front", A::CutFront}, {"cut-back", A::CutBack},
        {"keywords", A::KeywordRules}, {"keep-keywords", A::KeepKeywords}};
    if (!choice(p, QStringLiteral("action"), actions, &o.action, err)
        || !choice(p, QStringLiteral("order"),
                   QList<std::pair<QString, Edit::WordOrder>>{{"reverse", Edit::WordOrder::Reverse},
                                                              {"random", Edit::WordOrder::Random}},
                   &o.order, err)
        || !number(p, QStringLiteral("first"), &o.firstChars, err) || !number(p, QStringLiteral("length"), &o.byteLimit, err)
        || !number(p, QStringLiteral("front"), &o.keywordFront, err))
        return 2;
    o.text = p.value(QStringLiteral("text"));
    o.from = p.value(QStringLiteral("from"));
    o.to = p.value(QStringLiteral("to"));
    o.ignoreCase = p.isSet(QStringLiteral("ignore-case"));
    if (o.action == A::Replace && o.from.isEmpty()) {
        err << "--from: 原内容不能为空。\n";
        return 2;
    }
    return runEdit(p, out, err, QStringLiteral("edit title"), [&](int) -> std::optional<EditPlan> {
        if (o.action == A::KeywordRules || o.action == A::KeepKeywords) {
            if (p.isSet(QStringLiteral("keyword-file"))) {
                if (!fileLines(p.value(QStringLiteral("keyword-file")), &o.keywordLines, err))
                    return std::nullopt;
            } else {
                o.keywordLines = App::readWordList(QString::fromLatin1(App::kEditTitleKeywords));
            }
            if (o.keywordLines.isEmpty()) {
                err << "关键字列表没有内容。\n";
                return std::nullopt;
            }
        }
        return Edit::titlePlan(o);
    });
}

// ------------------------------------------------------------ description

void declareDesc(QCommandLineParser &p)
{
    declareTarget(p);
    p.addOption(opt(QStringLiteral("action"),
                    QStringLiteral("links (删除所有链接), links-content (删除所有链接内容), properties (宝贝属性加入宝贝描述顶部), "
                                   "hidden-title (标题以白色字体加入描述顶部), insert (插入代码), pictures (执行删除图片操作), "
                                   "only-pictures (只保留图片), tables (删除TABLE标签), cut-before / cut-after "
                                   "(删除此代码之前/之后的内容), replace (代码替换)"),
                    QStringLiteral("ACTION")));
    p.addOption(opt(QStringLiteral("code"), QStringLiteral("insert: the code to insert [Config/cfg_EditDesc_ACode.txt]; "
                                                           "cut-before/cut-after: the HTML code (HTML代码)"),
                    QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("code-file"), QStringLiteral("insert: the code to insert, from a file"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("position"), QStringLiteral("insert: before-picture (第N个图前), after-picture (第N个图后), "
                                                               "top (描述顶部) or bottom (描述底部)"),
                    QStringLiteral("WHERE")));
    p.addOption(opt(QStringLiteral("picture"), QStringLiteral("insert: the picture number N, 1..1000 [1]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("picture-action"), QStringLiteral("pictures: delete (删除) or keep (只保留)"), QStringLiteral("ACT")));
    p.addOption(opt(QStringLiteral("picture-end"), QStringLiteral("pictures: front (前面) or back (后面)"), QStringLiteral("END")));
    p.addOption(opt(QStringLiteral("count"), QStringLiteral("pictures: how many [1]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("include-code"), QStringLiteral("cut-before/cut-after: 包含代码")));
    p.addOption(opt(QStringLiteral("search"), QStringLiteral("replace: the left box [Config/cfg_EditDesc_ReplaceOld.txt]"),
                    QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("search-file"), QStringLiteral("replace: the left box, from a file (导入)"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("with"), QStringLiteral("replace: the right box [Config/cfg_EditDesc_ReplaceNew.txt]"),
                    QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("with-file"), QStringLiteral("replace: the right box, from a file"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("lines"), QStringLiteral("replace: line by line (分行批量替换)")));
    p.addOption(opt(QStringLiteral("selling-points"), QStringLiteral("replace: edit the selling points (编辑宝贝卖点)")));
}

int runDesc(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using A = Edit::DescAction;
    Edit::DescOptions o;
    if (!p.isSet(QStringLiteral("action"))) {
        err << "--action is required (karvelo-cli edit desc --help)\n";
        return 2;
    }
    const QList<std::pair<QString, A>> actions{
        {"links", A::RemoveLinks}, {"links-content", A::RemoveLinksWithContent}, {"properties", A::AddProperties},
        {"hidden-title", A::AddHiddenTitle}, {"insert", A::InsertCode}, {"pictures", A::Pictures},
        {"only-pictures", A::KeepOnlyPictures}, {"tables", A::RemoveTables}, {"cut-before", A::CutBefore},
        {"cut-after", A::CutAfter}, {"replace", A::Replace}};
    std::optional<Edit::InsertAt> at;
    std::optional<Edit::PictureAction> pictureAction;
    std::optional<Edit::PictureEnd> pictureEnd;
    if (!choice(p, QStringLiteral("action"), actions, &o.action, err)
        || !choice(p, QStringLiteral("position"),
                   QList<std::pair<QString, std::optional<Edit::InsertAt>>>{
                       {"before-picture", Edit::InsertAt::BeforePicture}, {"after-picture", Edit::InsertAt::AfterPicture},
                       {"top", Edit::InsertAt::Top}, {"bottom", Edit::InsertAt::Bottom}},
                   &at, err)
        || !choice(p, QStringLiteral("picture-action"),
                   QList<std::pair<QString, std::optional<Edit::PictureAction>>>{{"delete", Edit::PictureAction::Delete},
                                                                                 {"keep", Edit::PictureAction::Keep}},
                   &pictureAction, err)
        || !choice(p, QStringLiteral("picture-end"),
                   QList<std::pair<QString, std::optional<Edit::PictureEnd>>>{{"front", Edit::PictureEnd::Front},
                                                                              {"back", Edit::PictureEnd::Back}},
                   &pictureEnd, err)
        || !number(p, QStringLiteral("picture"), &o.pictureNumber, err) || !number(p, QStringLiteral("count"), &o.pictureCount, err))
        return 2;
    o.includeCode = p.isSet(QStringLiteral("include-code"));
    o.lineMode = p.isSet(QStringLiteral("lines"));
    o.sellingPoints = p.isSet(QStringLiteral("selling-points"));
    o.code = p.value(QStringLiteral("code"));
    if (p.isSet(QStringLiteral("code-file")) && !fileText(p.value(QStringLiteral("code-file")), &o.code, err))
        return 2;
    switch (o.action) {
    case A::InsertCode:
        if (!at) {
            err << "请先选择插入代码的位置.\n";
            return 2;
        }
        o.insertAt = *at;
        if (o.pictureNumber < 1 || o.pictureNumber > 1000) {
            err << "--picture: 1..1000\n";
            return 2;
        }
        if (!p.isSet(QStringLiteral("code")) && !p.isSet(QStringLiteral("code-file")))
            o.code = App::readWordList(QString::fromLatin1(App::kEditDescACode)).join(QStringLiteral("\r\n"));
        break;
    case A::Pictures:
        if (!pictureAction || !pictureEnd || o.pictureCount < 1) {
            err << "请选择正确的执行方式\n";
            return 2;
        }
        o.pictureAction = *pictureAction;
        o.pictureEnd = *pictureEnd;
        break;
    case A::CutBefore:
    case A::CutAfter:
        if (o.code.isEmpty()) {
            err << "请先指定字符串.\n";
            return 2;
        }
        break;
    case A::Replace:
        o.left = p.isSet(QStringLiteral("search"))
                     ? p.value(QStringLiteral("search"))
                     : App::readWordList(QString::fromLatin1(App::kEditDescReplaceOld)).join(QStringLiteral("\r\n"));
        o.right = p.isSet(QStringLiteral("with"))
                      ? p.value(QStringLiteral("with"))
                      : App::readWordList(QString::fromLatin1(App::kEditDescReplaceNew)).join(QStringLiteral("\r\n"));
        if ((p.isSet(QStringLiteral("search-file")) && !fileText(p.value(QStringLiteral("search-file")), &o.left, err))
            || (p.isSet(QStringLiteral("with-file")) && !fileText(p.value(QStringLiteral("with-file")), &o.right, err)))
            return 2;
        if (o.left.isEmpty()) {
            err << "左边内容不能为空。\n";
            return 2;
        }
        break;
    default:
        break;
    }
    return runEdit(p, out, err, QStringLiteral("edit desc"), [&](int) { return Edit::descPlan(o); });
}

// ------------------------------------------------------------------ price

void declarePrice(QCommandLineParser &p)
{
    declareTarget(p);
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
    if (int(sku) + int(price) + int(p.isSet(QStringLiteral("op"))) != 1) {
        err << "give one of --op, --sku-to-highest, --price-to-highest\n";
        return 2;
    }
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
        o.rule.value = p.isSet(QStringLiteral("value")) ? p.value(QStringLiteral("value")).toDouble(&ok) : 0;
        if (!ok || (o.rule.op != O::DropFraction && !p.isSet(QStringLiteral("value")))) {
            err << "--value needs a number\n";
            return 2;
        }
        if (const auto problem = Edit::priceValueProblem(o.rule.value); problem && o.rule.op != O::DropFraction) {
            err << *problem << '\n';
            return 2;
        }
    }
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

int runQuantity(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using O = Edit::QuantityOp;
    Edit::QuantityOptions o;
    const QList<std::pair<QString, O>> ops{{"全设为", O::SetAll}, {"set", O::SetAll}, {"加", O::Add}, {"add", O::Add},
                                           {"减", O::Subtract}, {"subtract", O::Subtract}, {"乘", O::Multiply},
                                           {"multiply", O::Multiply}, {"除", O::Divide}, {"divide", O::Divide}};
    if (!choice(p, QStringLiteral("op"), ops, &o.op, err) || !number(p, QStringLiteral("value"), &o.value, err))
        return 2;
    if (const auto problem = Edit::quantityRuleProblem(o.op, o.value)) {
        err << *problem << '\n';
        return 2;
    }
    return runEdit(p, out, err, QStringLiteral("edit quantity"), [&](int) { return Edit::quantityPlan(o); });
}

// ------------------------------------------------------------------ batch

void declareBatch(QCommandLineParser &p)
{
    declareTarget(p);
    p.addOption(opt(QStringLiteral("action"),
                    QStringLiteral("merchant-code (批量设置商家编码), category (批量设置类目ID), rebate (一键设置返点比例), "
                                   "selling-points (复制商品编码内容到宝贝卖点), keep-pictures (删除后面的图片), "
                                   "delete-pictures (删除前面的图片), replace-pictures (批量设置主图为此图片), "
                                   "delete-title-has, delete-no-main-picture, delete-no-desc-picture, delete-seller-has, "
                                   "delete-property-has, delete-title-lacks (宝贝过滤)"),
                    QStringLiteral("ACTION")));
    p.addOption(opt(QStringLiteral("code"), QStringLiteral("merchant-code: the code (商家编码)"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("only-empty-code"), QStringLiteral("merchant-code: 只设置商家编码为空的宝贝")));
    p.addOption(opt(QStringLiteral("huohao-item-id"), QStringLiteral("merchant-code: 设为货号与原宝贝ID")));
    p.addOption(opt(QStringLiteral("code-item-id"), QStringLiteral("merchant-code: 上方内容加原宝贝ID")));
    p.addOption(opt(QStringLiteral("category"), QStringLiteral("category: the category id (类目ID)"), QStringLiteral("ID")));
    p.addOption(opt(QStringLiteral("only-empty-category"), QStringLiteral("category: 只设置类目为空的宝贝")));
    p.addOption(opt(QStringLiteral("rebate"), QStringLiteral("rebate: the rebate ratio (返点比例)"), QStringLiteral("VALUE")));
    p.addOption(opt(QStringLiteral("count"), QStringLiteral("keep-pictures: keep the first N [5]; delete-pictures: delete "
                                                            "the first N [1]"),
                    QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("picture"), QStringLiteral("replace-pictures: a picture file (图片1 to 图片5), up to five times"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("only-without-main-picture"), QStringLiteral("replace-pictures: 只设置没有主图的宝贝")));
    p.addOption(opt(QStringLiteral("keyword-file"), QStringLiteral("delete-*: the keyword list [cfg_BatchEdit_Keywords.txt]"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("case-sensitive"), QStringLiteral("delete-*: compare with case (忽略大小写 off)")));
}

int runBatch(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using A = Edit::BatchAction;
    using F = Edit::ItemFilter;
    Edit::BatchOptions o;
    if (!p.isSet(QStringLiteral("action"))) {
        err << "--action is required (karvelo-cli edit batch --help)\n";
        return 2;
    }
    QString action = p.value(QStringLiteral("action")).trimmed().toLower();
    const QList<std::pair<QString, F>> filters{{"delete-title-has", F::TitleHas}, {"delete-no-main-picture", F::NoMainPicture},
                                               {"delete-no-desc-picture", F::NoDescPicture},
                                               {"delete-seller-has", F::SellerHas},
                                               {"delete-property-has", F::PropertyHas},
                                               {"delete-title-lacks", F::TitleLacks}};
    const QList<std::pair<QString, A>> actions{
        {"merchant-code", A::MerchantCode}, {"category", A::CategoryId}, {"rebate", A::RebateRatio},
        {"selling-points", A::SellingPoints}, {"keep-pictures", A::KeepFirstPictures},
        {"delete-pictures", A::DeleteFirstPictures}, {"replace-pictures", A::ReplacePictures}};
    bool known = false;
    for (const auto &[word, f] : filters)
        if (action == word) {
            o.action = A::DeleteByFilter;
            o.filter = f;
            known = true;
        }
    if (!known && !choice(p, QStringLiteral("action"), actions, &o.action, err))
        return 2;
    o.merchant.code = p.value(QStringLiteral("code"));
    o.merchant.onlyEmpty = p.isSet(QStringLiteral("only-empty-code"));
    o.merchant.fromHuohao = p.isSet(QStringLiteral("huohao-item-id"));
    o.merchant.codePlusItemId = p.isSet(QStringLiteral("code-item-id"));
    o.onlyEmptyCategory = p.isSet(QStringLiteral("only-empty-category"));
    o.rebate = p.value(QStringLiteral("rebate"));
    o.onlyWithoutMainPicture = p.isSet(QStringLiteral("only-without-main-picture"));
    o.ignoreCase = !p.isSet(QStringLiteral("case-sensitive"));
    o.pictureCount = o.action == A::DeleteFirstPictures ? 1 : 5;
    if (p.isSet(QStringLiteral("count")) && !Cli::intValue(p, QStringLiteral("count"), &o.pictureCount, err)) {
        err << "图片张数只能输入数字!\n";
        return 2;
    }
    switch (o.action) {
    case A::MerchantCode:
        if (o.merchant.fromHuohao && o.merchant.codePlusItemId) {
            err << "--huohao-item-id and --code-item-id exclude each other\n";
            return 2;
        }
        break;
    case A::CategoryId: {
        const auto id = Edit::categoryIdFromText(p.value(QStringLiteral("category")));
        if (!id) {
            err << "类目ID只能输入数字!\n";
            return 2;
        }
        o.categoryId = *id;
        break;
    }
    case A::RebateRatio:
        if (o.rebate.trimmed().isEmpty()) {
            err << "请先设置返点比例数值\n";
            return 2;
        }
        break;
    case A::KeepFirstPictures:
        if (const auto problem = Edit::keepCountProblem(o.pictureCount)) {
            err << *problem << '\n';
            return 2;
        }
        break;
    case A::DeleteFirstPictures:
        if (o.pictureCount <= 0) {
            err << "要删除0张图片,程序不能执行!\n";
            return 2;
        }
        break;
    case A::ReplacePictures: {
        const QStringList files = p.values(QStringLiteral("picture"));
        if (files.isEmpty() || files.size() > 5 || !QFileInfo(files[0]).isFile()) {
            err << "您输入的图片1路径不存在，请重新指定!\n";
            return 2;
        }
        for (const QString &f : files)
            if (QFileInfo(f).isFile())
                o.pictureFiles << f;
        break;
    }
    case A::DeleteByFilter:
        if (p.isSet(QStringLiteral("keyword-file"))) {
            if (!fileLines(p.value(QStringLiteral("keyword-file")), &o.keywords, err))
                return 2;
        } else {
            QFile f(App::findAppFile(QStringLiteral("cfg_BatchEdit_Keywords.txt")));
            if (f.open(QIODevice::ReadOnly))
                o.keywords = Edit::boxLines(App::IniFile::decode(f.readAll()));
        }
        if (o.filter != F::NoMainPicture && o.filter != F::NoDescPicture && o.keywords.join(QString()).isEmpty()) {
            err << "关键字列表没有内容。\n";
            return 2;
        }
        break;
    default:
        break;
    }
    return runEdit(p, out, err, QStringLiteral("edit batch"), [&](int shopType2) {
        o.importedPackage = shopType2 == 21;
        return std::optional<EditPlan>(Edit::batchPlan(o));
    });
}

const Cli::Registrar regTitle({QStringLiteral("edit title"), QStringLiteral("batch-edit the titles of a shop's items"),
                               QStringLiteral("--shop SHOP --action ACTION [options]"), declareTitle, runTitle});
const Cli::Registrar regDesc({QStringLiteral("edit desc"), QStringLiteral("batch-edit the descriptions of a shop's items"),
                              QStringLiteral("--shop SHOP --action ACTION [options]"), declareDesc, runDesc});
const Cli::Registrar regPrice({QStringLiteral("edit price"),
                               QStringLiteral("change the price and SKU prices of a shop's items"),
                               QStringLiteral("--shop SHOP --op OP --value V | --sku-to-highest | --price-to-highest"),
                               declarePrice, runPrice});
const Cli::Registrar regQuantity({QStringLiteral("edit quantity"), QStringLiteral("change the stock of a shop's items"),
                                  QStringLiteral("--shop SHOP [--op OP] [--value N]"), declareQuantity, runQuantity});
const Cli::Registrar regBatch({QStringLiteral("edit batch"),
                               QStringLiteral("batch settings: merchant codes, categories, rebate, main pictures, "
                                              "deleting items by filters"),
                               QStringLiteral("--shop SHOP --action ACTION [options]"), declareBatch, runBatch});

} // namespace
