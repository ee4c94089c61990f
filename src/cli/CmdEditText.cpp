// `karvelo-cli edit title` and `edit desc`: their flags, read into the
// title and description plans.
#include "EditFlags.h"
#include "app/WordList.h"

namespace CliEdit {

// ------------------------------------------------------------------ title

void declareTitle(QCommandLineParser &p)
{
    // Shared target flags first, then the title dialog's options; each flag notes which actions
    // read it.
    declareTarget(p);
    // Each word maps to a TitleAction in runTitle's actions list.
    p.addOption(opt(QStringLiteral("action"),
                    QStringLiteral("digits (一键删除标题所有数字), letters (一键删除标题所有字母), first-digits / "
                                   "first-letters (在标题前面N个字符内删除), prefix, suffix (添加在所有宝贝标题前面/后面), "
                                   "replace (替换), reorder (打乱顺序), cut-front / cut-back (删除标题前面/后面多余的字符), "
                                   "keywords (开始删改标题关键字), keep-keywords (标题只保留关键字)"),
                    QStringLiteral("ACTION")));
    // Limits first-digits and first-letters to the title's opening N characters.
    p.addOption(opt(QStringLiteral("first"), QStringLiteral("first-digits/first-letters: N characters [60]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("text"), QStringLiteral("prefix/suffix: the text to add (内容)"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("from"), QStringLiteral("replace: the text to replace (原内容)"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("to"), QStringLiteral("replace: the new text (新内容) [empty]"), QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("order"), QStringLiteral("reorder: reverse (按关键词倒转) or random (随机打乱顺序) [random]"),
                    QStringLiteral("ORDER")));
    // Counted in bytes, unlike --first and --front, which count characters.
    p.addOption(opt(QStringLiteral("length"), QStringLiteral("cut-front/cut-back: the limit in bytes (标题长度) [60]"),
                    QStringLiteral("BYTES")));
    // Read only for keywords and keep-keywords, and only from inside runEdit's callback; without
    // it the default word list is used.
    p.addOption(opt(QStringLiteral("keyword-file"),
                    QStringLiteral("keywords/keep-keywords: the rule list, one a line (\"old\" or \"old==>new\") "
                                   "[Config/edit_title_keywords.txt]"),
                    QStringLiteral("FILE")));
    // Read for every action, though the help ties it to keywords.
    p.addOption(opt(QStringLiteral("ignore-case"), QStringLiteral("keywords: 忽略大小写")));
    p.addOption(opt(QStringLiteral("front"), QStringLiteral("keywords/keep-keywords: only the first N characters "
                                                            "(检测标题前面) [the whole title]"),
                    QStringLiteral("N")));
}

// Checks the flags up front and returns 2 on any problem, then hands runEdit a callback that loads
// the keyword list when needed and builds the title plan.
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
    // The chain short-circuits, so the first bad flag ends the command; --order and the three
    // numbers are checked even when the action doesn't use them.
    if (!choice(p, QStringLiteral("action"), actions, &o.action, err)
        || !choice(p, QStringLiteral("order"),
                   QList<std::pair<QString, Edit::WordOrder>>{{"reverse", Edit::WordOrder::Reverse},
                                                              {"random", Edit::WordOrder::Random}},
                   &o.order, err)
        || !number(p, QStringLiteral("first"), &o.firstChars, err) || !number(p, QStringLiteral("length"), &o.byteLimit, err)
        || !number(p, QStringLiteral("front"), &o.keywordFront, err))
        return 2;
    // These are taken as given, without trimming; an unset flag yields an empty string.
    o.text = p.value(QStringLiteral("text"));
    o.from = p.value(QStringLiteral("from"));
    o.to = p.value(QStringLiteral("to"));
    o.ignoreCase = p.isSet(QStringLiteral("ignore-case"));
    // Only the text to find must be non-empty; an empty --to replaces the matches with nothing.
    if (o.action == A::Replace && o.from.isEmpty()) {
        err << "--from: 原内容不能为空。\n";
        return 2;
    }
    // Returning std::nullopt after writing to err is how the callback reports a failed load back
    // to runEdit.
    return runEdit(p, out, err, QStringLiteral("edit title"), [&](int) -> std::optional<EditPlan> {
        // Loading here rather than above means the keyword file is read only when runEdit calls
        // the callback.
        if (o.action == A::KeywordRules || o.action == A::KeepKeywords) {
            if (p.isSet(QStringLiteral("keyword-file"))) {
                if (!fileLines(p.value(QStringLiteral("keyword-file")), &o.keywordLines, err))
                    return std::nullopt;
            } else {
                // With no --keyword-file, the list comes from the App::kEditTitleKeywords word
                // list.
                o.keywordLines = App::readWordList(QString::fromLatin1(App::kEditTitleKeywords));
            }
            // Both an explicit file and the default list are refused when they yield no lines.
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
    // Shared target flags first, then the description dialog's options.
    declareTarget(p);
    p.addOption(opt(QStringLiteral("action"),
                    QStringLiteral("links (删除所有链接), links-content (删除所有链接内容), properties (宝贝属性加入宝贝描述顶部), "
                                   "hidden-title (标题以白色字体加入描述顶部), insert (插入代码), pictures (执行删除图片操作), "
                                   "only-pictures (只保留图片), tables (删除TABLE标签), cut-before / cut-after "
                                   "(删除此代码之前/之后的内容), replace (代码替换)"),
                    QStringLiteral("ACTION")));
    // One flag, two meanings: the text to insert for insert, and the marker to cut at for
    // cut-before and cut-after.
    p.addOption(opt(QStringLiteral("code"), QStringLiteral("insert: the code to insert [Config/cfg_EditDesc_ACode.txt]; "
                                                           "cut-before/cut-after: the HTML code (HTML代码)"),
                    QStringLiteral("TEXT")));
    // When both are given, the file wins, since runDesc reads it after --code.
    p.addOption(opt(QStringLiteral("code-file"), QStringLiteral("insert: the code to insert, from a file"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("position"), QStringLiteral("insert: before-picture (第N个图前), after-picture (第N个图后), "
                                                               "top (描述顶部) or bottom (描述底部)"),
                    QStringLiteral("WHERE")));
    // Checked against 1..1000 for every insert position, top and bottom included.
    p.addOption(opt(QStringLiteral("picture"), QStringLiteral("insert: the picture number N, 1..1000 [1]"), QStringLiteral("N")));
    // pictures needs both --picture-action and --picture-end; runDesc refuses the action if either
    // is missing.
    p.addOption(opt(QStringLiteral("picture-action"), QStringLiteral("pictures: delete (删除) or keep (只保留)"), QStringLiteral("ACT")));
    p.addOption(opt(QStringLiteral("picture-end"), QStringLiteral("pictures: front (前面) or back (后面)"), QStringLiteral("END")));
    p.addOption(opt(QStringLiteral("count"), QStringLiteral("pictures: how many [1]"), QStringLiteral("N")));
    p.addOption(opt(QStringLiteral("include-code"), QStringLiteral("cut-before/cut-after: 包含代码")));
    // Precedence for the left box is --search-file, then --search, then the default list;
    // --with-file, --with and the default follow the same order for the right box.
    p.addOption(opt(QStringLiteral("search"), QStringLiteral("replace: the left box [Config/cfg_EditDesc_ReplaceOld.txt]"),
                    QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("search-file"), QStringLiteral("replace: the left box, from a file (导入)"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("with"), QStringLiteral("replace: the right box [Config/cfg_EditDesc_ReplaceNew.txt]"),
                    QStringLiteral("TEXT")));
    p.addOption(opt(QStringLiteral("with-file"), QStringLiteral("replace: the right box, from a file"), QStringLiteral("FILE")));
    p.addOption(opt(QStringLiteral("lines"), QStringLiteral("replace: line by line (分行批量替换)")));
    p.addOption(opt(QStringLiteral("selling-points"), QStringLiteral("replace: edit the selling points (编辑宝贝卖点)")));
}

// Parses every flag, checks only what the chosen action needs, fills in defaults from the
// word-list files, then lets runEdit build the description plan.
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
    // Kept as optionals so the switch can tell a missing flag from a given one; they are copied
    // into o only for the actions that use them.
    std::optional<Edit::InsertAt> at;
    std::optional<Edit::PictureAction> pictureAction;
    std::optional<Edit::PictureEnd> pictureEnd;
    // Every choice and number is checked here whatever the action, and the first failure returns
    // 2.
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
    // A code file that can't be read ends the command before the action checks.
    if (p.isSet(QStringLiteral("code-file")) && !fileText(p.value(QStringLiteral("code-file")), &o.code, err))
        return 2;
    switch (o.action) {
    case A::InsertCode:
        if (!at) {
            err << "请先选择插入代码的位置.\n";
            return 2;
        }
        o.insertAt = *at;
        // For example, --picture 0 or --picture 1001 is refused, even with --position top.
        if (o.pictureNumber < 1 || o.pictureNumber > 1000) {
            err << "--picture: 1..1000\n";
            return 2;
        }
        // The default code comes from the kEditDescACode list, its lines joined with CRLF: lines a
        // and b become a, CR, LF, b.
        if (!p.isSet(QStringLiteral("code")) && !p.isSet(QStringLiteral("code-file")))
            o.code = App::readWordList(QString::fromLatin1(App::kEditDescACode)).join(QStringLiteral("\r\n"));
        break;
    case A::Pictures:
        // A count below 1, or either picture flag missing, gives one shared message.
        if (!pictureAction || !pictureEnd || o.pictureCount < 1) {
            err << "请选择正确的执行方式\n";
            return 2;
        }
        o.pictureAction = *pictureAction;
        o.pictureEnd = *pictureEnd;
        break;
    case A::CutBefore:
    case A::CutAfter:
        // The marker may come from --code or --code-file; nothing else supplies it.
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
        // Read after the flags and defaults above, so a given file overwrites them.
        if ((p.isSet(QStringLiteral("search-file")) && !fileText(p.value(QStringLiteral("search-file")), &o.left, err))
            || (p.isSet(QStringLiteral("with-file")) && !fileText(p.value(QStringLiteral("with-file")), &o.right, err)))
            return 2;
        // Only the left box must be non-empty; an empty right box is allowed.
        if (o.left.isEmpty()) {
            err << "左边内容不能为空。\n";
            return 2;
        }
        break;
    default:
        break;
    }
    // The description plan ignores the shop type passed to the callback.
    return runEdit(p, out, err, QStringLiteral("edit desc"), [&](int) { return Edit::descPlan(o); });
}

} // namespace CliEdit
