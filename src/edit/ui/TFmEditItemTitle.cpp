/*
 * Builds a tabbed dialog of title operations on the checked items and turns each button into one
 * TitleAction run. Every action button goes through run(), which gathers the inputs of all pages
 * into a TitleOptions, checks the numeric fields its action needs, and starts the runner under the
 * tabs with titlePlan's result. The runner's runningChanged signal disables the tabs while it
 * runs, so no second action can be started from them. The keyword button instead opens
 * TFmEditItemTitle_DelKeywords modally over the same ids.
 */
#include "TFmEditItemTitle.h"

#include "EditRunner.h"
#include "TFmEditItemTitle_DelKeywords.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Edit {

namespace {
// Creates a button owned by parent and gives it an object name matching the control's name in this
// form.
QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
// Same for line edits; the text defaults to empty, so only the two numeric fields start with a
// value (60).
QLineEdit *edit(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}
} // namespace

// The ids are kept in m_ids so that the keyword dialog, built anew on each click, gets the same
// ids as this dialog's runner.
TFmEditItemTitle::TFmEditItemTitle(const QList<qint64> &checkedIds, QWidget *parent)
    : QDialog(parent), m_ids(checkedIds)
{
    setWindowTitle(QStringLiteral("批量编辑宝贝标题"));
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("提示：本页所有操作都仅是编辑宝贝标题！"), this));
    auto *pages = new QTabWidget(this);
    root->addWidget(pages);

    // 标题内容过滤
    auto *filter = new QWidget(pages);
    auto *fl = new QVBoxLayout(filter);
    QPushButton *btnBatDelKeywords = button(filter, QStringLiteral("btnBatDelKeywords"), QStringLiteral("关键字批量删改(功能加强)"));
    QPushButton *btnDelNum = button(filter, QStringLiteral("btnDelNum"), QStringLiteral("一键删除标题所有数字"));
    QPushButton *btnDelLetter = button(filter, QStringLiteral("btnDelLetter"), QStringLiteral("一键删除标题所有字母"));
    fl->addWidget(btnBatDelKeywords);
    fl->addWidget(btnDelNum);
    fl->addWidget(btnDelLetter);
    auto *first = new QHBoxLayout;
    m_edtTitleChrCount = edit(filter, QStringLiteral("edtTitleChrCount"), QStringLiteral("60"));
    QPushButton *btnDelChrNum = button(filter, QStringLiteral("btnDelChrNum"), QStringLiteral("删除所有数字"));
    QPushButton *btn2 = button(filter, QStringLiteral("btn2"), QStringLiteral("删除所有字母"));
    first->addWidget(new QLabel(QStringLiteral("在标题前面"), filter));
    first->addWidget(m_edtTitleChrCount);
    first->addWidget(new QLabel(QStringLiteral("个字符内删除："), filter));
    first->addWidget(btnDelChrNum);
    first->addWidget(btn2);
    fl->addLayout(first);
    pages->addTab(filter, QStringLiteral("标题内容过滤"));

    // 添加文字
    auto *add = new QWidget(pages);
    auto *al = new QFormLayout(add);
    m_edtText = edit(add, QStringLiteral("edtText"));
    al->addRow(QStringLiteral("内容："), m_edtText);
    QPushButton *btnPre = button(add, QStringLiteral("btnAddTitle_Pre"), QStringLiteral("添加在所有宝贝标题前面"));
    QPushButton *btnLst = button(add, QStringLiteral("btnAddTitle_Lst"), QStringLiteral("添加在所有宝贝标题后面"));
    al->addRow(btnPre);
    al->addRow(btnLst);
    pages->addTab(add, QStringLiteral("添加文字"));

    // 关键字删改
    auto *replace = new QWidget(pages);
    auto *rl = new QFormLayout(replace);
    m_edtS = edit(replace, QStringLiteral("edtS"));
    m_edtD = edit(replace, QStringLiteral("edtD"));
    rl->addRow(QStringLiteral("原内容 "), m_edtS);
    rl->addRow(QStringLiteral("新内容"), m_edtD);
    QPushButton *btnReplace = button(replace, QStringLiteral("btnReplace"), QStringLiteral("替换(可将要删除的关键词替换为空白)"));
    rl->addRow(btnReplace);
    pages->addTab(replace, QStringLiteral("关键字删改"));

    // 标题乱序
    auto *order = new QWidget(pages);
    auto *ol = new QVBoxLayout(order);
    auto *rgIndex = new QGroupBox(order);
    rgIndex->setObjectName(QStringLiteral("rgIndex"));
    auto *gl = new QVBoxLayout(rgIndex);
    m_rbReverse = new QRadioButton(QStringLiteral("按关键词倒转"), rgIndex);
    auto *rbRandom = new QRadioButton(QStringLiteral("随机打乱顺序"), rgIndex);
    // Random is the default order; only the reverse button is kept as a member, because run()
    // picks the order by whether it is checked.
    rbRandom->setChecked(true);
    gl->addWidget(m_rbReverse);
    gl->addWidget(rbRandom);
    ol->addWidget(rgIndex);
    QPushButton *btnLuanXu = button(order, QStringLiteral("btnLuanXu"), QStringLiteral("打乱顺序"));
    ol->addWidget(btnLuanXu);
    pages->addTab(order, QStringLiteral("标题乱序"));

    // 长度设置
    auto *length = new QWidget(pages);
    auto *ll = new QVBoxLayout(length);
    auto *lim = new QHBoxLayout;
    m_edtTitleLength = edit(length, QStringLiteral("edtTitleLength"), QStringLiteral("60"));
    lim->addWidget(new QLabel(QStringLiteral("标题长度设置为 "), length));
    lim->addWidget(m_edtTitleLength);
    lim->addWidget(new QLabel(QStringLiteral("个字节"), length));
    ll->addLayout(lim);
    ll->addWidget(new QLabel(QStringLiteral("淘宝助理允许的标题长度为60个字节。"), length));
    QPushButton *btnDelFront = button(length, QStringLiteral("btnDelFront"), QStringLiteral("删除标题前面多余的字符"));
    QPushButton *btnDelLast = button(length, QStringLiteral("btnDelLast"), QStringLiteral("删除标题后面多余的字符"));
    ll->addWidget(btnDelFront);
    ll->addWidget(btnDelLast);
    pages->addTab(length, QStringLiteral("长度设置"));

    // The runner is added last with stretch 1, so it takes the spare height below the tabs.
    m_runner = new EditRunner(m_ids, this);
    root->addWidget(m_runner, 1);
    connect(m_runner, &EditRunner::runningChanged, pages, [pages](bool running) { pages->setEnabled(!running); });

    using A = TitleAction;
    connect(btnDelNum, &QPushButton::clicked, this, [this] { run(int(A::DeleteDigits)); });
    connect(btnDelLetter, &QPushButton::clicked, this, [this] { run(int(A::DeleteLetters)); });
    connect(btnDelChrNum, &QPushButton::clicked, this, [this] { run(int(A::DeleteDigitsInFirst)); });
    connect(btn2, &QPushButton::clicked, this, [this] { run(int(A::DeleteLettersInFirst)); });
    connect(btnPre, &QPushButton::clicked, this, [this] { run(int(A::Prefix)); });
    connect(btnLst, &QPushButton::clicked, this, [this] { run(int(A::Suffix)); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { run(int(A::Replace)); });
    connect(btnLuanXu, &QPushButton::clicked, this, [this] { run(int(A::Reorder)); });
    connect(btnDelFront, &QPushButton::clicked, this, [this] { run(int(A::CutFront)); });
    connect(btnDelLast, &QPushButton::clicked, this, [this] { run(int(A::CutBack)); });
    // Stack-allocated and modal: exec() blocks until the dialog closes, and its destructor, which
    // saves the keyword list, runs as the lambda returns.
    connect(btnBatDelKeywords, &QPushButton::clicked, this, [this] {
        TFmEditItemTitle_DelKeywords dlg(m_ids, this);
        dlg.exec();
    });
}

// Base handling first; then every showing starts with empty text, from and to fields and an empty
// runner log, while the character count and length fields keep their last values.
void TFmEditItemTitle::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_edtText->clear();
    m_edtS->clear();
    m_edtD->clear();
    m_runner->clearLog();
}

// Parses the trimmed text as an int; anything that fails to parse, such as an empty field or
// "12a", yields fallback instead.
int TFmEditItemTitle::numberOf(QLineEdit *edit, int fallback)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void TFmEditItemTitle::run(int action)
{
    TitleOptions o;
    o.action = TitleAction(action);
    // Only the two "within the first N characters" actions read the count. A bad entry falls back
    // to 0, and the field is rewritten with the value used: " 30 " becomes "30" and "abc" becomes
    // "0".
    if (o.action == TitleAction::DeleteDigitsInFirst || o.action == TitleAction::DeleteLettersInFirst) {
        o.firstChars = numberOf(m_edtTitleChrCount, 0);
        m_edtTitleChrCount->setText(QString::number(o.firstChars));
    }
    // The cut actions refuse to start without a parsable byte limit: a message is shown, the field
    // is emptied and no plan runs. Any integer that parses is passed on unchanged.
    if (o.action == TitleAction::CutFront || o.action == TitleAction::CutBack) {
        bool ok = false;
        o.byteLimit = m_edtTitleLength->text().trimmed().toInt(&ok);
        if (!ok) {
            App::showMessage(App::FixCharSet(QStringLiteral("输入字度数据不正确，请重新输入。")));
            m_edtTitleLength->clear();
            return;
        }
    }
    // These are copied on every action, so the options always carry the current contents of the
    // add, replace and order pages, whatever the action.
    o.text = m_edtText->text();
    o.from = m_edtS->text();
    o.to = m_edtD->text();
    o.order = m_rbReverse->isChecked() ? WordOrder::Reverse : WordOrder::Random;
    m_runner->start(titlePlan(o));
}

} // namespace Edit
