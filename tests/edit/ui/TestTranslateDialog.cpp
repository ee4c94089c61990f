// The translation dialog on a fake translation page in the real browser
// engine, offscreen, reached through the program's proxy: the result arrives
// a while after the click, after "正在翻译...".
#include "app/Config.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Prompt.h"
#include "app/ShopData.h"
#include "app/ui/JobPanel.h"
#include "edit/ui/TFmTranslate.h"
#include "support/EngineAtMarket.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

// On submit the page shows 正在翻译..., and only 700 ms later writes the language pair from the
// address hash plus the upper-cased text. A result can therefore be told apart from the
// placeholder and from its input. Empty input clears the box.
const QByteArray kPage = R"PAGE(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<input type="checkbox" id="gt-otf-switch" checked>
<textarea id="source"></textarea>
<button id="gt-submit" onclick="submitText()">翻译</button>
<span id="result_box"></span><div id="gt-res-error"></div>
<script>
function submitText() {
  var box = document.getElementById('result_box');
  var text = document.getElementById('source').value;
  var pair = location.hash;
  if (!text) { box.innerText = ''; return; }
  box.innerText = '正在翻译...';
  setTimeout(function () { box.innerText = pair + '[' + text.toUpperCase() + ']'; }, 700);
}
</script></body></html>)PAGE";

} // namespace

TEST(TranslateDialog, TranslatesTheCheckedRowsOnThePageInTheEngine)
{
    ProgramFolder folder;
    App::ScriptedPrompt prompt;
    App::PromptGuard guard(&prompt);
    ::Test::EngineAtMarket at;
    ::Test::FakeMarket::Response page = ::Test::FakeMarket::html(kPage);
    page.contentType = "text/html; charset=utf-8";
    // The hash is never sent to the server, so the root route serves every language pair the
    // dialog opens.
    at.market().route(QStringLiteral("translate.google.cn"), QStringLiteral("/"), page);
    ASSERT_TRUE(at.settle());
    ShopData::addShop("S", QStringLiteral("店"));
    const qint64 a = ShopData::addItem("S", QStringLiteral("red dress"), 1, {{"description", "<p>long</p>"}});
    const qint64 b = ShopData::addItem("S", QStringLiteral("blue"), 1, {{"description", "x"}});

    {
        // A dialog with no items refuses to start and says so through the prompt, with no other
        // message.
        TFmTranslate empty({});
        empty.findChild<QPushButton *>(QStringLiteral("btnStartTanslate"))->click();
        EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("当前没有可翻译的宝贝!")});
    }

    // Only the first item is checked, so the second's title must stay as it was.
    TFmTranslate dlg({{a, true}, {b, false}});
    // Short pauses keep the run quick, while the 200 ms poll still spans the page's 700 ms delay,
    // so the dialog must wait past the placeholder.
    TranslatePacing pacing;
    pacing.afterOpenMs = pacing.beforeItemMs = pacing.betweenTextsMs = 50;
    pacing.clearMs = pacing.afterTextMs = pacing.afterSubmitMs = pacing.settleMs = 50;
    pacing.pollMs = 200;
    dlg.setPacing(pacing);
    dlg.findChild<QRadioButton *>(QStringLiteral("rbTrans3"))->setChecked(true);   // 英-->中
    EXPECT_EQ(dlg.pageAddress(), QStringLiteral("https://translate.google.cn/#en/zh-CN/"));
    auto *start = dlg.findChild<QPushButton *>(QStringLiteral("btnStartTanslate"));
    start->click();
    EXPECT_FALSE(start->isEnabled());   // no pass inside a pass
    ASSERT_TRUE(dlg.panel()->waitForEnd(120000));
    const QString log = dlg.panel()->logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" 1,成功: #en/zh-CN/[RED DRESS]"))) << log.toStdString();
    // Read back from the database, not from the dialog.
    const QVariantMap row = App::ItemStore(App::db()).row(a, {"title", "description"});
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("#en/zh-CN/[RED DRESS]"));
    // The description is translated as its raw HTML text.
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("#en/zh-CN/[<P>LONG</P>]"));
    EXPECT_EQ(App::ItemStore(App::db()).row(b, {"title"}).value("title").toString(), QStringLiteral("blue"));
    // The description is the last text submitted, after the title.
    EXPECT_EQ(TFmTranslate::lastResult().lastSource, QStringLiteral("<p>long</p>"));
    // Enabled again once the run has ended.
    EXPECT_TRUE(start->isEnabled());
}
