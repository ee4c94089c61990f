// `karvelo-cli edit batch`: its flags, read into the batch settings plan.
#include "EditFlags.h"
#include "app/AppPath.h"
#include "app/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace CliEdit {

// ------------------------------------------------------------------ batch

void declareBatch(QCommandLineParser &p)
{
    // Flags shared by the edit commands come first, then those of the batch dialog; each help text
    // names the dialog option it stands for.
    declareTarget(p);
    // The six delete-* words are filters, not actions of their own: runBatch turns each into
    // DeleteByFilter plus the matching ItemFilter before the other words are looked up.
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
    // One flag serves two actions with different defaults; runBatch sets the default from the
    // chosen action before it reads --count.
    p.addOption(opt(QStringLiteral("count"), QStringLiteral("keep-pictures: keep the first N [5]; delete-pictures: delete "
                                                            "the first N [1]"),
                    QStringLiteral("N")));
    // May be repeated; runBatch takes every value in order and rejects more than five.
    p.addOption(opt(QStringLiteral("picture"), QStringLiteral("replace-pictures: a picture file (图片1 to 图片5), up to five times"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("only-without-main-picture"), QStringLiteral("replace-pictures: 只设置没有主图的宝贝")));
    p.addOption(opt(QStringLiteral("keyword-file"), QStringLiteral("delete-*: the keyword list [cfg_BatchEdit_Keywords.txt]"),
                    QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("case-sensitive"), QStringLiteral("delete-*: compare with case (忽略大小写 off)")));
}

// Checks the flags the chosen action needs and returns 2 on the first problem; only then does
// runEdit run, with a callback that builds the plan from the collected options.
int runBatch(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    using A = Edit::BatchAction;
    using F = Edit::ItemFilter;
    Edit::BatchOptions o;
    if (!p.isSet(QStringLiteral("action"))) {
        err << "--action is required (karvelo-cli edit batch --help)\n";
        return 2;
    }
    // Trimmed and lowercased only for the filter match below, so " Delete-Title-Has " still picks
    // the TitleHas filter.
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
    // A filter word sets known, which skips choice; the actions list holds no filter words, so
    // choice would reject them.
    bool known = false;
    for (const auto &[word, f] : filters)
        if (action == word) {
            o.action = A::DeleteByFilter;
            o.filter = f;
            known = true;
        }
    if (!known && !choice(p, QStringLiteral("action"), actions, &o.action, err))
        return 2;
    // Every option field is read whatever the action; the switch below checks only those the
    // chosen action depends on.
    o.merchant.code = p.value(QStringLiteral("code"));
    o.merchant.onlyEmpty = p.isSet(QStringLiteral("only-empty-code"));
    o.merchant.fromHuohao = p.isSet(QStringLiteral("huohao-item-id"));
    o.merchant.codePlusItemId = p.isSet(QStringLiteral("code-item-id"));
    o.onlyEmptyCategory = p.isSet(QStringLiteral("only-empty-category"));
    o.rebate = p.value(QStringLiteral("rebate"));
    o.onlyWithoutMainPicture = p.isSet(QStringLiteral("only-without-main-picture"));
    o.ignoreCase = !p.isSet(QStringLiteral("case-sensitive"));
    // For example, --action delete-pictures without --count deletes the first 1 picture, while
    // keep-pictures keeps the first 5.
    o.pictureCount = o.action == A::DeleteFirstPictures ? 1 : 5;
    if (p.isSet(QStringLiteral("count")) && !Cli::intValue(p, QStringLiteral("count"), &o.pictureCount, err)) {
        err << "图片张数只能输入数字!\n";
        return 2;
    }
    switch (o.action) {
    case A::MerchantCode:
        // Both id modes may not be set at once; --code itself is not checked and may be empty.
        if (o.merchant.fromHuohao && o.merchant.codePlusItemId) {
            err << "--huohao-item-id and --code-item-id exclude each other\n";
            return 2;
        }
        break;
    case A::CategoryId: {
        // An empty result covers both a missing --category and text that isn't a number.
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
        // Zero and negative counts are refused; no upper limit is applied here.
        if (o.pictureCount <= 0) {
            err << "要删除0张图片,程序不能执行!\n";
            return 2;
        }
        break;
    case A::ReplacePictures: {
        const QStringList files = p.values(QStringLiteral("picture"));
        // The first file must exist; later ones that don't are dropped without a message, so
        // --picture a.jpg --picture gone.jpg --picture c.jpg leaves pictureFiles as a.jpg, c.jpg.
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
        // An explicit keyword file that can't be read ends the command; the default file from the
        // app folder is optional, and if it won't open the keywords stay empty and the check below
        // decides.
        if (p.isSet(QStringLiteral("keyword-file"))) {
            if (!fileLines(p.value(QStringLiteral("keyword-file")), &o.keywords, err))
                return 2;
        } else {
            QFile f(App::findAppFile(QStringLiteral("cfg_BatchEdit_Keywords.txt")));
            if (f.open(QIODevice::ReadOnly))
                o.keywords = Edit::boxLines(App::IniFile::decode(f.readAll()));
        }
        // Only the two picture filters run without keywords; joining the lines means a list of
        // blank lines counts as empty too.
        if (o.filter != F::NoMainPicture && o.filter != F::NoDescPicture && o.keywords.join(QString()).isEmpty()) {
            err << "关键字列表没有内容。\n";
            return 2;
        }
        break;
    default:
        break;
    }
    // o is captured by reference, so the options read above and the importedPackage mark, set when
    // the callback's shop type is 21, reach batchPlan.
    return runEdit(p, out, err, QStringLiteral("edit batch"), [&](int shopType2) {
        o.importedPackage = shopType2 == 21;
        return std::optional<EditPlan>(Edit::batchPlan(o));
    });
}

} // namespace CliEdit
