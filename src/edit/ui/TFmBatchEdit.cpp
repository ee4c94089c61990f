/*
 * Builds the batch setting dialog as six tabbed pages over one EditRunner. Each action button
 * calls run with a BatchAction, plus an ItemFilter on the filter page. run checks that page's
 * inputs, collects them into BatchOptions and passes batchPlan(o) to the runner. Text fields,
 * check boxes and picture paths are seeded from the BatchEdit config section, and the keyword box
 * from the keyword file. The destructor writes them back. While a run is going the pages are
 * disabled, so inputs cannot change mid-run.
 */
#include "TFmBatchEdit.h"

#include "EditRunner.h"
#include "app/AppPath.h"
#include "app/Config.h"
#include "app/FixCharSet.h"
#include "app/IniFile.h"
#include "app/Prompt.h"
#include "web/TextFile.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Edit {

namespace {
// Config section read in the constructor and written by saveSettings; each key is the object name
// of the widget it belongs to.
const QString kSection = QStringLiteral("BatchEdit");
// Found through findAppFile both when read in the constructor and when written in saveSettings.
const QString kKeywordFile = QStringLiteral("cfg_BatchEdit_Keywords.txt");

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}
// Key and object name for picture slot i: 0 gives edtImgPath, 1 gives edtImgPath2, 4 gives
// edtImgPath5.
QString imgKey(int i) { return i == 0 ? QStringLiteral("edtImgPath") : QStringLiteral("edtImgPath%1").arg(i + 1); }
} // namespace

TFmBatchEdit::TFmBatchEdit(const QList<qint64> &checkedIds, const App::TShop &shop, QWidget *parent)
    : QDialog(parent), m_shop(shop)
{
    setWindowTitle(QStringLiteral("批量设置"));
    // Only read here; settings are written by saveSettings.
    const App::Config config;
    auto *root = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    root->addWidget(pages);
    using A = BatchAction;

    // 编辑宝贝主图
    auto *pics = new QWidget(pages);
    auto *pl = new QVBoxLayout(pics);
    auto *keep = new QHBoxLayout;
    // Starts at 5 each time; the text is parsed only when the button is pressed.
    m_edtImgCount = named(new QLineEdit(QStringLiteral("5"), pics), QStringLiteral("edtImgCount"));
    keep->addWidget(new QLabel(QStringLiteral("拥有多个主图的只保留前"), pics));
    keep->addWidget(m_edtImgCount);
    keep->addWidget(new QLabel(QStringLiteral("张图片"), pics));
    QPushButton *btnKeep = button(pics, QStringLiteral("btnKeepImg"), QStringLiteral("执行，删除后面的图片"));
    keep->addWidget(btnKeep);
    pl->addLayout(keep);
    auto *del = new QHBoxLayout;
    m_edtDelImgCount = named(new QLineEdit(QStringLiteral("1"), pics), QStringLiteral("edtDelImgCount"));
    del->addWidget(new QLabel(QStringLiteral("拥有多个主图的删除前面"), pics));
    del->addWidget(m_edtDelImgCount);
    del->addWidget(new QLabel(QStringLiteral("张图片"), pics));
    QPushButton *btnDel = button(pics, QStringLiteral("btnDelImg"), QStringLiteral("执行，删除前面的图片"));
    del->addWidget(btnDel);
    pl->addLayout(del);
    pl->addWidget(new QLabel(QStringLiteral("批量重设宝贝图片：(除图1一定要选择图片，其它可留空)"), pics));
    // Five slots, matching m_edtImgPath and the loop in saveSettings.
    for (int i = 0; i < 5; ++i) {
        auto *row = new QHBoxLayout;
        m_edtImgPath[i] = named(new QLineEdit(config.text(kSection, imgKey(i)), pics), imgKey(i));
        auto *choose = new QPushButton(QStringLiteral("选择图片"), pics);
        // i is captured by value, so each chooser fills its own slot. A cancelled dialog leaves
        // the path as it was.
        connect(choose, &QPushButton::clicked, this, [this, i] {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                                              QStringLiteral("图片文件(*.jpg *.jpeg *.png *.gif *.bmp)"));
            if (!path.isEmpty())
                m_edtImgPath[i]->setText(path);
        });
        row->addWidget(new QLabel(QStringLiteral("图片%1").arg(i + 1), pics));
        row->addWidget(m_edtImgPath[i], 1);
        row->addWidget(choose);
        pl->addLayout(row);
    }
    m_chkOnlyNoMainPic = named(new QCheckBox(QStringLiteral("只设置没有主图的宝贝"), pics), QStringLiteral("chkOnlyNoMainPic"));
    pl->addWidget(m_chkOnlyNoMainPic);
    QPushButton *btnSetImg = button(pics, QStringLiteral("btnSetImg"), QStringLiteral("批量设置主图为此图片"));
    pl->addWidget(btnSetImg);
    pages->addTab(pics, QStringLiteral("编辑宝贝主图"));

    // 宝贝过滤
    auto *filter = new QWidget(pages);
    auto *fl = new QHBoxLayout(filter);
    auto *fleft = new QVBoxLayout;
    fleft->addWidget(new QLabel(QStringLiteral("关键字列表:"), filter));
    m_mmoKeyword = named(new QPlainTextEdit(filter), QStringLiteral("mmoKeyword"));
    {
        QFile f(App::findAppFile(kKeywordFile));
        // A missing or unreadable keyword file leaves the box empty without a message. The raw
        // bytes go through IniFile::decode.
        if (f.open(QIODevice::ReadOnly))
            m_mmoKeyword->setPlainText(App::IniFile::decode(f.readAll()));
    }
    fleft->addWidget(m_mmoKeyword, 1);
    m_chkIngCase = named(new QCheckBox(QStringLiteral("忽略大小写"), filter), QStringLiteral("chkIngCase"));
    // Ignoring case is on at every opening, because saveSettings does not keep this box.
    m_chkIngCase->setChecked(true);
    fleft->addWidget(m_chkIngCase);
    fl->addLayout(fleft, 1);
    auto *fright = new QVBoxLayout;
    // Each row gives a button's object name, its caption and the ItemFilter it runs. All of them
    // go through DeleteByFilter, and run refuses every one of them while the keyword box is empty.
    const QList<std::tuple<QString, QString, ItemFilter>> filters{
        {QStringLiteral("btnDelTitleHas"), QStringLiteral("批量删除标题包含左边列表关键字的宝贝"), ItemFilter::TitleHas},
        {QStringLiteral("btnDelNoMainPic"), QStringLiteral("一键删除没有主图的宝贝"), ItemFilter::NoMainPicture},
        {QStringLiteral("btnDelNoDescPic"), QStringLiteral("一键删除描述没有图片的宝贝"), ItemFilter::NoDescPicture},
        {QStringLiteral("btnDelSellerHas"), QStringLiteral("批量删除原卖家旺旺名包含左边关键字的宝贝"), ItemFilter::SellerHas},
        {QStringLiteral("btnDelPropHas"), QStringLiteral("批量删除宝贝属性 [品牌] 包含左边关键字的宝贝"), ItemFilter::PropertyHas},
        {QStringLiteral("btnDelTitleLacks"), QStringLiteral("批量删除标题没有包含左边列表关键字的宝贝"), ItemFilter::TitleLacks}};
    for (const auto &[name, caption, f] : filters) {
        QPushButton *b = button(filter, name, caption);
        // An init-capture copies the structured binding's value, so each button's lambda holds its
        // own filter.
        connect(b, &QPushButton::clicked, this, [this, f = f] { run(int(A::DeleteByFilter), int(f)); });
        fright->addWidget(b);
    }
    fl->addLayout(fright);
    pages->addTab(filter, QStringLiteral("宝贝过滤"));

    // 商家编码
    auto *code = new QWidget(pages);
    auto *cl = new QFormLayout(code);
    m_edtSJBM = named(new QLineEdit(config.text(kSection, QStringLiteral("edtSJBM")), code), QStringLiteral("edtSJBM"));
    cl->addRow(QStringLiteral("商家编码     "), m_edtSJBM);
    m_chkOnlySetNull1 = named(new QCheckBox(QStringLiteral("只设置商家编码为空的宝贝"), code), QStringLiteral("chkOnlySetNull1"));
    m_chkHuohaoItemID = named(new QCheckBox(QStringLiteral("设为货号与原宝贝ID"), code), QStringLiteral("chkHuohaoItemID"));
    m_chkCustomAndItemID = named(new QCheckBox(QStringLiteral("上方内容加原宝贝ID"), code), QStringLiteral("chkCustomAndItemID"));
    m_chkOnlySetNull1->setChecked(config.flag(kSection, QStringLiteral("chkOnlySetNull1")));
    m_chkHuohaoItemID->setChecked(config.flag(kSection, QStringLiteral("chkHuohaoItemID")));
    // Huohao and custom-plus-ID exclude each other. If both were saved as on, Huohao wins and
    // custom starts unchecked.
    m_chkCustomAndItemID->setChecked(config.flag(kSection, QStringLiteral("chkCustomAndItemID"))
                                     && !m_chkHuohaoItemID->isChecked());
    // The typed code box is disabled whenever Huohao is on, both here and in the toggle handler
    // below.
    m_edtSJBM->setEnabled(!m_chkHuohaoItemID->isChecked());
    // Turning Huohao on clears custom. Custom's handler ignores being turned off, so the two
    // handlers do not loop.
    connect(m_chkHuohaoItemID, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_chkCustomAndItemID->setChecked(false);
        m_edtSJBM->setEnabled(!on);
    });
    // Turning custom on clears Huohao, whose handler then re-enables the code box.
    connect(m_chkCustomAndItemID, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_chkHuohaoItemID->setChecked(false);
    });
    cl->addRow(m_chkOnlySetNull1);
    cl->addRow(m_chkHuohaoItemID);
    cl->addRow(m_chkCustomAndItemID);
    QPushButton *btnCode = button(code, QStringLiteral("btnSetSJBM"), QStringLiteral("批量设置商家编码"));
    cl->addRow(btnCode);
    pages->addTab(code, QStringLiteral("商家编码"));

    // 类目设置
    auto *cat = new QWidget(pages);
    auto *catl = new QFormLayout(cat);
    m_edtCategoryId = named(new QLineEdit(config.text(kSection, QStringLiteral("edtCategoryId")), cat),
                            QStringLiteral("edtCategoryId"));
    catl->addRow(QStringLiteral("类目ID   "), m_edtCategoryId);
    m_chkOnlySetNull2 = named(new QCheckBox(QStringLiteral("只设置类目为空的宝贝"), cat), QStringLiteral("chkOnlySetNull2"));
    catl->addRow(m_chkOnlySetNull2);
    QPushButton *btnCat = button(cat, QStringLiteral("btnSetCategory"), QStringLiteral("批量设置类目ID"));
    catl->addRow(btnCat);
    pages->addTab(cat, QStringLiteral("类目设置"));

    // 用户定制功能
    auto *custom = new QWidget(pages);
    auto *cul = new QVBoxLayout(custom);
    QPushButton *btnSelling = button(custom, QStringLiteral("btnCodeToSelling"), QStringLiteral("复制商品编码内容到宝贝卖点"));
    cul->addWidget(btnSelling);
    // Customer-specific variants: present, never enabled.
    QPushButton *skuName = button(custom, QStringLiteral("btnCustomSkuName"), QStringLiteral("设置销售属性字段直接使用自定义名称"));
    auto *round = named(new QCheckBox(QStringLiteral("对价格进行四舍五入"), custom), QStringLiteral("chkRoundPrice"));
    skuName->setEnabled(false);
    round->setEnabled(false);
    skuName->setToolTip(QStringLiteral("该功能尚未提供。将来可以让销售属性直接使用自定义名称"));
    round->setToolTip(QStringLiteral("该功能尚未提供。将来可以对价格进行四舍五入"));
    cul->addWidget(skuName);
    cul->addWidget(round);
    pages->addTab(custom, QStringLiteral("用户定制功能"));

    // 返点比例
    auto *rebate = new QWidget(pages);
    auto *rbl = new QFormLayout(rebate);
    m_leAuctionPoint = named(new QLineEdit(rebate), QStringLiteral("leAuctionPoint"));
    rbl->addRow(QStringLiteral("返点比例   "), m_leAuctionPoint);
    QPushButton *btnRebate = button(rebate, QStringLiteral("btnSetRebate"), QStringLiteral("一键设置返点比例"));
    rbl->addRow(btnRebate);
    pages->addTab(rebate, QStringLiteral("返点比例"));

    // The runner holds the ids. It refuses to start when there are none and then shows the text
    // set next.
    m_runner = new EditRunner(checkedIds, this);
    m_runner->setEmptyText(QStringLiteral("当前没有可编辑的宝贝!"));
    root->addWidget(m_runner, 1);
    // Only the pages are disabled while running; the runner widget stays enabled.
    connect(m_runner, &EditRunner::runningChanged, pages, [pages](bool running) { pages->setEnabled(!running); });

    // Each button passes its action as an int that run casts back; filter stays 0 for every button
    // outside the filter page.
    connect(btnKeep, &QPushButton::clicked, this, [this] { run(int(A::KeepFirstPictures)); });
    connect(btnDel, &QPushButton::clicked, this, [this] { run(int(A::DeleteFirstPictures)); });
    connect(btnSetImg, &QPushButton::clicked, this, [this] { run(int(A::ReplacePictures)); });
    connect(btnCode, &QPushButton::clicked, this, [this] { run(int(A::MerchantCode)); });
    connect(btnCat, &QPushButton::clicked, this, [this] { run(int(A::CategoryId)); });
    connect(btnSelling, &QPushButton::clicked, this, [this] { run(int(A::SellingPoints)); });
    connect(btnRebate, &QPushButton::clicked, this, [this] { run(int(A::RebateRatio)); });
}

TFmBatchEdit::~TFmBatchEdit()
{
    // The destructor body runs before QObject deletes the child widgets, so the pointers
    // saveSettings reads are still valid.
    saveSettings();
}

void TFmBatchEdit::saveSettings()
{
    // Settings are a convenience: a failure to keep them is not reported.
    App::Config config;
    config.setFlag(kSection, QStringLiteral("chkOnlySetNull1"), m_chkOnlySetNull1->isChecked());
    config.setFlag(kSection, QStringLiteral("chkHuohaoItemID"), m_chkHuohaoItemID->isChecked());
    config.setFlag(kSection, QStringLiteral("chkCustomAndItemID"), m_chkCustomAndItemID->isChecked());
    config.setText(kSection, QStringLiteral("edtSJBM"), m_edtSJBM->text());
    config.setText(kSection, QStringLiteral("edtCategoryId"), m_edtCategoryId->text());
    for (int i = 0; i < 5; ++i)
        config.setText(kSection, imgKey(i), m_edtImgPath[i]->text());
    config.save();
    // The keyword box goes back to the same file the constructor read; the write's result is
    // ignored.
    Web::WriteTextFile(App::findAppFile(kKeywordFile), m_mmoKeyword->toPlainText());
}

void TFmBatchEdit::run(int action, int filter)
{
    // Fields the chosen case does not set keep BatchOptions' defaults.
    BatchOptions o;
    o.action = BatchAction(action);
    const auto say = [](const QString &text) { App::showMessage(App::FixCharSet(text)); };
    // Parses a picture count after trimming, so " 3 " gives 3. Empty or non-numeric text shows the
    // message and yields nullopt; callers then return without a second message.
    const auto count = [&](QLineEdit *edit) -> std::optional<int> {
        bool ok = false;
        const int n = edit->text().trimmed().toInt(&ok);
        if (!ok) {
            say(QStringLiteral("图片张数只能输入数字!"));
            return std::nullopt;
        }
        return n;
    };
    switch (o.action) {
    case BatchAction::KeepFirstPictures: {
        const auto n = count(m_edtImgCount);
        if (!n)
            return;
        // keepCountProblem returns a message for a count this action does not accept. The message
        // is shown and nothing starts.
        if (const auto problem = keepCountProblem(*n))
            return say(*problem);
        o.pictureCount = *n;
        break;
    }
    case BatchAction::DeleteFirstPictures: {
        const auto n = count(m_edtDelImgCount);
        if (!n)
            return;
        // "0" parses but stops here, as does any negative count.
        if (*n <= 0)
            return say(QStringLiteral("要删除0张图片,程序不能执行!"));
        o.pictureCount = *n;
        // Only this action reads the shop, and only its ShopType2.
        o.importedPackage = m_shop.ShopType2 == 21;
        break;
    }
    case BatchAction::ReplacePictures:
        // Picture 1 must be an existing file; the other slots may be empty.
        if (!QFileInfo(m_edtImgPath[0]->text().trimmed()).isFile())
            return say(QStringLiteral("您输入的图片1路径不存在，请重新指定!"));
        // Slots keep their order, and any slot that is not a file is skipped. Example: slots 1 and
        // 3 filled and slot 2 empty gives two files, 1 then 3.
        for (QLineEdit *e : m_edtImgPath)
            if (QFileInfo(e->text().trimmed()).isFile())
                o.pictureFiles << e->text().trimmed();
        o.onlyWithoutMainPicture = m_chkOnlyNoMainPic->isChecked();
        break;
    case BatchAction::DeleteByFilter:
        o.filter = ItemFilter(filter);
        // boxLines splits the box into keywords, while the emptiness check below looks at the
        // whole text.
        o.keywords = boxLines(m_mmoKeyword->toPlainText());
        if (m_mmoKeyword->toPlainText().isEmpty())
            return say(QStringLiteral("关键字列表没有内容。"));
        o.ignoreCase = m_chkIngCase->isChecked();
        break;
    // No input check here; the code and the three boxes go to the plan as they are.
    case BatchAction::MerchantCode:
        o.merchant.code = m_edtSJBM->text();
        o.merchant.onlyEmpty = m_chkOnlySetNull1->isChecked();
        o.merchant.fromHuohao = m_chkHuohaoItemID->isChecked();
        o.merchant.codePlusItemId = m_chkCustomAndItemID->isChecked();
        break;
    case BatchAction::CategoryId: {
        // categoryIdFromText yields nothing for text it cannot read as an id, and the run then
        // stops with a message.
        const auto id = categoryIdFromText(m_edtCategoryId->text());
        if (!id)
            return say(QStringLiteral("类目ID只能输入数字!"));
        o.categoryId = *id;
        o.onlyEmptyCategory = m_chkOnlySetNull2->isChecked();
        break;
    }
    case BatchAction::RebateRatio:
        // Passed on as text; only emptiness is checked here.
        o.rebate = m_leAuctionPoint->text();
        if (o.rebate.isEmpty())
            return say(QStringLiteral("请先设置返点比例数值"));
        break;
    // Needs no input from the dialog.
    case BatchAction::SellingPoints:
        break;
    }
    // start's result is ignored. It shows the empty-list message itself and returns false without
    // a message when a job is running or the question is declined.
    m_runner->start(batchPlan(o));
}

} // namespace Edit
