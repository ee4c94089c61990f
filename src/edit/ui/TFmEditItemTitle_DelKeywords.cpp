/*
 * Edits a keyword list and runs it against the titles of the checked items through this dialog's
 * own EditRunner. The list is loaded from the stored word list when the dialog is built and
 * written back in the destructor, so edits made here persist between openings. Both run buttons
 * build a TitleOptions from the list, the case option and an optional front-of-title limit, then
 * start titlePlan's result. The two example buttons only append sample lines to the list.
 */
#include "TFmEditItemTitle_DelKeywords.h"

#include "EditRunner.h"
#include "app/IniFile.h"
#include "app/WordList.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Edit {

namespace {
QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

TFmEditItemTitle_DelKeywords::TFmEditItemTitle_DelKeywords(const QList<qint64> &checkedIds, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("宝贝标题关键字处理"));
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("关键字列表："), this));
    m_mmoKey = new QPlainTextEdit(this);
    m_mmoKey->setObjectName(QStringLiteral("mmoKey"));
    // The stored list is shown one entry per line; saveList and run read it back through boxLines.
    m_mmoKey->setPlainText(App::readWordList(QString::fromLatin1(App::kEditTitleKeywords)).join(u'\n'));
    left->addWidget(m_mmoKey, 1);
    auto *examples = new QHBoxLayout;
    QPushButton *btn1 = button(this, QStringLiteral("btn1"), QStringLiteral("1、添加例子"));
    QPushButton *btnAddCase2 = button(this, QStringLiteral("btnAddCase2"), QStringLiteral("2、添加例子"));
    examples->addWidget(btn1);
    examples->addWidget(btnAddCase2);
    left->addLayout(examples);
    root->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *kind = new QGroupBox(QStringLiteral("检测类型"), this);
    auto *kl = new QVBoxLayout(kind);
    auto *rbTitle = new QRadioButton(QStringLiteral("检测全标题"), kind);
    rbTitle->setObjectName(QStringLiteral("rbTitle"));
    rbTitle->setChecked(true);
    auto *front = new QHBoxLayout;
    m_rbPos = new QRadioButton(QStringLiteral("检测标题前面"), kind);
    m_rbPos->setObjectName(QStringLiteral("rbPos"));
    m_edtChrCount = new QLineEdit(QStringLiteral("60"), kind);
    m_edtChrCount->setObjectName(QStringLiteral("edtChrCount"));
    front->addWidget(m_rbPos);
    front->addWidget(m_edtChrCount);
    front->addWidget(new QLabel(QStringLiteral("个字符"), kind));
    kl->addWidget(rbTitle);
    kl->addLayout(front);
    right->addWidget(kind);
    m_chkIngCase = new QCheckBox(QStringLiteral("忽略大小写"), this);
    m_chkIngCase->setObjectName(QStringLiteral("chkIngCase"));
    right->addWidget(m_chkIngCase);
    QPushButton *btnStartDel = button(this, QStringLiteral("btnStartDel"), QStringLiteral("开始删改标题关键字"));
    QPushButton *btnOnlySaveKeys = button(this, QStringLiteral("btnOnlySaveKeys"), QStringLiteral("标题只保留关键字"));
    QPushButton *btnImportKeys = button(this, QStringLiteral("btnImportKeys"), QStringLiteral("导入关键字"));
    QPushButton *btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    for (QPushButton *b : {btnStartDel, btnOnlySaveKeys, btnImportKeys, btnClose})
        right->addWidget(b);
    m_runner = new EditRunner(checkedIds, this);
    right->addWidget(m_runner, 1);
    root->addLayout(right, 1);

    // Both example buttons share m_example and increment it before use, so numbers keep rising
    // across them: clicking 1 and then 2 appends 删除关键字1 and then 替换关键字2==>新关键字2, since %1 fills
    // both places in the second sample.
    connect(btn1, &QPushButton::clicked, this,
            [this] { m_mmoKey->appendPlainText(QStringLiteral("删除关键字%1").arg(++m_example)); });
    connect(btnAddCase2, &QPushButton::clicked, this, [this] {
        ++m_example;
        m_mmoKey->appendPlainText(QStringLiteral("替换关键字%1==>新关键字%1").arg(m_example));
    });
    connect(btnStartDel, &QPushButton::clicked, this, [this] { run(false); });
    connect(btnOnlySaveKeys, &QPushButton::clicked, this, [this] { run(true); });
    connect(btnImportKeys, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入关键字"), QString(),
                                                          QStringLiteral("txt文件(*.txt);;所有文件(*.*)"));
        if (!path.isEmpty())
            importKeys(path);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Saving in the destructor covers every way the dialog closes, including the close button.
TFmEditItemTitle_DelKeywords::~TFmEditItemTitle_DelKeywords()
{
    saveList();
}

void TFmEditItemTitle_DelKeywords::saveList()
{
    const QStringList lines = boxLines(m_mmoKey->toPlainText());
    // An empty box leaves the stored list as it was rather than clearing it.
    if (!lines.isEmpty())
        App::writeWordList(QString::fromLatin1(App::kEditTitleKeywords), lines);
}

// Replaces the whole box with the decoded file; if the file cannot be opened, the box is left
// untouched.
void TFmEditItemTitle_DelKeywords::importKeys(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        m_mmoKey->setPlainText(App::IniFile::decode(f.readAll()));
}

void TFmEditItemTitle_DelKeywords::run(bool keepOnly)
{
    TitleOptions o;
    o.action = keepOnly ? TitleAction::KeepKeywords : TitleAction::KeywordRules;
    o.keywordLines = boxLines(m_mmoKey->toPlainText());
    o.ignoreCase = m_chkIngCase->isChecked();
    // The front limit is set only when the front option is chosen; otherwise keywordFront keeps
    // its TitleOptions default. A missing, non-numeric or non-positive entry becomes 60, so "0" or
    // "x" gives 60 and "25" gives 25, and the field itself is not rewritten.
    if (m_rbPos->isChecked()) {
        bool ok = false;
        const int n = m_edtChrCount->text().trimmed().toInt(&ok);
        o.keywordFront = ok && n > 0 ? n : 60;
    }
    // Records from an earlier run are cleared before each start.
    m_runner->clearRecords();
    m_runner->start(titlePlan(o));
}

} // namespace Edit
