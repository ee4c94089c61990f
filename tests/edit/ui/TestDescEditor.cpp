// The single-item description editor with its preview in the real browser engine.
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ShopData.h"
#include "edit/ui/TFmDescEditor.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using Edit::TFmDescEditor;

namespace {

const QString kShop = QStringLiteral("20240101000000000");

// The preview's document once it has caught up with the box.
QString previewHtml(TFmDescEditor &dlg, QSignalSpy &updated)
{
    EXPECT_TRUE(updated.wait(30000));
    QString html;
    bool done = false;
    dlg.preview()->page()->toHtml([&](const QString &h) {
        html = h;
        done = true;
    });
    for (int i = 0; i < 300 && !done; ++i)
        QSignalSpy(dlg.preview(), &QWebEngineView::titleChanged).wait(10);
    return html;
}

} // namespace

TEST(DescEditor, PreviewFollowsTheBoxWithoutRunningScriptsAndSaveWrites)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    ShopData::addShop(kShop, QStringLiteral("店"));
    const qint64 id = ShopData::addItem(
        kShop, QStringLiteral("标题"), 1,
        {{"description", "<p>第一版</p><script>document.title='ran'</script>"
                         "<a name=\"recommend_start_1\"></a><p>REC</p><a name=\"recommend_end_1\"></a>"}});

    TFmDescEditor dlg(id);
    QSignalSpy updated(&dlg, &TFmDescEditor::previewUpdated);
    dlg.show();
    auto *title = dlg.findChild<QLineEdit *>(QStringLiteral("edtTitle"));
    auto *desc = dlg.findChild<QPlainTextEdit *>(QStringLiteral("mmoDesc"));
    EXPECT_EQ(title->text(), QStringLiteral("标题"));
    EXPECT_TRUE(previewHtml(dlg, updated).contains(QStringLiteral("第一版")));
    EXPECT_NE(dlg.preview()->title(), QStringLiteral("ran"));

    dlg.findChild<QPushButton *>(QStringLiteral("btnDelRecommend"))->click();
    EXPECT_FALSE(desc->toPlainText().contains(QStringLiteral("REC")));
    desc->setPlainText(QStringLiteral("<p>第二版</p>"));
    EXPECT_TRUE(previewHtml(dlg, updated).contains(QStringLiteral("第二版")));

    title->setText(QStringLiteral("新标题"));
    dlg.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("保存成功")});
    const QVariantMap row = App::ItemStore(App::db()).row(id);
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("新标题"));
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("<p>第二版</p>"));
}

TEST(DescEditor, UnknownItemCannotBeSaved)
{
    ProgramFolder folder;
    TFmDescEditor dlg(424242);
    EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("edtTitle"))->text(), QStringLiteral("找不到该宝贝"));
    EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnSave"))->isEnabled());
}
