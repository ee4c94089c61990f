/*
 * Builds the batch description editor as seven tabbed pages over one EditRunner. Each action
 * button calls run with a DescAction; run reads that action's inputs into DescOptions and starts
 * descPlan(o). The insert-code and replace boxes are filled from stored word lists. The insert
 * position, the cut code and line mode come from the EditDesc config section, and the destructor
 * writes all of these back. descType picks the starting page and whether replacing edits
 * descriptions or selling points, and the pages are disabled while a run is going.
 */
#include "TFmEditDesc.h"

#include "EditRunner.h"
#include "app/Config.h"
#include "app/FixCharSet.h"
#include "app/IniFile.h"
#include "app/Prompt.h"
#include "app/WordList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Edit {

namespace {
// Config section for the cut code, the insert position and the replace line mode.
const QString kSection = QStringLiteral("EditDesc");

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
// Joins a stored word list with CRLF for a text box; saveSettings splits the boxes back into lines
// with boxLines.
QString wordList(const char *name)
{
    return App::readWordList(QString::fromLatin1(name)).join(QStringLiteral("\r\n"));
}
} // namespace

TFmEditDesc::TFmEditDesc(const QList<qint64> &checkedIds, int descType, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("批量编辑宝贝描述"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("提示：本页所有操作都仅是编辑宝贝描述内容！"), this));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcDesc"));
    // Every page's tab in sight: the dialog is as wide as its tabs.
    m_pages->setUsesScrollButtons(false);
    root->addWidget(m_pages);
    using A = DescAction;

    // 删除链接
    auto *links = new QWidget(m_pages);
    auto *ll = new QVBoxLayout(links);
    QPushButton *btnDelHref = button(links, QStringLiteral("btnDelHref"), QStringLiteral("删除所有链接"));
    QPushButton *btnDelHrefHTML = button(links, QStringLiteral("btnDelHrefHTML"), QStringLiteral("删除所有链接内容"));
    ll->addWidget(btnDelHref);
    ll->addWidget(btnDelHrefHTML);
    m_pages->addTab(links, QStringLiteral("删除链接"));

    // 加入宝贝属性
    auto *props = new QWidget(m_pages);
    auto *pl = new QVBoxLayout(props);
    QPushButton *btnAddProp = button(props, QStringLiteral("btnAddProp"), QStringLiteral("宝贝属性加入宝贝描述顶部"));
    QPushButton *btnAddTitle = button(props, QStringLiteral("btnAddTitleToDescTop"),
                                      QStringLiteral("把宝贝标题以白色字体(隐藏式)加入宝贝描述顶部"));
    pl->addWidget(btnAddProp);
    pl->addWidget(btnAddTitle);
    m_pages->addTab(props, QStringLiteral("加入宝贝属性"));

    // 插入代码
    auto *insert = new QWidget(m_pages);
    auto *il = new QVBoxLayout(insert);
    m_mmoACode = named(new QPlainTextEdit(wordList(App::kEditDescACode), insert), QStringLiteral("mmoACode"));
    il->addWidget(m_mmoACode, 1);
    auto *placeholders = new QHBoxLayout;
    // Each pair is a button caption and the text it inserts, and the two can differ. The last
    // inserts an HTML snippet that itself holds the link placeholder.
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("{原宝贝链接}"), QStringLiteral("{链接}")},
        {QStringLiteral("{原宝贝ID}"), QStringLiteral("{编号}")},
        {QStringLiteral("{旺旺}"), QStringLiteral("{旺旺}")},
        {QStringLiteral("{宝贝标题}"), QStringLiteral("{标题}")},
        {QStringLiteral("{原宝贝隐藏链接代码}"),
         QStringLiteral("<div><a href=\"{链接}\" target=\"_blank\">&nbsp;</a></div><br>")}};
    for (const auto &[caption, code] : fields) {
        auto *b = new QPushButton(caption, insert);
        b->setFlat(true);
        // Inserts at the code box's cursor, replacing any selection.
        connect(b, &QPushButton::clicked, this, [this, code] { m_mmoACode->insertPlainText(code); });
        placeholders->addWidget(b);
    }
    il->addLayout(placeholders);
    auto *rgDesc = named(new QGroupBox(insert), QStringLiteral("rgDesc"));
    auto *rl = new QHBoxLayout(rgDesc);
    const QStringList positions{QStringLiteral("第1个图前"), QStringLiteral("第1个图后"), QStringLiteral("描述顶部"),
                                QStringLiteral("描述底部")};
    // The index order is the InsertAt value run passes and the integer kept in settings.
    for (int i = 0; i < 4; ++i) {
        m_rgDesc[i] = new QRadioButton(positions[i], rgDesc);
        rl->addWidget(m_rgDesc[i]);
    }
    const App::Config config;
    const int position = config.integer(kSection, QStringLiteral("rgDesc"));
    // A stored value outside 0 to 3 leaves no position checked, and run then asks for one.
    if (position >= 0 && position < 4)
        m_rgDesc[position]->setChecked(true);
    il->addWidget(rgDesc);
    auto *number = new QHBoxLayout;
    m_edtSImgIndex = named(new QSpinBox(insert), QStringLiteral("edtSImgIndex"));
    // Starts at 1, which matches the captions' built-in 1 until the first change relabels them.
    m_edtSImgIndex->setRange(1, 1000);
    number->addWidget(new QLabel(QStringLiteral("图片序号"), insert));
    number->addWidget(m_edtSImgIndex);
    QPushButton *btnACode = button(insert, QStringLiteral("btnACodeBottom"), QStringLiteral("插入代码"));
    number->addWidget(btnACode);
    il->addLayout(number);
    connect(m_edtSImgIndex, &QSpinBox::valueChanged, this, &TFmEditDesc::pictureNumberChanged);
    m_pages->addTab(insert, QStringLiteral("插入代码"));

    // 删除图片/文字
    auto *pics = new QWidget(m_pages);
    auto *pil = new QVBoxLayout(pics);
    auto *picRow = new QHBoxLayout;
    m_cbbImgAct = named(new QComboBox(pics), QStringLiteral("cbbImgAct"));
    m_cbbImgAct->addItems({QStringLiteral("删除"), QStringLiteral("只保留")});
    // Both combos start with no choice, so run refuses the picture action until each one is
    // picked.
    m_cbbImgAct->setCurrentIndex(-1);
    m_cbbImgPos = named(new QComboBox(pics), QStringLiteral("cbbImgPos"));
    m_cbbImgPos->addItems({QStringLiteral("前面"), QStringLiteral("后面")});
    m_cbbImgPos->setCurrentIndex(-1);
    m_edtImgCount = named(new QLineEdit(QStringLiteral("1"), pics), QStringLiteral("edtImgCount"));
    picRow->addWidget(m_cbbImgAct);
    picRow->addWidget(m_cbbImgPos);
    picRow->addWidget(m_edtImgCount);
    picRow->addWidget(new QLabel(QStringLiteral("张图片"), pics));
    pil->addLayout(picRow);
    QPushButton *btnImgStart = button(pics, QStringLiteral("btnImgStart"), QStringLiteral("执行删除图片操作"));
    QPushButton *btnDelText = button(pics, QStringLiteral("btnDelText"), QStringLiteral("一键删除描述里的所有文字，只保留图片"));
    pil->addWidget(btnImgStart);
    pil->addWidget(btnDelText);
    m_pages->addTab(pics, QStringLiteral("删除图片/文字"));

    // 删除HTML标签
    auto *tags = new QWidget(m_pages);
    auto *tl = new QVBoxLayout(tags);
    QPushButton *btnDelTable = button(tags, QStringLiteral("btnDelTable"), QStringLiteral("删除TABLE标签"));
    tl->addWidget(btnDelTable);
    m_pages->addTab(tags, QStringLiteral("删除HTML标签"));

    // 删除HTML代码
    auto *cut = new QWidget(m_pages);
    auto *cl = new QVBoxLayout(cut);
    auto *codeRow = new QHBoxLayout;
    m_edtCode = named(new QLineEdit(config.text(kSection, QStringLiteral("edtCode")), cut), QStringLiteral("edtCode"));
    codeRow->addWidget(new QLabel(QStringLiteral("HTML代码："), cut));
    codeRow->addWidget(m_edtCode);
    cl->addLayout(codeRow);
    m_chkIncludeCode = named(new QCheckBox(QStringLiteral("包含代码"), cut), QStringLiteral("chkIncludeCode"));
    cl->addWidget(m_chkIncludeCode);
    QPushButton *btnDelBefore = button(cut, QStringLiteral("btnDelBefore"), QStringLiteral("删除此代码之前的内容"));
    QPushButton *btnDelafter = button(cut, QStringLiteral("btnDelafter"), QStringLiteral("删除此代码之后的内容"));
    cl->addWidget(btnDelBefore);
    cl->addWidget(btnDelafter);
    m_pages->addTab(cut, QStringLiteral("删除HTML代码"));

    // 代码替换
    auto *repl = new QWidget(m_pages);
    auto *rpl = new QVBoxLayout(repl);
    auto *boxes = new QHBoxLayout;
    m_mmoSource = named(new QPlainTextEdit(wordList(App::kEditDescReplaceOld), repl), QStringLiteral("mmoSource"));
    m_mmoNew = named(new QPlainTextEdit(wordList(App::kEditDescReplaceNew), repl), QStringLiteral("mmoNew"));
    boxes->addWidget(m_mmoSource);
    boxes->addWidget(m_mmoNew);
    rpl->addLayout(boxes, 1);
    m_lblReplace = named(new QLabel(repl), QStringLiteral("lblReplace"));
    rpl->addWidget(m_lblReplace);
    auto *replRow = new QHBoxLayout;
    QPushButton *btnExportS = button(repl, QStringLiteral("btnExportS"), QStringLiteral("<导入"));
    m_chkLine = named(new QCheckBox(QStringLiteral("分行批量替换"), repl), QStringLiteral("chkLine"));
    // Line mode is kept under ReplaceCode_Line, not under the check box's object name.
    m_chkLine->setChecked(config.flag(kSection, QStringLiteral("ReplaceCode_Line")));
    auto *rgEditTar = named(new QGroupBox(repl), QStringLiteral("rgEditTar"));
    auto *tarl = new QHBoxLayout(rgEditTar);
    m_rbDesc = new QRadioButton(QStringLiteral("编辑宝贝描述"), rgEditTar);
    m_rbSelling = new QRadioButton(QStringLiteral("编辑宝贝卖点"), rgEditTar);
    tarl->addWidget(m_rbDesc);
    tarl->addWidget(m_rbSelling);
    QPushButton *btnReplaceCode = button(repl, QStringLiteral("btnReplaceCode"), QStringLiteral("开始替换"));
    replRow->addWidget(btnExportS);
    replRow->addWidget(m_chkLine);
    replRow->addWidget(rgEditTar);
    replRow->addWidget(btnReplaceCode);
    rpl->addLayout(replRow);
    connect(m_chkLine, &QCheckBox::toggled, this, &TFmEditDesc::lineModeChanged);
    // Sets the hint once for the loaded state; later toggles call it again.
    lineModeChanged();
    m_pages->addTab(repl, QStringLiteral("代码替换"));

    // Type 1 opens on the replace page aimed at selling points; any other value opens the links
    // page aimed at descriptions.
    if (descType == 1) {
        m_pages->setCurrentWidget(repl);
        m_rbSelling->setChecked(true);
    } else {
        m_pages->setCurrentWidget(links);
        m_rbDesc->setChecked(true);
    }

    m_runner = new EditRunner(checkedIds, this);
    root->addWidget(m_runner, 1);
    // Only the pages are disabled while running; the runner widget stays enabled.
    connect(m_runner, &EditRunner::runningChanged, m_pages, [this](bool running) { m_pages->setEnabled(!running); });

    connect(btnDelHref, &QPushButton::clicked, this, [this] { run(int(A::RemoveLinks)); });
    connect(btnDelHrefHTML, &QPushButton::clicked, this, [this] { run(int(A::RemoveLinksWithContent)); });
    connect(btnAddProp, &QPushButton::clicked, this, [this] { run(int(A::AddProperties)); });
    connect(btnAddTitle, &QPushButton::clicked, this, [this] { run(int(A::AddHiddenTitle)); });
    connect(btnACode, &QPushButton::clicked, this, [this] { run(int(A::InsertCode)); });
    connect(btnImgStart, &QPushButton::clicked, this, [this] { run(int(A::Pictures)); });
    connect(btnDelText, &QPushButton::clicked, this, [this] { run(int(A::KeepOnlyPictures)); });
    connect(btnDelTable, &QPushButton::clicked, this, [this] { run(int(A::RemoveTables)); });
    connect(btnDelBefore, &QPushButton::clicked, this, [this] { run(int(A::CutBefore)); });
    connect(btnDelafter, &QPushButton::clicked, this, [this] { run(int(A::CutAfter)); });
    connect(btnReplaceCode, &QPushButton::clicked, this, [this] { run(int(A::Replace)); });
    // A cancelled dialog gives an empty path and the source box stays as it is.
    connect(btnExportS, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入"), QString(),
                                                          QStringLiteral("txt文件(*.txt);;所有文件(*.*)"));
        if (!path.isEmpty())
            importSource(path);
    });
}

TFmEditDesc::~TFmEditDesc()
{
    // The destructor body runs before QObject deletes the child widgets, so saveSettings still
    // reads live widgets.
    saveSettings();
}

void TFmEditDesc::saveSettings()
{
    // Settings are a convenience: a failure to keep them is not reported.
    App::Config config;
    config.setText(kSection, QStringLiteral("edtCode"), m_edtCode->text());
    // With no position checked, 0 is saved, so the next opening starts with the first position
    // checked.
    int position = 0;
    for (int i = 0; i < 4; ++i)
        if (m_rgDesc[i]->isChecked())
            position = i;
    config.setInteger(kSection, QStringLiteral("rgDesc"), position);
    config.setFlag(kSection, QStringLiteral("ReplaceCode_Line"), m_chkLine->isChecked());
    config.save();
    // Each box is split into lines by boxLines before it is stored, the reverse of wordList.
    App::writeWordList(QString::fromLatin1(App::kEditDescACode), boxLines(m_mmoACode->toPlainText()));
    App::writeWordList(QString::fromLatin1(App::kEditDescReplaceOld), boxLines(m_mmoSource->toPlainText()));
    App::writeWordList(QString::fromLatin1(App::kEditDescReplaceNew), boxLines(m_mmoNew->toPlainText()));
}

// A file that cannot be opened is ignored and the box keeps its text.
void TFmEditDesc::importSource(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        m_mmoSource->setPlainText(App::IniFile::decode(f.readAll()));
}

// For n = 3 the first two captions become 第3个图前 and 第3个图后; the top and bottom positions name no
// picture.
void TFmEditDesc::pictureNumberChanged(int n)
{
    m_rgDesc[0]->setText(QStringLiteral("第%1个图前").arg(n));
    m_rgDesc[1]->setText(QStringLiteral("第%1个图后").arg(n));
}

void TFmEditDesc::lineModeChanged()
{
    // The hint describes the mode the check box selects: line N to line N, where the last
    // right-hand line is reused, or the whole left text to the whole right text.
    m_lblReplace->setText(m_chkLine->isChecked()
                              ? QStringLiteral("左边框第N行替换为右边框第N行。如右边行数不够,将循环使用最后一行内容。")
                              : QStringLiteral("左边框的代码替换为右边框的代码。"));
}

void TFmEditDesc::run(int action)
{
    DescOptions o;
    o.action = DescAction(action);
    const auto say = [](const QString &text) { App::showMessage(App::FixCharSet(text)); };
    switch (o.action) {
    case DescAction::InsertCode: {
        // Stays -1 when no radio is checked, which stops the run with a request to choose.
        int position = -1;
        for (int i = 0; i < 4; ++i)
            if (m_rgDesc[i]->isChecked())
                position = i;
        if (position < 0)
            return say(QStringLiteral("请先选择插入代码的位置."));
        o.insertAt = InsertAt(position);
        o.pictureNumber = m_edtSImgIndex->value();
        o.code = m_mmoACode->toPlainText();
        break;
    }
    case DescAction::Pictures: {
        bool ok = false;
        // ok and both combos are checked together below, so "0", "-2", "x" or an unchosen combo
        // all get the same message.
        o.pictureCount = m_edtImgCount->text().trimmed().toInt(&ok);
        if (m_cbbImgAct->currentIndex() < 0 || m_cbbImgPos->currentIndex() < 0 || !ok || o.pictureCount < 1)
            return say(QStringLiteral("请选择正确的执行方式"));
        // Index 0 means delete or front, and 1 means keep or back. Example: delete, back and "2"
        // become Delete, Back, 2.
        o.pictureAction = m_cbbImgAct->currentIndex() == 0 ? PictureAction::Delete : PictureAction::Keep;
        o.pictureEnd = m_cbbImgPos->currentIndex() == 0 ? PictureEnd::Front : PictureEnd::Back;
        break;
    }
    // Both cuts share one check and the same options; the action alone picks the side.
    case DescAction::CutBefore:
    case DescAction::CutAfter:
        o.code = m_edtCode->text();
        if (o.code.isEmpty())
            return say(QStringLiteral("请先指定字符串."));
        o.includeCode = m_chkIncludeCode->isChecked();
        break;
    case DescAction::Replace:
        o.left = m_mmoSource->toPlainText();
        o.right = m_mmoNew->toPlainText();
        // Only the left box must hold text; an empty right box goes to the plan as it is.
        if (o.left.isEmpty())
            return say(QStringLiteral("左边内容不能为空。"));
        o.lineMode = m_chkLine->isChecked();
        // The target comes from the radio that descType set or that the user changed.
        o.sellingPoints = m_rbSelling->isChecked();
        break;
    // Actions with no inputs, such as removing links or tables, adding properties or the hidden
    // title, and keeping only pictures, start straight away.
    default:
        break;
    }
    // start's result is ignored; it shows its own message for an empty item list.
    m_runner->start(descPlan(o));
}

} // namespace Edit
