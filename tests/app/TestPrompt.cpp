/*
 * Checks the prompt layer through a scripted service that a guard installs. Answers and inputs are
 * taken in queue order, and an empty queue falls back to no or cancel. Every call, questions and
 * errors alike, is recorded with its title and message.
 */
#include "app/Prompt.h"

#include <gtest/gtest.h>

TEST(Prompt, ScriptedAnswersInOrderThenDefaultsAndRecordsTitles)
{
    App::ScriptedPrompt p;
    App::PromptGuard guard(&p);
    p.answers = {true, false};
    p.inputs = {QStringLiteral("新名")};
    EXPECT_TRUE(App::askYesNo("a?"));
    EXPECT_FALSE(App::askYesNo("b?"));
    EXPECT_FALSE(App::askYesNo("c?")); // queue empty: default "no"
    EXPECT_EQ(App::askText("t", "l").value_or("x"), QStringLiteral("新名"));
    EXPECT_FALSE(App::askText("t", "l").has_value()); // cancelled
    App::showError("坏了");
    // Six entries: three questions, two text inputs and the error.
    ASSERT_EQ(p.asked().size(), 6);
    EXPECT_EQ(p.asked()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(p.messages(), QStringList{QStringLiteral("坏了")});
}

TEST(Prompt, WithoutAServiceQuestionsAnswerNoAndInputsCancel)
{
    // With no service at all, a question answers no and a text input cancels, even when it is
    // given a default text.
    App::setPromptService(nullptr);
    EXPECT_FALSE(App::askYesNo("删除?"));
    EXPECT_FALSE(App::askText("t", "l", "x").has_value());
}
