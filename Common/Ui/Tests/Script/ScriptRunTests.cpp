// The demo program run as a separate process under a UI script: a good script
// runs every step and ends with exit 0; each kind of fault ends the run with
// one line naming it; without a script an offscreen run answers every modal
// with its cancel result; without a display the program stops before it
// touches a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "SpawnedProgram.h"
#include "Tests/Support/TempDir.h"

using namespace UiScriptTest;

namespace {

// Two minutes is the limit for one child process, not for a whole test. A run that passes it is
// killed and its exitCode stays empty, so each comparison with an expected code fails instead of
// hanging.
constexpr int kWaitMs = 120000;  // a loaded machine starts Qt and Xvfb slowly

const char* const kGoodScript = R"(# the frame, its MDI child, a modal form and two message boxes
wait-for MainForm
expect ChildForm
set ChildForm.Edit1 one two three x
key ChildForm.Edit1 Backspace, Backspace
check ChildForm.CheckBox1 1
select ChildForm.ComboBox1 Weekly
drag ChildForm.PaintBox1 10 10 60 40
click ChildForm.CountBtn
answer Count the words Yes
action NewItemAction
click MainForm.NewItemBtn
select ChildForm.ItemsLv Item 3
menu Report|Summary
action OptionsAction
expect OptionsForm
set OptionsForm.NameEdit Bob
shot shots/options.png
click OptionsForm.OKBtn
menu Help|About
answer Script demo OK
shot shots/main.png
close MainForm
)";

// These are dropped from the inherited environment before a test adds its own values. Otherwise a
// desktop session's display would defeat the test without a display, and a script set in the shell
// would drive the run that wants none.
const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TOLM_UI_SCRIPT",
                                                    "TOLM_HOME"};

// Blank lines are kept, so positions match script line numbers. A final newline adds no empty
// entry: "a\n" gives one line, which the one-line check on stderr relies on.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// fDir is both the program's working folder and its TOLM_HOME, while fLogs takes the captured
// stdout and stderr, so the captured output never mixes with files the program writes. Several
// runs in one test reuse the same script and log names; this works because runProgram waits for
// the child and returns the text as strings.
class UiScriptRun : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fDir.ok() && fLogs.ok()); }

  std::string writeScript(const std::string& text) {
    const std::string path = fDir.path("script.txt");
    // The stream is a temporary that closes at the end of this statement, so the whole script is
    // on disk before the child starts.
    std::ofstream(path) << text;
    return path;
  }

  // The demo under the script; `prefix` runs it through another program.
  Finished run(const std::string& script, const std::string& platform, std::vector<std::string> prefix = {},
               std::vector<std::string> arguments = {}) {
    std::vector<std::string> add = {"QT_QPA_PLATFORM=" + platform, "TOLM_HOME=" + fDir.root()};
    // An empty script leaves the variable out altogether rather than setting it to an empty value.
    if (!script.empty()) add.push_back("TOLM_UI_SCRIPT=" + writeScript(script));
    // The final order is wrapper, demo, demo arguments, for example xvfb-run -a <demo>. Without a
    // prefix the demo itself becomes argv[0].
    prefix.push_back(TOLM_UI_SCRIPT_DEMO_PATH);
    prefix.insert(prefix.end(), arguments.begin(), arguments.end());
    return runProgram(prefix, environmentWith(kDisplayVariables, add), fDir.root(), fLogs.root(), kWaitMs);
  }

  // Every step logged in order, the demo saw each, and the picture has the window's size.
  void expectGoodRun(const Finished& done) {
    ASSERT_EQ(done.exitCode, std::optional<int>(0)) << done.err;
    std::size_t from = 0;
    int number = 0;
    // The counter advances before the skip, so comments and blank lines still use up a number.
    // Each search starts after the previous match, which is what proves the order: a step logged
    // too early is not found.
    for (const std::string& line : linesOf(kGoodScript)) {
      ++number;
      if (line.empty() || line[0] == '#') continue;
      const std::string logged = "ui script: " + std::to_string(number) + ": " + line;
      const std::size_t at = done.err.find(logged, from);
      ASSERT_NE(at, std::string::npos) << "not logged in order: " << logged << "\n" << done.err;
      from = at + logged.size();
    }
    EXPECT_NE(done.err.find("(message \"Count the words in Edit1?\")"), std::string::npos) << done.err;
    // The list starts with Alpha and Beta, so the action adds Item 3 and the tool button adds Item
    // 4. An item's size is ten times its number, hence 30 for Item 3, and the summary sees 4 items
    // with the box checked.
    for (const char* said :
         {"demo: drag 10,10 -> 60,40", "demo: count Yes words=3", "demo: new item Item 3", "demo: new item Item 4",
          "demo: selected Item 3 size=30", "demo: summary items=4 checked=1", "demo: options Ok name=Bob",
          "demo: about Ok",
          "demo: state Edit1=one two three CheckBox1=1 ComboBox1=Weekly Count=3 Name=Bob Items=4 Selected=Item 3 "})
      EXPECT_NE(done.out.find(said), std::string::npos) << said << "\n" << done.out;

    std::smatch size;
    // The "x" in the pattern skips the earlier "selected Item 3 size=30" and finds the frame's
    // size in the state line printed on closing.
    ASSERT_TRUE(std::regex_search(done.out, size, std::regex("size=(\\d+)x(\\d+)"))) << done.out;
    const auto png = pngSize(fDir.path("shots/main.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->first, std::stoi(size[1]));
    EXPECT_EQ(png->second, std::stoi(size[2]));
    EXPECT_NE(done.err.find("of TMainForm)"), std::string::npos) << done.err;
    // The modal form's picture shows the form alone, at its size as logged.
    std::smatch modal;
    const std::regex logged("shot shots/options.png \\((\\d+)x(\\d+) of TOptionsForm\\)");
    ASSERT_TRUE(std::regex_search(done.err, modal, logged)) << done.err;
    const auto modalPng = pngSize(fDir.path("shots/options.png"));
    ASSERT_TRUE(modalPng.has_value());
    EXPECT_EQ(modalPng->first, std::stoi(modal[1]));
    EXPECT_EQ(modalPng->second, std::stoi(modal[2]));
    // The dialog must be narrower than the frame; equal widths would suggest that the frame was
    // pictured instead.
    EXPECT_LT(modalPng->first, png->first);
    // The program did touch its data folder: the check without a display means something.
    EXPECT_TRUE(std::filesystem::exists(fDir.path("ScriptDemo.started")));
  }

  Vexil::Testing::TempDir fDir{"tolm-uiscript"};
  Vexil::Testing::TempDir fLogs{"tolm-uiscript-log"};
};

TEST_F(UiScriptRun, GoodScriptRunsEveryStepOffscreen) {
  expectGoodRun(run(kGoodScript, "offscreen"));
}

TEST_F(UiScriptRun, GoodScriptRunsEveryStepUnderXvfb) {
  if (!inPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is missing: install xvfb and xauth (scripts/deps.sh)";
  Finished done = run(kGoodScript, "xcb", {"xvfb-run", "-a"});
  // Two servers started at once by "-a" may pick the same display number; the
  // loser says so and one more start picks another.
  if (done.exitCode != std::optional<int>(0) && done.err.find("Xvfb failed to start") != std::string::npos)
    done = run(kGoodScript, "xcb", {"xvfb-run", "-a"});
  expectGoodRun(done);
}

TEST_F(UiScriptRun, EachFaultEndsTheRunWithOneLineNamingIt) {
  struct Case {
    const char* script;
    const char* named;
  } cases[] = {
      {"wait-for MainForm\nset ChildForm.NoSuchEdit x\n", "line 2: no control NoSuchEdit in form TChildForm"},
      {"wait-for MainForm\naction OptionsAction\nclose MainForm\n",
       "line 3: unexpected dialog TOptionsForm (the line is: close MainForm)"},
      {"wait-for MainForm\nclick ChildForm.CountBtn\nclose MainForm\n",
       "line 3: unexpected message \"Count the words in Edit1?\""},
      {"wait-for MainForm\naction OptionsAction\nexpect OptionsForm\nclick ChildForm.CountBtn\n",
       "line 4: form ChildForm is behind the dialog TOptionsForm"},
      {"wait-for MainForm\nselect ChildForm.ItemsLv Gamma\n", "line 2: TListView ItemsLv has no item 'Gamma'"},
      {"wait-for MainForm\naction NoSuchAction\n", "line 2: no action NoSuchAction"},
      {"wait-for MainForm\nmenu Report|Print\n", "line 2: no menu item 'Print' in Report|Print"},
      {"wait-for MainForm\nfrobnicate ChildForm\n", "line 2: unknown command 'frobnicate'"},
      {"wait-for NoSuchForm 1\n", "line 1: form NoSuchForm did not open within 1000 ms"},
      {"menu Help|About\nanswer Script demo Yes\n", "line 2: answer Yes: the message has no such button"},
      {"wait-for MainForm\nclose MainForm\nexpect MainForm\n", "line 3: the program ended before this line ran"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Finished done = run(c.script, "offscreen");
    EXPECT_EQ(done.exitCode, std::optional<int>(3));
    // Exactly one failure line is allowed, so a first fault that sets off further reports also
    // fails the test.
    EXPECT_EQ(countOf(done.err, "ui script: failed:"), 1) << done.err;
    EXPECT_NE(done.err.find(c.named), std::string::npos) << done.err;
  }
}

TEST_F(UiScriptRun, OffscreenWithoutScriptAnswersEveryModalWithItsCancelResult) {
  const Finished done = run("", "offscreen", {}, {"--ask-everything"});
  ASSERT_EQ(done.exitCode, std::optional<int>(0)) << done.err;
  // The cancel result depends on the buttons offered: the dialog gives Cancel, the message with
  // only OK gives OK, and the Yes/No question gives No.
  for (const char* logged : {"ui unattended: dialog TOptionsForm answered Cancel",
                             "ui unattended: message \"Script demo 1.0\" answered OK",
                             "ui unattended: message \"Count the words in Edit1?\" answered No"})
    EXPECT_NE(done.err.find(logged), std::string::npos) << logged << "\n" << done.err;
  for (const char* said : {"demo: options Cancel", "demo: about Ok", "demo: count No"})
    EXPECT_NE(done.out.find(said), std::string::npos) << said << "\n" << done.out;
}

TEST_F(UiScriptRun, WithoutADisplayTheProgramSaysSoAndExitsTwoTouchingNoFile) {
  Vexil::Testing::TempDir empty("tolm-uiscript-nodisplay");
  ASSERT_TRUE(empty.ok());
  // No QT_QPA_PLATFORM is added here, unlike in run(). The script is written to fDir, so the
  // folder checked for emptiness holds nothing from the test itself.
  const std::vector<std::string> env =
      environmentWith(kDisplayVariables, {"TOLM_HOME=" + empty.root(), "TOLM_UI_SCRIPT=" + writeScript(kGoodScript)});
  const Finished done = runProgram({TOLM_UI_SCRIPT_DEMO_PATH}, env, empty.root(), fLogs.root(), kWaitMs);
  EXPECT_EQ(done.exitCode, std::optional<int>(2));
  EXPECT_EQ(linesOf(done.err).size(), 1u) << done.err;
  EXPECT_NE(done.err.find("tolm_ui_script_demo: no display available"), std::string::npos) << done.err;
  EXPECT_TRUE(std::filesystem::is_empty(empty.root()));
  EXPECT_FALSE(std::filesystem::exists(fDir.path("shots")));
}

}  // namespace
