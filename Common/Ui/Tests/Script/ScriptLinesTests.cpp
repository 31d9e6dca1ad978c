// Reading a UI script's lines, matching a question to an `answer` line and
// reading its result word.
#include <gtest/gtest.h>

#include "Ui/Script/ScriptDriver.h"
#include "Ui/Script/ScriptLines.h"
#include "Ui/Script/ScriptPrompts.h"
#include "Ui/Script/UnattendedAnswers.h"

using namespace Ui;
using namespace Ui::Script;

TEST(ScriptLines, EachCommandTakesItsArguments) {
  const Parsed parsed = parseScript(
      "# comment\n"
      "\n"
      "expect LoginForm\r\n"
      "set LoginForm.UserCb  Admin User \n"
      "set LoginForm.PasswordEdit\n"
      "check OptionsForm.CheckBox1 1\n"
      "select MainForm.Tabs Resources\n"
      "click LoginForm.BitBtn2\n"
      "answer Save the changes Yes\n"
      "action NewProjectAction\n"
      "menu File|Save As...\n"
      "key TaskForm.Grid Ctrl+C, Del\n"
      "drag TaskForm.Chart 10 -5 200 40\n"
      "wait-for MainForm 30\n"
      "shot pictures/main window.png\n"
      "close MainForm");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.lines.size(), 14u);
  const auto& l = parsed.lines;
  EXPECT_EQ(l[0].number, 3);
  EXPECT_EQ(l[0].command, Command::Expect);
  EXPECT_EQ(l[0].form, "LoginForm");
  // The source text is kept without the carriage return of a Windows line end.
  EXPECT_EQ(l[0].source, "expect LoginForm");
  EXPECT_EQ(l[1].form, "LoginForm");
  EXPECT_EQ(l[1].control, "UserCb");
  // Spaces around the argument are dropped, while the one inside the name stays.
  EXPECT_EQ(l[1].text, "Admin User");
  EXPECT_EQ(l[2].text, "");  // an empty text clears
  EXPECT_EQ(l[3].values[0], 1);
  EXPECT_EQ(l[4].text, "Resources");
  EXPECT_EQ(l[5].control, "BitBtn2");
  // The last word is the result and everything before it is the message, so a message may contain
  // spaces.
  EXPECT_EQ(l[6].text, "Save the changes");
  EXPECT_EQ(l[6].result, "Yes");
  // Commands such as action and menu name no form, so the whole rest of the line is their text.
  EXPECT_EQ(l[7].text, "NewProjectAction");
  EXPECT_EQ(l[8].text, "File|Save As...");
  EXPECT_EQ(l[9].text, "Ctrl+C, Del");
  EXPECT_EQ(l[10].values, (std::array<int, 4>{10, -5, 200, 40}));
  EXPECT_EQ(l[11].command, Command::WaitFor);
  EXPECT_EQ(l[11].values[0], 30);
  EXPECT_EQ(l[12].text, "pictures/main window.png");
  EXPECT_EQ(l[13].command, Command::Close);
  // The last line has no line end and must be read all the same.
  EXPECT_EQ(l[13].number, 16);
}

TEST(ScriptLines, ListPopupAndSpinVerbsTakeTheirArguments) {
  const Parsed parsed = parseScript(
      "select-also Designer.ZipColLV Task Name\n"
      "popup Designer.ColLV\n"
      "popup Designer.ColLV Name\n"
      "spin Formula.UpDown1 +3\n"
      "spin Formula.UpDown1 -2\n");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.lines.size(), 5u);
  const auto& l = parsed.lines;
  EXPECT_EQ(l[0].command, Command::SelectAlso);
  EXPECT_EQ(l[0].control, "ZipColLV");
  EXPECT_EQ(l[0].text, "Task Name");
  EXPECT_EQ(l[1].command, Command::Popup);
  // The argument of popup may be left out and is then empty, unlike that of select-also below.
  EXPECT_EQ(l[1].text, "");
  EXPECT_EQ(l[2].text, "Name");
  EXPECT_EQ(l[3].command, Command::Spin);
  // The sign gives the direction of the steps, and the plus is accepted as part of the number.
  EXPECT_EQ(l[3].values[0], 3);
  EXPECT_EQ(l[4].values[0], -2);
  // A spin needs a number other than zero, select-also needs an item and popup needs a control,
  // not just a form.
  for (const char* bad : {"spin Formula.UpDown1", "spin Formula.UpDown1 0", "spin Formula.UpDown1 up",
                          "select-also Designer.ZipColLV", "popup Designer"})
    EXPECT_NE(parseScript(bad).error, "") << bad;
}

TEST(ScriptLines, ADoubleClickHitsTheMiddleOrANamedPoint) {
  const Parsed parsed = parseScript("dblclick ProjectForm.Grid row3.image\ndblclick ProjectForm.Grid\n");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.lines.size(), 2u);
  EXPECT_EQ(parsed.lines[0].command, Command::DblClick);
  EXPECT_EQ(parsed.lines[0].control, "Grid");
  // A point name is kept as plain text here. The parser does not know which points a control has.
  EXPECT_EQ(parsed.lines[0].text, "row3.image");
  EXPECT_EQ(parsed.lines[1].text, "");
  EXPECT_NE(parseScript("dblclick ProjectForm\n").error, "") << "a control is needed";
}

TEST(ScriptLines, ADragStartsAtAPointTheControlNames) {
  const Parsed parsed = parseScript("drag ProjectForm.Chart bar3.end +48 +0\ndrag ProjectForm.Chart bar0.start -12 5\n");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.lines.size(), 2u);
  EXPECT_EQ(parsed.lines[0].control, "Chart");
  EXPECT_EQ(parsed.lines[0].text, "bar3.end");
  // The offsets of a named start go into the last two values, where the four-number form keeps X2
  // and Y2. The point name goes into text.
  EXPECT_EQ(parsed.lines[0].values[2], 48);
  EXPECT_EQ(parsed.lines[0].values[3], 0);
  EXPECT_EQ(parsed.lines[1].text, "bar0.start");
  EXPECT_EQ(parsed.lines[1].values[2], -12);
  EXPECT_EQ(parsed.lines[1].values[3], 5);
  // The first argument decides the form of the command: "bar1.end" is no number, so the message
  // asks for DX and DY and not for four numbers.
  EXPECT_EQ(parseScript("drag A.B bar1.end 5\n").error, "line 1: drag POINT needs two whole numbers DX DY");
  EXPECT_EQ(parseScript("drag A.B +1 2 3 4\n").error, "") << "a signed number is no point name";
}

TEST(ScriptLines, ABadLineIsNamedByNumberAndNothingRuns) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"expect A\nfrobnicate A.B\n", "line 2: unknown command 'frobnicate'"},
      {"set LoginForm x\n", "line 1: set needs FORM.CONTROL, not 'LoginForm'"},
      {"click .Button\n", "line 1: click needs FORM.CONTROL, not '.Button'"},
      {"check A.B yes\n", "line 1: check needs 0 or 1"},
      {"drag A.B 1 2 3\n", "line 1: drag needs four whole numbers X1 Y1 X2 Y2"},
      {"drag A.B 1 2 3 4 5\n", "line 1: unexpected '5' at the end"},
      {"answer Yes\n", "line 1: answer needs a message and a result"},
      {"wait-for A soon\n", "line 1: wait-for takes a number of seconds after the form"},
      {"wait-for A 0\n", "line 1: wait-for takes a number of seconds after the form"},
      {"expect A B\n", "line 1: unexpected 'B' at the end"},
      {"select A.B\n", "line 1: select needs an argument after the control"},
      {"shot\n", "line 1: shot needs an argument"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parseScript(c.script);
    EXPECT_EQ(parsed.error, c.error) << c.script;
    // Even the good first line of the first case is dropped. A script with an error yields no
    // lines, so it cannot be run halfway.
    EXPECT_TRUE(parsed.lines.empty()) << c.script;
  }
}

TEST(ScriptAnswers, QuestionsMatchByTextPartOrStandaloneNumber) {
  // Letter case is ignored and the caption is searched as well as the text. A pattern of digits
  // must stand alone: 26 fits "Error 26:" but neither 126 nor 260, where it is part of a longer
  // number. A star fits any question.
  struct Case {
    const char* pattern;
    const char* text;
    const char* caption;
    bool matches;
  } cases[] = {
      {"save the CHANGES", "Save the changes to Project1?", "", true},
      {"Delete", "Save the changes?", "Delete task", true},
      {"Delete", "Save the changes?", "", false},
      {"26", "Error 26: the file is locked", "", true},
      {"26", "Error 126: the file is locked", "", false},
      {"26", "Error 260", "", false},
      {"26", "", "Message 26", true},
      {"*", "anything", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(answerMatches(c.pattern, c.text, c.caption), c.matches) << c.pattern;
}

TEST(ScriptAnswers, ResultWordsAndNumbersAreTheModalResults) {
  // Words are read without regard to letter case, as "OK" and "yes" show.
  EXPECT_EQ(parseModalResult("OK"), ModalResult::Ok);
  EXPECT_EQ(parseModalResult("yes"), ModalResult::Yes);
  EXPECT_EQ(parseModalResult("YesToAll"), ModalResult::YesToAll);
  EXPECT_EQ(parseModalResult("NoToAll"), ModalResult::NoToAll);
  // A number is taken as the value of the modal result, 7 for No and 10 for YesToAll. Both 0 and
  // 11 are out of range and give no result, the same as an unknown word.
  EXPECT_EQ(parseModalResult("7"), ModalResult::No);
  EXPECT_EQ(parseModalResult("10"), ModalResult::YesToAll);
  EXPECT_EQ(parseModalResult("0"), std::nullopt);
  EXPECT_EQ(parseModalResult("11"), std::nullopt);
  EXPECT_EQ(parseModalResult("Maybe"), std::nullopt);
}

TEST(ScriptAnswers, AMessageClosedWithoutAChoiceAnswersItsCancelResult) {
  // Cancel wins where it is offered. Without it a yes or no question answers No, and a message
  // with only OK, or with no buttons given, answers Ok.
  EXPECT_EQ(cancelResult(mbYes | mbNo | mbCancel), ModalResult::Cancel);
  EXPECT_EQ(cancelResult(mbYes | mbNo), ModalResult::No);
  EXPECT_EQ(cancelResult(mbOK), ModalResult::Ok);
  EXPECT_EQ(cancelResult(0), ModalResult::Ok);
  // Cancel is the answer here although none of the three buttons is Cancel, so the result need not
  // be among the buttons offered.
  EXPECT_EQ(cancelResult(mbAbort | mbRetry | mbIgnore), ModalResult::Cancel);
}
