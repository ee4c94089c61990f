/*
 * Edits the download's title-keyword list and whether it works as a black list or a white list.
 * The constructor builds the widgets and fills them from loadKeywordSettings. Sort, import and
 * export change only the editor text. Nothing is stored until 确定: btnOKClick checks the list with
 * checkKeywordSettings, shows the checked form and saves it. The dialog closes only when that
 * succeeds.
 */
#include "FmDownloadFilter.h"

#include "app/ui/Named.h"
#include "app/Prompt.h"
#include "download/taobao/DownloadSetup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Taobao {

using App::named;

TFmDownloadFilter::TFmDownloadFilter(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("下载关键字过滤设置"));
    auto *layout = new QVBoxLayout(this);
    auto *group = named(new QGroupBox(QStringLiteral("关键字类型"), this), "rgKType");
    auto *gl = new QHBoxLayout(group);
    rbBlack = named(new QRadioButton(QStringLiteral("黑名单"), group), "rbBlack");
    rbWhite = named(new QRadioButton(QStringLiteral("白名单"), group), "rbWhite");
    gl->addWidget(rbBlack);
    gl->addWidget(rbWhite);
    layout->addWidget(group);
    mmoKeywords = named(new QPlainTextEdit(this), "mmoKeywords");
    layout->addWidget(mmoKeywords);
    chkNoSpace = named(new QCheckBox(QStringLiteral("过滤前后空格"), this), "chkNoSpace");
    // Checked by default; its state is passed to checkKeywordSettings on 确定.
    chkNoSpace->setChecked(true);
    layout->addWidget(chkNoSpace);

    auto *row = new QHBoxLayout;
    auto *btnSort = new QPushButton(QStringLiteral("排序"), this);
    auto *btnImport = new QPushButton(QStringLiteral("导入关键词到列表"), this);
    auto *btnExport = new QPushButton(QStringLiteral("导出列表关键词"), this);
    row->addWidget(btnSort);
    row->addWidget(btnImport);
    row->addWidget(btnExport);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(btnSort, &QPushButton::clicked, this, &TFmDownloadFilter::btnSortClick);
    // A cancelled file dialog returns an empty name, which imports nothing.
    connect(btnImport, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("导入关键词"), QString(), QStringLiteral("文本文件(*.txt);;所有文件(*)"));
        if (!f.isEmpty())
            importFrom(f);
    });
    connect(btnExport, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("导出关键词"), QString(), QStringLiteral("文本文件(*.txt)"));
        if (!f.isEmpty() && exportTo(f))
            App::showMessage(QStringLiteral("导出成功."));
    });
    // A refusal leaves the dialog open with the user's text untouched for correction.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (btnOKClick())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const KeywordSettings s = loadKeywordSettings();
    // One keyword per line. Any stored type other than the white list checks 黑名单, so one of the
    // two buttons is always on.
    mmoKeywords->setPlainText(s.keywords.join(u'\n'));
    (s.type == KeywordWhiteList ? rbWhite : rbBlack)->setChecked(true);
}

bool TFmDownloadFilter::btnOKClick()
{
    KeywordSettings s;
    // split always yields at least one item; only a single trailing empty item from a final
    // newline is dropped. For example "a\nb\n" gives [a, b], and an empty editor gives an empty
    // list. Empty lines in between stay for the check.
    s.keywords = mmoKeywords->toPlainText().split(u'\n');
    if (!s.keywords.isEmpty() && s.keywords.last().isEmpty())
        s.keywords.removeLast();
    s.type = rbWhite->isChecked() ? KeywordWhiteList : KeywordBlackList;
    const QString refusal = checkKeywordSettings(s, chkNoSpace->isChecked());
    if (!refusal.isEmpty()) {
        App::showMessage(refusal);
        return false;
    }
    // The editor now shows the list as it was checked, which is the list that gets saved.
    mmoKeywords->setPlainText(s.keywords.join(u'\n'));
    // A failed save also keeps the dialog open, after an error message.
    if (!saveKeywordSettings(s)) {
        App::showError(QStringLiteral("保存关键字失败."));
        return false;
    }
    return true;
}

void TFmDownloadFilter::btnSortClick()
{
    // Sorts every line, empty ones included, in QStringList's case-sensitive order, so empty lines
    // come first.
    QStringList lines = mmoKeywords->toPlainText().split(u'\n');
    lines.sort();
    mmoKeywords->setPlainText(lines.join(u'\n'));
}

void TFmDownloadFilter::importFrom(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened changes nothing and shows no message.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = mmoKeywords->toPlainText();
    // A newline is added only when the text does not already end in one, so the first imported
    // keyword starts its own line. Carriage returns are removed, so CRLF files give the same lines
    // as LF files.
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    mmoKeywords->setPlainText(text + QString::fromUtf8(f.readAll()).remove(u'\r'));
}

bool TFmDownloadFilter::exportTo(const QString &path)
{
    QFile f(path);
    // Overwrites the file with the editor text as UTF-8; false only when opening or writing fails.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(mmoKeywords->toPlainText().toUtf8()) >= 0;
}

} // namespace Taobao
