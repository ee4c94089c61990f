/*
 * Two dialogs edit prices or stock through an EditRunner that is built with the item ids and shown
 * inside the dialog. Each button turns the controls into options and rejects bad input with a
 * message and a return. Otherwise it builds an EditPlan and starts the runner. TFmPrice with eType
 * 1 works on one selected item: it drops the plan's end message and accepts itself once a run has
 * changed something.
 */
#include "TFmPrice.h"

#include "EditRunner.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// Only eType 1 is special; any other value behaves as the checked-items case in the label, the end
// message and the auto-close.
TFmPrice::TFmPrice(const QList<qint64> &ids, int eType, QWidget *parent)
    : QDialog(parent), m_eType(eType)
{
    setWindowTitle(QStringLiteral("修改价格"));
    auto *root = new QVBoxLayout(this);
    auto *lblInfo = new QLabel(eType == 1 ? QStringLiteral("本次修改所选中的单个宝贝价格.")
                                          : QStringLiteral("本次修改所勾选中的所有宝贝价格."),
                               this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    root->addWidget(lblInfo);
    auto *rule = new QHBoxLayout;
    m_cbbType = new QComboBox(this);
    m_cbbType->setObjectName(QStringLiteral("cbbType"));
    m_cbbType->addItems({QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"), QStringLiteral("去小数"),
                         QStringLiteral("全设为")});
    // Starts with no algorithm chosen, so the user has to pick one before a Rule run can pass the
    // check in run.
    m_cbbType->setCurrentIndex(-1);
    m_edtValue = new QLineEdit(this);
    m_edtValue->setObjectName(QStringLiteral("edtValue"));
    rule->addWidget(new QLabel(QStringLiteral("算法： "), this));
    rule->addWidget(m_cbbType);
    rule->addWidget(new QLabel(QStringLiteral("值： "), this));
    rule->addWidget(m_edtValue);
    root->addLayout(rule);
    QPushButton *btnRun = button(this, QStringLiteral("btnRun"), QStringLiteral("执行"));
    QPushButton *btnSku = button(this, QStringLiteral("btnSkuToMax"), QStringLiteral("设置所有销售属性价格为最高价格"));
    QPushButton *btnPrice = button(this, QStringLiteral("btnPriceToMax"), QStringLiteral("设置宝贝一口价为销售属性最高价格"));
    QPushButton *btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    for (QPushButton *b : {btnRun, btnSku, btnPrice, btnClose})
        root->addWidget(b);
    m_runner = new EditRunner(ids, this);
    m_runner->setEmptyText(QStringLiteral("当前没有可编辑的宝贝!"));
    root->addWidget(m_runner, 1);

    // Modes travel as int and are cast back to PriceMode in run.
    connect(btnRun, &QPushButton::clicked, this, [this] { run(int(PriceMode::Rule)); });
    connect(btnSku, &QPushButton::clicked, this, [this] { run(int(PriceMode::SkuToHighest)); });
    connect(btnPrice, &QPushButton::clicked, this, [this] { run(int(PriceMode::PriceToHighest)); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // With zero changed items the single-item dialog stays open so the user can try again; the
    // checked-items dialog never closes itself.
    connect(m_runner, &EditRunner::finished, this, [this] {
        // The single item's dialog is done with its one run.
        if (m_eType == 1 && m_runner->lastChanged() > 0)
            accept();
    });
}

// Only Rule reads the combo and the value box; the two highest-price modes ignore both and go
// straight to pricePlan.
void TFmPrice::run(int mode)
{
    PriceOptions o;
    o.mode = PriceMode(mode);
    if (o.mode == PriceMode::Rule) {
        o.rule.op = priceOpFromText(m_cbbType->currentText());
        if (o.rule.op == PriceOp::None) {
            App::showMessage(App::FixCharSet(QStringLiteral("请先选择算法。")));
            return;
        }
        bool ok = false;
        // Unparsable text counts as 0 before the check. DropFraction ignores priceValueProblem's
        // verdict, so it runs even with an empty value box.
        o.rule.value = m_edtValue->text().trimmed().toDouble(&ok);
        if (!ok)
            o.rule.value = 0;
        if (const auto problem = priceValueProblem(o.rule.value); problem && o.rule.op != PriceOp::DropFraction) {
            App::showMessage(App::FixCharSet(*problem));
            return;
        }
    }
    EditPlan plan = pricePlan(o);
    // The single-item dialog closes itself after a change, so its plan shows no end message.
    if (m_eType == 1)
        plan.endMessage = nullptr;
    m_runner->start(plan);
}

TFmQuantity::TFmQuantity(const QList<qint64> &checkedIds, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("编辑宝贝数量"));
    auto *root = new QVBoxLayout(this);
    auto *rule = new QHBoxLayout;
    m_cbbAct = new QComboBox(this);
    m_cbbAct->setObjectName(QStringLiteral("cbbAct"));
    m_cbbAct->addItems({QStringLiteral("全设为"), QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"),
                        QStringLiteral("除")});
    // As in the price dialog, no operation is chosen at first.
    m_cbbAct->setCurrentIndex(-1);
    m_edtQuantity = new QLineEdit(QStringLiteral("999"), this);
    m_edtQuantity->setObjectName(QStringLiteral("edtQuantity"));
    rule->addWidget(new QLabel(QStringLiteral("请选择操作"), this));
    rule->addWidget(m_cbbAct);
    rule->addWidget(new QLabel(QStringLiteral("值："), this));
    rule->addWidget(m_edtQuantity);
    root->addLayout(rule);
    QPushButton *btnRun = button(this, QStringLiteral("btnRun"), QStringLiteral("执行"));
    QPushButton *btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    root->addWidget(btnRun);
    root->addWidget(btnClose);
    m_runner = new EditRunner(checkedIds, this);
    m_runner->setEmptyText(QStringLiteral("当前没有可编辑的宝贝!"));
    root->addWidget(m_runner, 1);
    connect(btnRun, &QPushButton::clicked, this, &TFmQuantity::run);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TFmQuantity::run()
{
    QuantityOptions o;
    o.op = quantityOpFromText(m_cbbAct->currentText());
    bool ok = false;
    // Unparsable text becomes 100 and is written back, so "abc" turns into "100" in the box before
    // validation; the box starts at 999.
    o.value = m_edtQuantity->text().trimmed().toInt(&ok);
    if (!ok)
        o.value = 100;
    m_edtQuantity->setText(QString::number(o.value));
    // quantityRuleProblem judges the op and the value together; any problem stops here, before the
    // runner starts.
    if (const auto problem = quantityRuleProblem(o.op, o.value)) {
        App::showMessage(App::FixCharSet(*problem));
        return;
    }
    m_runner->start(quantityPlan(o));
}

} // namespace Edit
