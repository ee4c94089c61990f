/*
 * Tests App::LoadLanguage, which takes texts from a lang.ini file in the program folder and
 * applies them to a form's controls. It uses the section named after the form's object name and
 * the keys named after its controls. A Form holds one control of each kind to check how each kind
 * takes its text. App::Language gives the same file's texts by form, key and default.
 */
#include "ProgramFolder.h"
#include "app/Language.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A small form with one control of each kind, named as the forms name theirs.
struct Form {
    QWidget form;
    QPushButton *btnDown = new QPushButton(QStringLiteral("下载"), &form);
    QLabel *lblInfo = new QLabel(QStringLiteral("info"), &form);
    QToolButton *tbHelp = new QToolButton(&form);
    QGroupBox *rgType = new QGroupBox(QStringLiteral("type"), &form);
    QRadioButton *item0 = new QRadioButton(QStringLiteral("r0"), rgType);
    QRadioButton *item1 = new QRadioButton(QStringLiteral("r1"), rgType);
    QLineEdit *edtURL = new QLineEdit(QStringLiteral("http://a"), &form);
    QLabel *edtURLLabel = new QLabel(QStringLiteral("地址"), &form);
    QPlainTextEdit *mmoLog = new QPlainTextEdit(QStringLiteral("log"), &form);
    QAction *mnuExit = new QAction(QStringLiteral("退出"), &form);

    Form()
    {
        form.setObjectName(QStringLiteral("FmMain"));
        form.setWindowTitle(QStringLiteral("design"));
        btnDown->setObjectName(QStringLiteral("btnDown"));
        lblInfo->setObjectName(QStringLiteral("lblInfo"));
        tbHelp->setObjectName(QStringLiteral("tbHelp"));
        tbHelp->setText(QStringLiteral("help"));
        rgType->setObjectName(QStringLiteral("rgType"));
        // Marks the group box so its items can be set by keys such as rgType_Item1.
        rgType->setProperty("radioGroup", true);
        edtURL->setObjectName(QStringLiteral("edtURL"));
        // Ties this label to the edit named edtURL; the edit's key sets the label's text, not the
        // edit's.
        edtURLLabel->setProperty("labelFor", QStringLiteral("edtURL"));
        mmoLog->setObjectName(QStringLiteral("mmoLog"));
        mnuExit->setObjectName(QStringLiteral("mnuExit"));
    }
};

} // namespace

TEST(Language, MissingFileOrSectionChangesOnlyTheCaption)
{
    ProgramFolder folder(false);
    // Two passes: with no lang.ini, and with a file whose only section is for another form.
    for (const QByteArray &lang : {QByteArray(), QByteArray("[FmOther]\nCaption=x\nbtnDown=y\n")}) {
        if (!lang.isEmpty())
            folder.write(QStringLiteral("lang.ini"), lang);
        Form f;
        App::LoadLanguage(&f.form);
        // The caption always gets the program's own title, here the same in both passes.
        EXPECT_EQ(f.form.windowTitle(), QStringLiteral("Velnor宝贝下载软件"));
        EXPECT_EQ(f.btnDown->text(), QStringLiteral("下载"));
        EXPECT_EQ(f.rgType->title(), QStringLiteral("type"));
    }
}

TEST(Language, SectionSetsTheNamedControlsAndLeavesTheOthers)
{
    ProgramFolder folder(false);
    // File name and section name differ in case from "lang.ini" and "FmMain", and both are still
    // found.
    folder.write(QStringLiteral("Lang.INI"),
                 QByteArray("[fmmain]\n"
                            "btnDown=开始下载\n"
                            "tbHelp=帮助\n"
                            "rgType_Caption=类型\n"
                            "rgType_Item1=第二项\n"
                            "edtURL=网址\n"
                            "mmoLog=日志\n"
                            "mnuExit=关闭\n"
                            "lvItems_Column_2=价格\n"));
    Form f;
    App::LoadLanguage(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("Velnor宝贝下载软件"));
    EXPECT_EQ(f.btnDown->text(), QStringLiteral("开始下载"));
    EXPECT_EQ(f.lblInfo->text(), QStringLiteral("info"));
    EXPECT_EQ(f.tbHelp->text(), QStringLiteral("帮助"));
    // The tool button gets the text as its tooltip as well.
    EXPECT_EQ(f.tbHelp->toolTip(), QStringLiteral("帮助"));
    EXPECT_EQ(f.rgType->title(), QStringLiteral("类型"));
    EXPECT_EQ(f.item0->text(), QStringLiteral("r0"));
    EXPECT_EQ(f.item1->text(), QStringLiteral("第二项"));
    EXPECT_EQ(f.edtURLLabel->text(), QStringLiteral("网址"));   // the label of the labeled edit
    EXPECT_EQ(f.edtURL->text(), QStringLiteral("http://a"));
    EXPECT_EQ(f.mmoLog->toPlainText(), QStringLiteral("日志"));
    EXPECT_EQ(f.mnuExit->text(), QStringLiteral("关闭"));

    const App::Language lang;
    // Keys that no control has can still be read; a missing key gives the default.
    EXPECT_EQ(lang.text(QStringLiteral("FmMain"), QStringLiteral("lvItems_Column_2"), QStringLiteral("d")), QStringLiteral("价格"));
    EXPECT_EQ(lang.text(QStringLiteral("FmMain"), QStringLiteral("lvItems_Column_3"), QStringLiteral("d")), QStringLiteral("d"));

    folder.write(QStringLiteral("Lang.INI"), QByteArray("[FmMain]\nCaption=我的软件\n"));
    App::LoadLanguage(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("我的软件"));
    // The new file has no key for btnDown, so the text set by the first load stays.
    EXPECT_EQ(f.btnDown->text(), QStringLiteral("开始下载"));
}
