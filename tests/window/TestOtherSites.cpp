// "复制其它" end to end, offscreen: the main window opens the chooser, a site's
// dialog copies a category from the fake site, and once the chooser has
// closed the shop tree shows the new shop.
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"
#include "download/sites/mytime51/MyTimeFixtures.h"
#include "window/FmMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

bool treeShows(const QTreeView *tree, const QString &text)
{
    const QAbstractItemModel *m = tree->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString().contains(text))
            return true;
    return false;
}

} // namespace

TEST(OtherSites, ACategoryCopiedThroughTheChooserShowsInTheShopTree)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard{&prompt};
    ::Test::FakeMarket market;
    MyTimeFixtures::serve(market, 1);
    Window::TFmMain w;
    ASSERT_TRUE(w.FormCreate());
    w.show();
    QPushButton *other = w.button(QStringLiteral("btnOther"));
    ASSERT_TRUE(other->isEnabled());
    EXPECT_FALSE(treeShows(w.shopTree(), QStringLiteral("手表")));

    QString chooserTitle, siteTitle;
    QTimer::singleShot(0, [&] {
        QWidget *chooser = QApplication::activeModalWidget();
        ASSERT_NE(chooser, nullptr);
        chooserTitle = chooser->windowTitle();
        QTimer::singleShot(0, [&] {
            QWidget *site = QApplication::activeModalWidget();
            ASSERT_NE(site, nullptr);
            siteTitle = site->windowTitle();
            // The dialog closes once its run has ended.
            QObject::connect(site->findChild<App::JobPanel *>(), &App::JobPanel::ended, site,
                             [site] { QTimer::singleShot(0, site, &QWidget::close); });
            site->findChild<QLineEdit *>(QStringLiteral("edtCatURL"))->setText(MyTimeFixtures::kCategory);
            site->findChild<QPushButton *>(QStringLiteral("btnDown"))->click();
        });
        chooser->findChild<QPushButton *>(QStringLiteral("btn51mytime"))->click();
        chooser->close();
    });
    other->click();
    EXPECT_EQ(chooserTitle, "下载其它---接受定做,请联系软件商");
    EXPECT_EQ(siteTitle, "下载51mytime");
    EXPECT_TRUE(treeShows(w.shopTree(), QStringLiteral("手表")));
}
