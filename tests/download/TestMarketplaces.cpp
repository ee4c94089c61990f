// The marketplace registry: what the window's buttons and `karvelo-cli
// download` find there, and a start check that refuses without side effects.
#include "app/ProgramFolder.h"
#include "download/registry/Marketplaces.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

// The registry lists Taobao first, and looking up each entry's id returns that same entry, while
// an unknown id gives nullptr.
TEST(Marketplaces, EachIsFoundByItsIdAndOwnsOneButton)
{
    const QList<const Download::Marketplace *> &all = Download::marketplaces();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first()->id(), "taobao");
    EXPECT_EQ(all.first()->buttonName(), "btnTaobao");
    // Sets collapse duplicates, so their sizes equal the list's size only when every id and every
    // button name is distinct.
    QSet<QString> ids, buttons;
    for (const Download::Marketplace *m : all) {
        EXPECT_EQ(Download::marketplace(m->id()), m);
        ids << m->id();
        buttons << m->buttonName();
    }
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(buttons.size(), all.size());
    EXPECT_EQ(Download::marketplace("nosuch"), nullptr);
}

// Fresh options carry the dialog's defaults and are refused as an empty run; checking them leaves
// DataPath empty and creates no data or Log folder.
TEST(Marketplaces, AnEmptyRunIsRefusedWithItsMessageAndTouchesNothing)
{
    ProgramFolder folder;
    for (const Download::Marketplace *m : Download::marketplaces()) {
        SCOPED_TRACE(m->id().toStdString());
        const std::unique_ptr<Download::CommonOptions> o = m->newOptions();
        EXPECT_EQ(o->DItemCount, 100000);   // the dialog's defaults
        EXPECT_TRUE(o->DescAddTitle);
        const QString refusal = m->checkOptions(*o);
        EXPECT_FALSE(refusal.isEmpty());
        EXPECT_TRUE(o->DataPath.isEmpty());
        EXPECT_FALSE(folder.exists("data"));
        EXPECT_FALSE(folder.exists("Log"));
    }
    // Taobao's refusal is the exact message about the missing shop address.
    EXPECT_EQ(Download::marketplace("taobao")->checkOptions(*Download::marketplace("taobao")->newOptions()),
              "您还没有填写店铺地址");
}

// Taobao's own flags are declared on the parser, then readFlags turns them into options or returns
// a problem, whose start is compared.
TEST(Marketplaces, FlagsOfTheirOwnAreReadIntoTheirOptions)
{
    const Download::Marketplace *taobao = Download::marketplace("taobao");
    ASSERT_NE(taobao, nullptr);
    struct Case { QStringList args; const char *problem; };
    const Case cases[] = {
        {{"--shop", "https://shop1.taobao.com/"}, ""},
        {{"--shop", "https://shop1.taobao.com/", "--seller", "x"}, "give exactly one of"},
        {{}, "give exactly one of"},
        {{"--list", "/dev/null"}, "--list needs --list-kind"},
        {{"--list", "/dev/null", "--list-kind", "town"}, "--list-kind: seller, shop, category, item or search"},
        {{"--items", "/nonexistent/items.txt"}, "cannot read /nonexistent/items.txt"},
        {{"--shop", "https://shop1.taobao.com/", "--start-page", "two"}, "--start-page needs a number"},
    };
    for (const Case &c : cases) {
        QCommandLineParser p;
        taobao->declareFlags(p);
        // Parsing succeeds for every case, even "--start-page two", so each refusal below comes
        // from readFlags.
        ASSERT_TRUE(p.parse(QStringList{"karvelo-cli"} + c.args)) << p.errorText().toStdString();
        const std::unique_ptr<Download::CommonOptions> o = taobao->newOptions();
        // Notes written to err are gathered but not checked.
        QString notes;
        QTextStream err(&notes);
        const QString problem = taobao->readFlags(p, *o, err);
        // An empty expected problem means readFlags must return an empty string.
        if (*c.problem)
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.problem))) << problem.toStdString();
        else
            EXPECT_EQ(problem, QString());
    }
}
