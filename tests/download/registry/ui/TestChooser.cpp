// The "复制其它" chooser offscreen: every site's button in row order, a click
// opening that site's dialog modally, and whether the main window must reload.
#include "app/ProgramFolder.h"
#include "download/registry/ui/ChooserButtons.h"
#include "download/registry/ui/ChooserDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <gtest/gtest.h>

using Download::ChooserButton;
using Download::TFmCustomDownload;

namespace {

// Collects the object names of the push buttons that are direct children of tbSites, in
// findChildren order. The tests compare that order with the registry's list.
QStringList buttonNames(const QWidget &chooser)
{
    QStringList names;
    const QWidget *bar = chooser.findChild<QWidget *>(QStringLiteral("tbSites"));
    for (const QPushButton *b : bar->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        names << b->objectName();
    return names;
}

} // namespace

TEST(Chooser, ButtonsOfEverySiteInRowOrder)
{
    // The registry list must be ordered by row, never decreasing, and every entry must have an
    // open callback.
    const QList<ChooserButton> all = Download::chooserButtons();
    QStringList names;
    for (int i = 0; i < all.size(); ++i) {
        names << all[i].objectName;
        if (i > 0)
            EXPECT_LE(all[i - 1].row, all[i].row) << all[i].objectName.toStdString();
        EXPECT_TRUE(bool(all[i].open)) << all[i].objectName.toStdString();
    }
    struct Own {
        const char *name;
        int row;
        const char *caption;
    };
    // Three known buttons are pinned to their row and caption.
    for (const Own &own : {Own{"btnAmazonUS", 2, "下载www.amazon.com"}, Own{"btnAmazonJP", 3, "下载www.amazon.co.jp"},
                           Own{"btn51mytime", 6, "51mytime"}}) {
        const qsizetype at = names.indexOf(QString::fromLatin1(own.name));
        ASSERT_GE(at, 0) << own.name;
        EXPECT_EQ(all[at].row, own.row);
        EXPECT_EQ(all[at].caption, QString::fromUtf8(own.caption));
    }

    TFmCustomDownload chooser;
    EXPECT_EQ(chooser.windowTitle(), "下载其它---接受定做,请联系软件商");
    EXPECT_NE(chooser.findChild<QScrollArea *>(), nullptr);
    // A chooser built with the default list shows exactly the registry's buttons, in the same
    // order.
    EXPECT_EQ(buttonNames(chooser), names);
}

TEST(Chooser, AClickOpensTheSiteDialogModally)
{
    ProgramFolder folder;
    TFmCustomDownload chooser;
    chooser.show();
    QString opened, title;
    // click() blocks while the site dialog runs modally. This zero-delay timer fires inside that
    // dialog's event loop, records its name and title, and closes it so that click() returns. If
    // no modal is up, it leaves both strings empty.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        opened = modal->objectName();
        title = modal->windowTitle();
        modal->close();
    });
    chooser.findChild<QPushButton *>(QStringLiteral("btn51mytime"))->click();
    EXPECT_EQ(opened, "FmDown51mytime");
    EXPECT_EQ(title, "下载51mytime");
    // Nothing was started there: nothing to reload.
    EXPECT_FALSE(chooser.hasStored());
}

TEST(Chooser, RemembersThatADialogStoredSomething)
{
    int opened = 0;
    // Each fake button counts its opening and returns whether its dialog stored something; only B
    // returns true.
    const QList<ChooserButton> buttons{
        {1, "btnA", "A", [&](QWidget *) { ++opened; return false; }},
        {2, "btnB", "B", [&](QWidget *) { ++opened; return true; }},
    };
    TFmCustomDownload chooser(buttons, nullptr);
    EXPECT_EQ(buttonNames(chooser), QStringList({"btnA", "btnB"}));
    chooser.findChild<QPushButton *>("btnA")->click();
    EXPECT_FALSE(chooser.hasStored());
    chooser.findChild<QPushButton *>("btnB")->click();
    // A later click on A that returns false does not clear the flag set by B, and all three clicks
    // opened a dialog.
    chooser.findChild<QPushButton *>("btnA")->click();
    EXPECT_TRUE(chooser.hasStored());
    EXPECT_EQ(opened, 3);
}
