// The main window's progress text over status-bar panel 1, driven through
// the client's frame as the synchronisation layer drives it: shown with the
// operation's text and fill while an operation runs, hidden when the
// outermost one ends, whatever text the last step left ("Saving" after a
// send to the server).
#include <gtest/gtest.h>

#include <QApplication>

#include "AppHost.h"
#include "ClientHost.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "OperationController.h"
#include "ProgText.h"
#include "SynchroLogic.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "_SyncClntTrnsMngr.h"

namespace {

using AppLogic::OperationController;

class StatusBarProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    Ui::ensureApplication();
    ASSERT_TRUE(dir.ok());
    app = std::make_unique<MdiApp>(dir.root());
    host = std::make_unique<ClientHost>(*app);
    AppLogic::AppHost::install(host.get());
    // Not shown: its first show would start the log-in.
    main = std::make_unique<TMainForm>();
  }
  void TearDown() override {
    main.reset();
    AppLogic::AppHost::install(nullptr);
    host.reset();
    app.reset();
  }
  // What the synchronisation layer reports during one client transaction.
  static void progress(int code, const char* text = nullptr) {
    AppLogic::SynchroLogic::instance().onProgress(code, text, 0);
  }
  bool shown() const { return !main->progressText->widget()->isHidden(); }
  std::string text() const { return main->progressText->text(); }

  Vexil::Testing::TempDir dir{"statusbar"};
  std::unique_ptr<MdiApp> app;
  std::unique_ptr<ClientHost> host;
  std::unique_ptr<TMainForm> main;
};

TEST_F(StatusBarProgress, ShownWhileAnOperationRunsAndHiddenWhenTheOutermostEnds) {
  EXPECT_FALSE(shown()) << "nothing runs at start";
  using namespace Vexil::Sync;
  struct Step {
    const char* what;
    std::function<void()> step;
    bool shown;
    const char* text;
  };
  std::unique_ptr<OperationController::BusySection> outer;
  const Step steps[] = {
      {"a transaction block begins", [] { progress(PROGRESS_START); }, true, ""},
      {"the send",
       [] {
         progress(PROGRESS_START, nullptr);
         progress(PROGRESS_TEXT, "Sending");
       },
       true, "Sending"},
      {"the send's steps",
       [] {
         progress(PROGRESS_STEP);
         progress(PROGRESS_STEP);
       },
       true, "Sending"},
      {"the send ends saving",
       [] {
         progress(PROGRESS_TEXT, "Saving");
         progress(PROGRESS_END);
       },
       true, "Saving"},
      {"the block ends", [] { progress(PROGRESS_END); }, false, "Saving"},
      {"a busy section of the frame",
       [&] {
         outer = std::make_unique<OperationController::BusySection>(
             OperationController::bfProgress | OperationController::bfHourglass, "Adding user");
       },
       true, "Adding user"},
      {"a block inside it ends",
       [] {
         progress(PROGRESS_START);
         progress(PROGRESS_TEXT, "Saving");
         progress(PROGRESS_END);
       },
       true, "Saving"},
      {"the section ends", [&] { outer.reset(); }, false, "Saving"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    EXPECT_EQ(shown(), s.shown);
    EXPECT_EQ(text(), s.text);
  }
  EXPECT_EQ(OperationController::instance().busyLevel(), 0);
  // While it runs the fill follows the steps (2 of 22 after two steps).
  progress(PROGRESS_START);
  progress(PROGRESS_STEP);
  progress(PROGRESS_STEP);
  EXPECT_EQ(main->progressText->position(), 2);
  EXPECT_EQ(main->progressText->maximum(), 22);
  progress(PROGRESS_END);
  EXPECT_FALSE(shown());
}

}  // namespace
