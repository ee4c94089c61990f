/*
 * Compares two saved download records of shops to list the items that appeared and the items that
 * disappeared between them. The first combo lists every shop; choosing one fills the second combo
 * with only the shops laterShops returns for it, kept in m_later as indices into m_shops. start()
 * reloads both shops' rows from the database, recounts them, lets compareProblem reject the pair,
 * then appends compareDownloads' lines to the two memos and shows its summary in the status bar.
 */
#include "TFmItemCompare.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/Prompt.h"
#include "edit/ShopCompare.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace Edit {

TFmItemCompare::TFmItemCompare(const QList<App::TShop> &shops, QWidget *parent)
    : QDialog(parent), m_shops(shops)
{
    setWindowTitle(QStringLiteral("新上/下架检测 - 可检测他人网店新增或下架了哪些宝贝"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_cbbShop1 = new QComboBox(this);
    m_cbbShop1->setObjectName(QStringLiteral("cbbShop1"));
    m_cbbShop2 = new QComboBox(this);
    m_cbbShop2->setObjectName(QStringLiteral("cbbShop2"));
    m_lblShop1Info = new QLabel(QStringLiteral("请选择要作对比的店铺"), this);
    m_lblShop1Info->setObjectName(QStringLiteral("lblShop1Info"));
    m_lblShop2Info = new QLabel(QStringLiteral("请先选择第一次下载记录的店铺"), this);
    m_lblShop2Info->setObjectName(QStringLiteral("lblShop2Info"));
    grid->addWidget(new QLabel(QStringLiteral("第一次下载记录"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("第二次下载记录"), this), 0, 1);
    grid->addWidget(m_cbbShop1, 1, 0);
    grid->addWidget(m_cbbShop2, 1, 1);
    grid->addWidget(m_lblShop1Info, 2, 0);
    grid->addWidget(m_lblShop2Info, 2, 1);
    root->addLayout(grid);
    auto *btnStart = new QPushButton(QStringLiteral("开始对比检测"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    m_chkOnlyUrl = new QCheckBox(QStringLiteral("仅列出链接"), this);
    m_chkOnlyUrl->setObjectName(QStringLiteral("chkOnlyshowurl"));
    auto *row = new QHBoxLayout;
    row->addWidget(btnStart);
    row->addWidget(m_chkOnlyUrl);
    row->addStretch(1);
    root->addLayout(row);
    auto *memos = new QGridLayout;
    m_mmoNew = new QPlainTextEdit(this);
    m_mmoNew->setObjectName(QStringLiteral("mmoNew"));
    m_mmoOff = new QPlainTextEdit(this);
    m_mmoOff->setObjectName(QStringLiteral("mmoOff"));
    memos->addWidget(new QLabel(QStringLiteral("新上架的宝贝："), this), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("已经下架的宝贝："), this), 0, 1);
    memos->addWidget(m_mmoNew, 1, 0);
    memos->addWidget(m_mmoOff, 1, 1);
    root->addLayout(memos, 1);
    auto *btnClose = new QPushButton(QStringLiteral("关  闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    root->addWidget(btnClose, 0, Qt::AlignRight);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);
    root->addWidget(m_status);

    // Nothing is preselected, so a shop takes effect only through the activated signal, which
    // fires on a user's choice but not on setCurrentIndex calls.
    for (const App::TShop &s : std::as_const(m_shops))
        m_cbbShop1->addItem(s.ShopName);
    m_cbbShop1->setCurrentIndex(-1);
    connect(m_cbbShop1, &QComboBox::activated, this, &TFmItemCompare::firstChosen);
    connect(m_cbbShop2, &QComboBox::activated, this, &TFmItemCompare::secondChosen);
    connect(btnStart, &QPushButton::clicked, this, &TFmItemCompare::start);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(760, 520);
}

QString TFmItemCompare::statusText() const
{
    return m_status->currentMessage();
}

// Every new first choice resets the second combo and its label, so a second shop picked for an
// earlier first one cannot stay selected.
void TFmItemCompare::firstChosen(int index)
{
    if (index < 0 || index >= m_shops.size())
        return;
    const App::TShop &first = m_shops[index];
    m_lblShop1Info->setText(shopFacts(first));
    m_lblShop2Info->setText(QStringLiteral("请选择要与之对比的店铺."));
    m_later = laterShops(m_shops, first);
    m_cbbShop2->clear();
    for (int i : std::as_const(m_later))
        m_cbbShop2->addItem(m_shops[i].ShopName);
    m_cbbShop2->setCurrentIndex(-1);
}

void TFmItemCompare::secondChosen(int index)
{
    // The combo index is a position in m_later, not in m_shops, so it is mapped through m_later
    // before use.
    if (index < 0 || index >= m_later.size())
        return;
    m_lblShop2Info->setText(shopFacts(m_shops[m_later[index]]));
}

void TFmItemCompare::start()
{
    const int i1 = m_cbbShop1->currentIndex();
    const int i2 = m_cbbShop2->currentIndex();
    const App::TShop *first = i1 >= 0 && i1 < m_shops.size() ? &m_shops[i1] : nullptr;
    const App::TShop *second = i2 >= 0 && i2 < m_later.size() ? &m_shops[m_later[i2]] : nullptr;
    // When either combo is unset, the message comes from compareProblem given two null shops.
    if (!first || !second) {
        App::showMessage(App::FixCharSet(*compareProblem(nullptr, nullptr)));
        return;
    }
    // The counts as the database holds them now, not as the tree last showed them.
    App::TShop a = *first, b = *second;
    QList<CompareRow> rows1, rows2;
    // If either query throws, the error is shown and neither memo nor the status bar changes.
    try {
        rows1 = compareRowsOfShop(a.ShopID);
        rows2 = compareRowsOfShop(b.ShopID);
    } catch (const App::DbError &e) {
        App::showError(App::FixCharSet(QStringLiteral("发生异常:") + e.message()));
        return;
    }
    // The fresh counts go into the copies, so m_shops keeps the values it was given.
    a.ItemCount = int(rows1.size());
    b.ItemCount = int(rows2.size());
    if (const auto problem = compareProblem(&a, &b)) {
        App::showMessage(App::FixCharSet(*problem));
        return;
    }
    m_status->showMessage(QStringLiteral("正在检测..."));
    const CompareResult r = compareDownloads(rows1, rows2, m_chkOnlyUrl->isChecked());
    // A second comparison adds its lines below those of the first.
    for (const QString &line : r.offLines)
        m_mmoOff->appendPlainText(line);
    for (const QString &line : r.newLines)
        m_mmoNew->appendPlainText(line);
    // The status bar keeps the summary afterwards; statusText returns whatever message it
    // currently shows.
    m_status->showMessage(compareSummary(r));
}

} // namespace Edit
