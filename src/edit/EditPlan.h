#pragma once
// The batch edits of the title, description, price, quantity and batch
// settings dialogs as plans for EditJob: the columns read, the per-row
// operation, an optional check of every row, and the texts the front ends
// show. The dialogs and `karvelo-cli edit` build the same plans.
#include "edit/BatchSettings.h"
#include "edit/DescEdit.h"
#include "edit/EditJob.h"
#include "edit/PriceEdit.h"
#include "edit/TitleEdit.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Edit {

struct EditPlan {
    QStringList columns;
    EditOperation operation;
    RowCheck check;
    QString confirm;       // the question before the run (empty: none)
    QString stampFormat;   // time stamp of the log lines
    // The end: the log's last line and the message shown, from the job's count.
    std::function<QString(int changed)> endLog;
    std::function<QString(int changed)> endMessage;
    bool recordPage = false;   // the operation writes record lines
    ColumnRewrite rewrite;     // optional: the operation done inside SQLite
};

// Gives the job the plan's columns, operation, check and rewrite.
void loadPlan(EditJob &job, const EditPlan &plan);

// "mm:ss text" / "hh:mm:ss text" as the dialogs' logs show a line.
QString stamped(const QString &format, const QString &text);

// ------------------------------------------------------------------ titles
enum class TitleAction {
    DeleteDigits, DeleteLetters, DeleteDigitsInFirst, DeleteLettersInFirst,
    Prefix, Suffix, Replace, Reorder, CutFront, CutBack, KeywordRules, KeepKeywords
};
struct TitleOptions {
    TitleAction action = TitleAction::DeleteDigits;
    int firstChars = 60;        // edtTitleChrCount
    QString text;               // edtText
    QString from, to;           // edtS, edtD
    WordOrder order = WordOrder::Random;
    int byteLimit = 60;         // edtTitleLength
    QStringList keywordLines;   // mmoKey
    bool ignoreCase = false;    // chkIngCase
    int keywordFront = 0;       // 0: 检测全标题; else 检测标题前面 n 个字符
};
EditPlan titlePlan(const TitleOptions &o);

// ------------------------------------------------------------ descriptions
enum class DescAction {
    RemoveLinks, RemoveLinksWithContent, AddProperties, AddHiddenTitle, InsertCode,
    Pictures, KeepOnlyPictures, RemoveTables, CutBefore, CutAfter, Replace
};
struct DescOptions {
    DescAction action = DescAction::RemoveLinks;
    QString code;               // mmoACode (insert) or edtCode (cut)
    InsertAt insertAt = InsertAt::Top;
    int pictureNumber = 1;      // edtSImgIndex
    PictureAction pictureAction = PictureAction::Delete;
    PictureEnd pictureEnd = PictureEnd::Front;
    int pictureCount = 1;       // edtImgCount
    bool includeCode = false;   // chkIncludeCode
    QString left, right;        // mmoSource, mmoNew
    bool lineMode = false;      // chkLine
    bool sellingPoints = false; // rgEditTar: 编辑宝贝卖点
};
EditPlan descPlan(const DescOptions &o);

// ------------------------------------------------------- price and quantity
enum class PriceMode { Rule, SkuToHighest, PriceToHighest };
struct PriceOptions {
    PriceMode mode = PriceMode::Rule;
    PriceRule rule;
};
EditPlan pricePlan(const PriceOptions &o);

struct QuantityOptions {
    QuantityOp op = QuantityOp::SetAll;
    int value = 999;
};
EditPlan quantityPlan(const QuantityOptions &o);

// ---------------------------------------------------------- batch settings
enum class BatchAction {
    MerchantCode, CategoryId, RebateRatio, SellingPoints, KeepFirstPictures, DeleteFirstPictures,
    ReplacePictures, DeleteByFilter
};
struct BatchOptions {
    BatchAction action = BatchAction::MerchantCode;
    MerchantCodeOptions merchant;
    qint64 categoryId = 0;
    bool onlyEmptyCategory = false;   // chkOnlySetNull2
    QString rebate;                   // leAuctionPoint
    int pictureCount = 5;             // edtImgCount / edtDelImgCount
    bool importedPackage = false;     // the shop came from an imported package
    QStringList pictureFiles;         // edtImgPath..edtImgPath5 (existing files)
    bool onlyWithoutMainPicture = false;   // chkOnlyNoMainPic
    ItemFilter filter = ItemFilter::TitleHas;
    QStringList keywords;             // mmoKeyword
    bool ignoreCase = true;           // chkIngCase
};
EditPlan batchPlan(const BatchOptions &o);

} // namespace Edit
