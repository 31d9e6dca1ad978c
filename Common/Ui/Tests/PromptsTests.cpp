/*
 * Checks ScriptedPrompts, which answers questions from a queue filled beforehand instead of
 * opening dialogs. ScopedPrompts makes it the service that prompts() returns until the scope ends.
 * Questions are recorded in asked(), so a test can look at their text and buttons afterwards.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Ui/Prompts.h"
#include "Ui/ScriptedPrompts.h"

using namespace Ui;

namespace {
// A command that asks before it acts, as the client's commands do.
bool removeRows(int& rows) {
  // The rows are touched only after a yes. The notice that follows is a message of its own and
  // uses up another answer.
  if (!prompts().confirm("Remove the marked rows?")) return false;
  rows = 0;
  prompts().notice("Rows removed.");
  return true;
}
}  // namespace

TEST(ScriptedPrompts, AnswersQuestionsWithoutAWindow) {
  ScriptedPrompts scripted;
  ScopedPrompts use(scripted);
  // The No serves the first call, which stops there. The Yes and the Ok serve the question and the
  // notice of the second call, which makes three recorded messages.
  scripted.answerMessage(ModalResult::No);
  scripted.answerMessage(ModalResult::Yes);
  scripted.answerMessage(ModalResult::Ok);
  int rows = 3;
  EXPECT_FALSE(removeRows(rows));
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(removeRows(rows));
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(scripted.asked().size(), 3u);
  EXPECT_EQ(scripted.asked()[0].text, "Remove the marked rows?");
  EXPECT_EQ(scripted.asked()[0].buttons, mbYes | mbNo);
  EXPECT_EQ(scripted.asked()[0].messageKind, MessageKind::Warning);
  EXPECT_EQ(scripted.asked()[2].buttons, unsigned(mbOK));
  EXPECT_TRUE(scripted.allAnswersUsed());
}

TEST(ScriptedPrompts, InputFilesAndColours) {
  ScriptedPrompts scripted;
  ScopedPrompts use(scripted);
  // An empty optional stands for a cancelled dialog: inputText returns false and value keeps its
  // old text.
  scripted.answerInput(std::nullopt);
  scripted.answerInput("needle");
  scripted.answerFile("/tmp/a.pdf");
  scripted.answerColor(0x123456u);
  std::string value = "old";
  EXPECT_FALSE(prompts().inputText("Find", "Find Text", value));
  EXPECT_EQ(value, "old");
  EXPECT_TRUE(prompts().inputText("Find", "Find Text", value));
  EXPECT_EQ(value, "needle");
  EXPECT_EQ(prompts().saveFileName("Save", "", "*.pdf"), "/tmp/a.pdf");
  EXPECT_EQ(prompts().chooseColor(0), 0x123456u);
  // A colour dialog with custom colours keeps them with the question.
  scripted.answerColor(std::nullopt);
  EXPECT_EQ(prompts().chooseColor(0, {0x0000FFu, 0x00FF00u}), std::nullopt);
  EXPECT_EQ(scripted.asked().back().customColours, (std::vector<Color>{0x0000FFu, 0x00FF00u}));
}

TEST(ScriptedPrompts, AnUnscriptedQuestionFailsTheTest) {
  ScriptedPrompts scripted;
  ScopedPrompts use(scripted);
  // The queued answer is for an input, so it does not fit a yes or no question. The question
  // throws and the answer stays unused.
  scripted.answerInput("x");
  EXPECT_THROW(prompts().confirm("Sure?"), std::logic_error);
  EXPECT_FALSE(scripted.allAnswersUsed());
}

TEST(ScriptedPrompts, ScopeRestoresThePreviousService) {
  // Services are compared by address. Scopes nest, and each puts back the one that was active when
  // it began.
  Prompts* qt = &prompts();
  {
    ScriptedPrompts outer;
    ScopedPrompts a(outer);
    {
      ScriptedPrompts inner;
      ScopedPrompts b(inner);
      EXPECT_EQ(&prompts(), &inner);
    }
    EXPECT_EQ(&prompts(), &outer);
  }
  EXPECT_EQ(&prompts(), qt);
}
