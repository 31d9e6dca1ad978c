// The frame's answers to the model and the synchronisation layer, over the
// real main window and a logged-in profile: the local-project notice
// (event 4206), the log panel (event 4204), the upgrade notice (message
// 131), a crash report's profile files, a failed assertion in a handler,
// and an active view maximised when the main window shows again.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "BugAgent.h"
#include "BugAgentDialogs.h"
#include "DbLog.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "OptionsAppliedFixture.h"
#include "ReportSources.h"
#include "SynchroLogic.h"
#include "Ui/DrawGrid.h"
#include "_SyncAbort.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntManager.h"
#include "_assert.h"

namespace OptionsAppliedTest {
namespace {

using Ui::ScriptedPrompts;

// Tests share the base fixture's windows, projects and scripted prompts. An answer is queued
// before the code that asks, and the asked prompts are then compared with a count taken earlier,
// so prompts from the set-up do not matter.
class ClientNotices : public OptionsApplied {
protected:
  Vexil::Odb::OdbStorage* storage() const { return app->dataStorage(); }
  static std::string text(const Vexil::String::String& s) { return s.c_str(); }
  // Raises the event through the storage, so the program's own handler runs. The project's id is
  // both the source and the first argument, its pointer the second. The handler's UserAbort comes
  // out of this call, so callers expect the throw.
  void raiseNotOnServer(Project* project) {
    storage()->raiseEvent(project->getId(), Project::kEventNotOnServer, std::intptr_t(project->getId()),
                          reinterpret_cast<std::intptr_t>(project));
  }
};

TEST_F(ClientNotices, AnOperationOnALocalProjectEndsAndThenShowsMessage189) {
  const std::size_t before = prompts.asked().size();
  // A change that needs Apollo on the server: it ends as a cancel and rolls back.
  prompts.answerMessage(Ui::ModalResult::Ok);
  // The rename comes before the event so that the rollback has something to undo.
  EXPECT_THROW(inBlock([&] {
                 apollo->setName("Changed");
                 raiseNotOnServer(apollo);
               }),
               UserAbort);
  EXPECT_EQ(text(apollo->name()), "Apollo");
  EXPECT_EQ(prompts.asked().size(), before) << "posted: shown after the operation";
  // The notice waits in Qt's event queue; without this call the count would stay at its old value.
  QApplication::processEvents();
  ASSERT_EQ(prompts.asked().size(), before + 1);
  const ScriptedPrompts::Asked& notice = prompts.asked().back();
  EXPECT_EQ(notice.text, Texts::formatMessage(189, {"Apollo"}));
  // The literal pins the wording and the name after the rollback: Apollo, not Changed.
  EXPECT_EQ(notice.text, "Cannot operate on a local project 'Apollo'. Please add this project to server and try again.");
  EXPECT_EQ(notice.messageKind, Ui::MessageKind::Information);
  EXPECT_EQ(notice.buttons, Ui::mbOK);

  // A project made in the cancelled operation is gone when the notice shows.
  prompts.answerMessage(Ui::ModalResult::Ok);
  EXPECT_THROW(inBlock([&] { raiseNotOnServer(project("Mercury")); }), UserAbort);
  QApplication::processEvents();
  ASSERT_EQ(prompts.asked().size(), before + 2);
  // The empty name shows that the notice looks the project up when it is displayed, after the
  // rollback, and does not use the pointer that came with the event.
  EXPECT_EQ(prompts.asked().back().text, Texts::formatMessage(189, {""}));
}

TEST_F(ClientNotices, AnAppendedLogEntryMovesTheActiveProjectWindowsLogPanel) {
  // The log panel follows its project while its window is the active one, so the activation must
  // have taken effect before entries are added.
  first->activate();
  QApplication::processEvents();
  ASSERT_EQ(main->activeMdiChild(), first);
  Ui::DrawGrid* grid = first->logDrawGrid.get();
  ASSERT_NE(grid, nullptr);
  auto* log = dynamic_cast<SyncRawLog*>(apollo->rawLog());
  ASSERT_NE(log, nullptr);
  inBlock([&] {
    // Forty entries are meant to overflow the panel; with fewer, the top row could stay at 1 and
    // prove no scrolling.
    for (int i = 0; i < 40; ++i) log->append(0, "entry " + std::to_string(i), 0);
  });
  // Counted after the block, as the log may already hold entries. With exactly 40 the grid has 41
  // rows, and the newest entry is at row 40.
  const int entries = int(log->count());
  ASSERT_GE(entries, 40);
  EXPECT_EQ(grid->rowCount(), entries + 1);
  EXPECT_EQ(grid->row(), entries) << "the newest entry is selected";
  EXPECT_GT(grid->topRow(), 1) << "scrolled to it";
  // Another window's log does not move this one.
  const int top = grid->topRow();
  inBlock([&] { dynamic_cast<SyncRawLog*>(gemini->rawLog())->append(0, "elsewhere", 0); });
  EXPECT_EQ(grid->topRow(), top);
}

TEST_F(ClientNotices, AnUpgradeNoticeAsksMessage131AndCancelKeepsTheCache) {
  Vexil::Sync::ClientCache* cache = Vexil::Sync::SyncClientGroupMngr::instance().getClientCache();
  // Committed in its own block before init, which finds the flag set and asks the question.
  inBlock([&] { cache->setObjectsUpgraded(true); });
  prompts.answerMessage(Ui::ModalResult::Cancel);
  const std::size_t before = prompts.asked().size();
  EXPECT_THROW(Vexil::Sync::SyncClientTransactMngr::instance().init(
                   storage(), AppLogic::SynchroLogic::instance().connection()),
               UserAbort);
  ASSERT_EQ(prompts.asked().size(), before + 1);
  const ScriptedPrompts::Asked& question = prompts.asked().back();
  EXPECT_EQ(question.text, Texts::msg(131));
  EXPECT_EQ(question.messageKind, Ui::MessageKind::Confirmation);
  EXPECT_EQ(question.buttons, Ui::mbOK | Ui::mbCancel);
  EXPECT_TRUE(cache->objectsUpgraded()) << "no refresh ran: the cache still waits for one";

  // OK lets the refresh go on.
  prompts.answerMessage(Ui::ModalResult::Ok);
  // The handler is called directly: with OK it returns, where Cancel ended init with UserAbort.
  EXPECT_NO_THROW(Vexil::Sync::EventHandler::instance().onServerObjectsUpgraded());
  // The cache is reached through a singleton, so the flag is cleared for whatever runs next.
  inBlock([&] { cache->setObjectsUpgraded(false); });
}

// Stands in for the crash dialogs so that no window waits for a user; an automatic error is
// answered with kForgetIt.
class NoDialogs final : public BugAgentDialogs {
public:
  int autoError(const std::string&) override { return BugAgent::kForgetIt; }
  void manualSend(const std::vector<std::string>&) override {}
  void cannotSend(const std::vector<std::string>&) override {}
  void finished(const std::string&) override {}
  void errorBox(const std::string&) override {}
};

TEST_F(ClientNotices, ACrashReportWithAUserLoggedInListsTheProfileFiles) {
  const std::string folder = dir.path("BUGRPT");
  NoDialogs dialogs;
  BugAgent agent(folder, dialogs, [this] { return crashReportSourcesOf(app.get()); });
  const std::string logFile = dir.path("tolmclnt.log");
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // report is collected.
  std::ofstream(logFile) << "log\n";
  const CrashReportSources sources = crashReportSourcesOf(app.get());
  ASSERT_FALSE(sources.profileDatabase.empty());
  std::uint64_t size = 0;
  // The source paths carry no extension, so it is added here. The three sizes are summed because
  // the limit is checked against their total.
  for (const char* ext : {".odb", ".gim", ".lim"}) size += BugAgent::fileSize(sources.profileDatabase + ext);
  ASSERT_LE(size, BugAgent::kProfileSizeLimit) << "the test's profile must be small enough";
  const std::vector<std::string> files = agent.collectReport(logFile, sources);
  const auto listed = [&](const std::string& path) {
    return std::find(files.begin(), files.end(), path) != files.end();
  };
  for (const char* ext : {".odb", ".gim", ".lim"}) {
    EXPECT_TRUE(listed(dir.path("tolmopt") + ext)) << ext;
    EXPECT_TRUE(listed(sources.profileDatabase + ext)) << ext;
  }
  EXPECT_TRUE(listed(folder + "/blobs.lst"));
  EXPECT_EQ(sources.profileDatabase, app->folders().databasePathOf("Admin"));

  // Logged out: the option database only.
  app->logout();
  EXPECT_TRUE(crashReportSourcesOf(app.get()).profileDatabase.empty());
  EXPECT_FALSE(crashReportSourcesOf(app.get()).optionDatabase.empty());
  // Without an application object the sources come back empty instead of failing.
  EXPECT_TRUE(crashReportSourcesOf(nullptr).optionDatabase.empty());
}

TEST_F(ClientNotices, AFailedAssertionInAHandlerShowsNoErrorBox) {
  std::vector<std::string> shown;
  ClientProgram::setHandlerErrorReporter([&](const std::string& text) { shown.push_back(text); });
  // Neither exception may leave guarded; they differ in whether the reporter hears of them.
  ClientProgram::guarded([] { Vexil::Debug::failAssertion(__FILE__, __LINE__, "false", "in a handler"); });
  ClientProgram::guarded([] { throw Vexil::Exceptions::UserException("shown"); });
  // The reporter holds a reference to the local vector, so it must be removed before the test
  // returns.
  ClientProgram::setHandlerErrorReporter(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"shown"});
}

TEST_F(ClientNotices, TheActiveViewIsMaximisedWhenTheMainWindowShows) {
  first->activate();
  // Starting from Normal, the maximised state checked below can come only from hiding and showing
  // the main window.
  first->setWindowState(Ui::WindowState::Normal);
  main->hide();
  main->show();
  QApplication::processEvents();
  EXPECT_EQ(first->windowState(), Ui::WindowState::Maximized);
}

}  // namespace
}  // namespace OptionsAppliedTest
