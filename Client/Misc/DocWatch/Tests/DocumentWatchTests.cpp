// The document process watcher with a fake launcher that runs a shell
// helper on the copy and a fake clock: edits stored as a new revision, the
// copy and its folder gone afterwards, read-only copies, hostile names,
// program files asked about, launcher failures, programs that end at once,
// failing save-backs, a check-in while the program runs, and a watcher
// destroyed while a program runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "CommaText.h"
#include "DbTaskDocument.h"
#include "DocFileChecks.h"
#include "DocLauncher.h"
#include "DocProcessWatch.h"
#include "DocumentContent.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/Application.h"
#include "Ui/Clock.h"
#include "Ui/ScriptedPrompts.h"
#include "_OdbBlob.h"
#include "_SyncAbort.h"

using namespace TaskTest;
namespace fs = std::filesystem;

namespace {

// An editor as the chosen program; the shell helper stands in for it.
class FakeLauncher final : public DocLauncher {
public:
  LaunchPlan plan(const std::string& path) override { return {path, mime, {"editor", path}, {}}; }
  LaunchResult launch(const LaunchPlan& plan) override {
    const std::string& path = plan.path;
    paths.push_back(path);
    struct stat st {};
    modes.push_back(::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0);
    if (fail) return {false, -1, "no program for this file"};
    LaunchResult r = spawnWithPath({"sh", "-c", script, "sh"}, path);
    pids.push_back(r.pid);
    return r;
  }
  std::string script = "printf x >> \"$1\"";
  std::string mime = "text/plain";
  bool fail = false;
  std::vector<std::string> paths;
  std::vector<mode_t> modes;
  std::vector<pid_t> pids;
};

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the main thread's queued calls until the condition holds (bounded).
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Waits (bounded) until the child has ended, without reaping it.
bool waitEnded(pid_t pid) {
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, 20000);
  ::close(fd);
  return n == 1;
}

class DocumentWatch : public TaskStoreTest {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    TaskStoreTest::SetUp();
    ASSERT_TRUE(base.ok());
    // The watcher's folder one level down in a private one, so what a hostile
    // name could reach above it is ours to check.
    watchRoot = base.path("watch");
    ASSERT_TRUE(fs::create_directory(watchRoot));
    p = project("P");
    t = addTask(p->taskTreeRoot(), "T");
    options.launcher = &launcher;
    options.baseFolder = watchRoot;
    options.saveBack = [this](TaskDocument& d, const std::string& path) {
      ++saves;
      if (saveError) throw std::runtime_error("the server refused the change");
      // The user answers Cancel to the check-out the store needs.
      if (!d.isCheckedOutByCurrentAccount()) throw UserAbort();
      d.beginNewRevision();
      DocumentContent::storeFileContent(&d.getContentBlob(), path);
      // The program writes on while the copy is being stored.
      if (changesWhileStored > 0) {
        --changesWhileStored;
        std::ofstream(path, std::ios::app) << "z";
      }
    };
  }
  void TearDown() override {
    watch.reset();
    for (pid_t pid : launcher.pids) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    TaskStoreTest::TearDown();
  }
  DocProcessWatch& watcher() {
    if (!watch) watch = std::make_unique<DocProcessWatch>(options);
    return *watch;
  }
  // A document holding `content`, checked out by us unless said otherwise.
  TaskDocument* document(const char* name, const char* fileName, const std::string& content,
                         bool checkedOut = true, Project* in = nullptr) {
    TaskTreeNode* task = in ? addTask(in->taskTreeRoot(), "T") : t;
    auto* d = new (storage.get()) TaskDocument(task, name, "Text", fileName, 1);
    task->addDocument(d);
    const std::string file = base.path("source");
    std::ofstream(file, std::ios::binary) << content;
    DocumentContent::storeFileContent(&d->getContentBlob(), file);
    fs::remove(file);
    EXPECT_TRUE(d->checkin(false));
    if (checkedOut) {
      EXPECT_TRUE(d->checkoutInProject(me->getId(), 0, true));
    }
    return d;
  }
  std::string contentOf(TaskDocument* d) {
    const Vexil::Odb::OdbBlob& blob = d->getContentBlob();
    Vexil::Odb::OdbBlobStream stream(blob);
    DocumentContent::DocumentFile file = DocumentContent::extractDocumentFile(stream, "c");
    return readWhole(file.path);
  }
  std::size_t entriesInBase() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(watchRoot)) ++n;
    return n;
  }
  std::function<void()> closeRecorder() {
    return [this] {
      ++closed;
      closedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
  }

  Vexil::Testing::TempDir base{"docwatch"};
  std::string watchRoot;
  Project* p = nullptr;
  TaskTreeNode* t = nullptr;
  FakeLauncher launcher;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  Ui::FakeClock clock;
  Ui::ScopedClock scopedClock{clock};
  DocProcessWatch::Options options;
  std::unique_ptr<DocProcessWatch> watch;
  int saves = 0;
  bool saveError = false;
  int changesWhileStored = 0;
  int closed = 0;
  bool closedOnMainThread = false;
};

TEST_F(DocumentWatch, AnEditIsStoredAsANewRevisionAndTheCopyGoes) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  const std::uint32_t revisions = d->revisionCount();
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  clock.advance(5000);  // the program ran for a while
  ASSERT_EQ(launcher.paths.size(), 1u);
  EXPECT_EQ(fs::path(launcher.paths[0]).filename(), "Brief.txt");
  EXPECT_EQ(launcher.modes[0], 0600u);
  EXPECT_TRUE(watcher().isWatched(d));
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
  EXPECT_TRUE(closedOnMainThread);
  EXPECT_EQ(d->revisionCount(), revisions + 1);
  EXPECT_EQ(contentOf(d), "hellox");
  EXPECT_FALSE(watcher().isWatched(d));
  EXPECT_FALSE(fs::exists(launcher.paths[0]));
  EXPECT_EQ(entriesInBase(), 0u) << "the copy's folder is gone";
  EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(DocumentWatch, ACopyNotCheckedOutIsReadOnlyAndStoresNothingWhenUnchanged) {
  TaskDocument* d = document("Plan", ".txt", "plan", false);
  launcher.script = "exit 0";
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  clock.advance(5000);
  ASSERT_EQ(launcher.modes.size(), 1u);
  EXPECT_EQ(launcher.modes[0], 0400u);
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(contentOf(d), "plan");
  EXPECT_EQ(entriesInBase(), 0u);
}

TEST_F(DocumentWatch, ASecondOpenIsRefusedWithMessage110) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  launcher.script = "exec sleep 60";
  ASSERT_TRUE(watcher().openDocument(d));
  prompts.answerMessage(Ui::ModalResult::Ok);
  EXPECT_FALSE(watcher().openDocument(d));
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "Document is already opened.");
  EXPECT_EQ(launcher.paths.size(), 1u);
}

TEST_F(DocumentWatch, TwoProgramsEndingTogetherAreHandledInOnePass) {
  TaskDocument* first = document("First", ".txt", "1");
  TaskDocument* second = document("Second", ".txt", "2");
  TaskDocument* third = document("Third", ".txt", "3");
  ASSERT_TRUE(watcher().openDocument(first, closeRecorder()));
  // The worker hands the first ending over and waits for the main thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (watcher().passesWithEndings() < 1 && std::chrono::steady_clock::now() < deadline) QThread::yieldCurrentThread();
  ASSERT_EQ(watcher().passesWithEndings(), 1u);
  ASSERT_TRUE(watcher().openDocument(second, closeRecorder()));
  ASSERT_TRUE(watcher().openDocument(third, closeRecorder()));
  ASSERT_TRUE(waitEnded(launcher.pids[1]));
  ASSERT_TRUE(waitEnded(launcher.pids[2]));
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return closed == 3; }));
  EXPECT_EQ(watcher().passesWithEndings(), 2u);
  EXPECT_EQ(contentOf(second), "2x");
  EXPECT_EQ(contentOf(third), "3x");
  EXPECT_EQ(entriesInBase(), 0u);
}

TEST_F(DocumentWatch, AHostileNameStaysInsideThePrivateFolder) {
  TaskDocument* d = document("../../x/.bashrc\x01", "", "set -e");
  launcher.script = "exit 0";
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  ASSERT_EQ(launcher.paths.size(), 1u);
  const fs::path copy(launcher.paths[0]);
  EXPECT_EQ(copy.filename(), ".bashrc");
  EXPECT_EQ(copy.parent_path().parent_path(), fs::path(watchRoot));
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(fs::path(base.root()) / "x"));
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
}

TEST_F(DocumentWatch, AProgramFileIsOpenedOnlyAfterAYes) {
  TaskDocument* script = document("install", ".sh", "#!/bin/sh\necho hi\n");
  prompts.answerMessage(Ui::ModalResult::No);
  EXPECT_FALSE(watcher().openDocument(script));
  EXPECT_TRUE(launcher.paths.empty());
  EXPECT_EQ(entriesInBase(), 0u);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Warning);

  // By MIME type alone, too; a Yes opens it, never executable.
  TaskDocument* binary = document("tool", "", "data");
  launcher.mime = "application/x-executable";
  launcher.script = "exit 0";
  prompts.answerMessage(Ui::ModalResult::Yes);
  EXPECT_TRUE(watcher().openDocument(binary, closeRecorder()));
  ASSERT_EQ(launcher.modes.size(), 1u);
  EXPECT_EQ(launcher.modes[0] & 0111, 0u);
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
}

TEST_F(DocumentWatch, ALauncherFailureIsToldAndLeavesNothingOnDisk) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  launcher.fail = true;
  prompts.answerMessage(Ui::ModalResult::Ok);
  EXPECT_FALSE(watcher().openDocument(d));
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Error);
  EXPECT_NE(prompts.asked()[0].text.find("no program for this file"), std::string::npos);
  EXPECT_FALSE(watcher().isWatched(d));
  EXPECT_EQ(entriesInBase(), 0u);
}

TEST_F(DocumentWatch, AProgramThatEndsAtOnceLeavesTheFileWatched) {
  TaskDocument* d = document("Notes", ".txt", "n");
  launcher.script = "exit 0";
  prompts.answerMessage(Ui::ModalResult::Ok);  // the notice
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  ASSERT_TRUE(pumpUntil([&] { return watcher().isFileWatched(d); }));
  ASSERT_TRUE(pumpUntil([&] { return prompts.asked().size() == 1; }));
  // The notice names what really ends the saving back.
  EXPECT_NE(prompts.asked()[0].text.find("saved back until its project's window closes or you log out."),
            std::string::npos)
      << prompts.asked()[0].text;
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Information);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(fs::exists(launcher.paths[0]));

  // The editor, still running elsewhere, saves: the change is stored.
  std::ofstream(launcher.paths[0], std::ios::app) << "more";
  ASSERT_TRUE(pumpUntil([&] { return saves == 1; }));
  EXPECT_EQ(contentOf(d), "nmore");
  EXPECT_TRUE(watcher().isWatched(d));

  // The window closes: the copy goes and the caller hears of it.
  watcher().finishProject(p);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(watcher().isWatched(d));
  EXPECT_EQ(entriesInBase(), 0u);
  EXPECT_FALSE(watcher().finishEditing(d));
}

// A copy the user may not change (the document is not hers) says nothing
// of saving back when its program hands it on and ends at once.
TEST_F(DocumentWatch, AReadOnlyCopyWhoseProgramEndsAtOnceTellsNothing) {
  TaskDocument* d = document("Brief", ".txt", "b", false);
  launcher.script = "exit 0";
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  ASSERT_TRUE(pumpUntil([&] { return watcher().isFileWatched(d); }));
  ASSERT_EQ(launcher.modes.size(), 1u);
  EXPECT_EQ(launcher.modes[0], 0400u);
  for (const auto& asked : prompts.asked()) ADD_FAILURE() << asked.text;
  EXPECT_EQ(saves, 0);
  watcher().finishProject(p);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(entriesInBase(), 0u);
}

// Opened again, a document whose program handed it on goes to its program
// again on the same copy (no "already opened"); the new program's end is
// only reaped, and the window that asked last hears of the watch's end.
TEST_F(DocumentWatch, AHandedOnDocumentOpensAgainOnTheSameCopy) {
  TaskDocument* d = document("Notes", ".txt", "n");
  launcher.script = "exit 0";
  prompts.answerMessage(Ui::ModalResult::Ok);  // the notice
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  ASSERT_TRUE(pumpUntil([&] { return watcher().isFileWatched(d) && prompts.asked().size() == 1; }));

  int closedAgain = 0;
  ASSERT_TRUE(watcher().openDocument(d, [&] { ++closedAgain; }));
  ASSERT_EQ(launcher.paths.size(), 2u);
  EXPECT_EQ(launcher.paths[1], launcher.paths[0]);
  EXPECT_EQ(launcher.modes[1], 0600u);
  EXPECT_EQ(prompts.asked().size(), 1u) << prompts.asked().back().text;
  const pid_t again = launcher.pids[1];
  ASSERT_TRUE(pumpUntil([&] { return ::kill(again, 0) != 0 && errno == ESRCH; })) << "reaped";
  EXPECT_TRUE(watcher().isFileWatched(d));

  std::ofstream(launcher.paths[0], std::ios::app) << "more";
  ASSERT_TRUE(pumpUntil([&] { return saves == 1; }));
  std::ofstream(launcher.paths[0], std::ios::app) << " and the last";
  watcher().finishProject(p);
  EXPECT_EQ(contentOf(d), "nmore and the last");
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(closedAgain, 1);
  EXPECT_FALSE(watcher().isWatched(d));
  EXPECT_EQ(entriesInBase(), 0u);
}

// The window of a project closes while a program of its document still
// runs: the document stays watched, and its end no longer calls back into
// the closed window.
TEST_F(DocumentWatch, ARunningProgramOutlivesItsProjectsWindowWithoutItsCallback) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  const std::string go = base.path("go");
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  launcher.script = "printf x >> \"$1\"; read line < \"" + go + "\"";
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  watcher().finishProject(p);
  EXPECT_TRUE(watcher().isWatched(d));
  clock.advance(5000);
  { std::ofstream(go) << "end\n"; }
  ASSERT_TRUE(pumpUntil([&] { return !watcher().isWatched(d); }));
  EXPECT_EQ(contentOf(d), "hellox");
  EXPECT_EQ(closed, 0);
}

TEST_F(DocumentWatch, AFailingSaveBackIsReportedAndTheWorkerGoesOn) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  saveError = true;
  prompts.answerMessage(Ui::ModalResult::Ok);  // the error
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return prompts.asked().size() == 1; }));
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Error);
  EXPECT_NE(prompts.asked()[0].text.find("the server refused the change"), std::string::npos);
  // The edit is not lost: the copy stays and is watched as a file.
  EXPECT_TRUE(watcher().isFileWatched(d));
  EXPECT_EQ(readWhole(launcher.paths[0]), "hellox");

  saveError = false;
  TaskDocument* other = document("Other", ".txt", "o");
  ASSERT_TRUE(watcher().openDocument(other, closeRecorder()));
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
  EXPECT_EQ(contentOf(other), "ox");
  EXPECT_TRUE(watcher().finishEditing(d));
  EXPECT_EQ(contentOf(d), "hellox");
  EXPECT_EQ(entriesInBase(), 0u);
}

// A changed copy of a document the user does not hold, whose check-out she
// declines: she is told why nothing was stored and where the changed copy
// is, once; the document is let go with its copy kept, so neither a later
// change, her project window's close nor the log-out asks her again.
TEST_F(DocumentWatch, ADeclinedCheckOutIsToldOnceAndLetsTheDocumentGoWithItsCopy) {
  struct Case {
    const char* name;
    const char* script;  // the program: writes and ends late, or hands on at once
  } cases[] = {{"ended", "chmod u+w \"$1\"; printf x >> \"$1\""}, {"handed on", "exit 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDocument* d = document("Plan", ".txt", "plan", false);
    launcher.script = c.script;
    const std::size_t before = prompts.asked().size();
    const int savesBefore = saves;
    const bool handedOn = std::string(c.name) == "handed on";
    prompts.answerMessage(Ui::ModalResult::Ok);
    ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
    const std::string copy = launcher.paths.back();
    if (handedOn) {
      // A read-only copy handed on: nothing is said of saving it back.
      ASSERT_TRUE(pumpUntil([&] { return watcher().isFileWatched(d); }));
      EXPECT_EQ(prompts.asked().size(), before);
      ::chmod(copy.c_str(), 0600);
      std::ofstream(copy, std::ios::app) << "x";
    } else {
      clock.advance(5000);
    }
    ASSERT_TRUE(pumpUntil([&] { return !watcher().isWatched(d); }));
    const std::string text = prompts.asked().back().text;
    EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Error);
    EXPECT_NE(text.find("\"Plan\" could not be stored: the document is not checked out"), std::string::npos) << text;
    EXPECT_NE(text.find("The changed copy is " + copy + "; it is not stored any more."), std::string::npos) << text;
    EXPECT_EQ(saves, savesBefore + 1) << "asked once";
    EXPECT_EQ(readWhole(copy), "planx");
    EXPECT_EQ(contentOf(d), "plan");

    const std::size_t told = prompts.asked().size();
    std::ofstream(copy, std::ios::app) << "y";
    watcher().finishProject(p);
    watcher().endSession();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(prompts.asked().size(), told);
    EXPECT_TRUE(fs::exists(copy)) << "the changed copy stays";
    EXPECT_FALSE(watcher().hasOpenDocuments(p));
  }
  EXPECT_EQ(closed, 2);
}

// The session ends (a log-out, or the one before the client ends) while
// the programs still run: what they saved so far is stored, nothing stays
// watched, the copies stay for the running programs, and their later ends
// are only reaped: nothing reaches the ended session's documents again.
TEST_F(DocumentWatch, TheEndOfTheSessionStoresWhatChangedAndLetsEveryDocumentGo) {
  const std::string go = base.path("go");
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  launcher.script = "case \"$1\" in *Brief*) printf x >> \"$1\";; esac; : > \"$1.saved\"; read line < \"" + go + "\"";
  TaskDocument* brief = document("Brief", ".txt", "hello");
  TaskDocument* other = document("Other", ".txt", "other");
  ASSERT_TRUE(watcher().openDocument(brief, closeRecorder()));
  ASSERT_TRUE(watcher().openDocument(other, closeRecorder()));
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(launcher.paths[0] + ".saved") && fs::exists(launcher.paths[1] + ".saved"); }));
  const std::uint32_t revisions = brief->revisionCount();

  watcher().endSession();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(contentOf(brief), "hellox");
  EXPECT_EQ(brief->revisionCount(), revisions + 1);
  EXPECT_EQ(contentOf(other), "other");
  EXPECT_FALSE(watcher().hasOpenDocuments(nullptr));
  EXPECT_FALSE(watcher().isWatched(brief));
  EXPECT_TRUE(fs::exists(launcher.paths[0]));
  EXPECT_TRUE(prompts.asked().empty());

  // Edited after the end, then the programs end: nothing more is stored.
  std::ofstream(launcher.paths[0], std::ios::app) << "later";
  clock.advance(5000);
  { std::ofstream(go) << "end\nend\n"; }
  for (pid_t pid : launcher.pids)
    ASSERT_TRUE(pumpUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; })) << "reaped";
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(contentOf(brief), "hellox");
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(prompts.asked().empty());
  // The same document opens again in the next session.
  launcher.script = "exit 0";
  prompts.answerMessage(Ui::ModalResult::Ok);  // the notice
  EXPECT_TRUE(watcher().openDocument(brief));
}

// The program saves and ends a moment later; the user checks the document
// in at once, before it ends. The check-in carries the save, and the
// program's end stores nothing more and asks nothing (no check-out
// question for what was just checked in), whether its end counts as
// handing the file on or not.
TEST_F(DocumentWatch, ACheckInTakesTheProgramsLastSaveAndNothingAsksAfterIt) {
  const std::string go = base.path("go");
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  launcher.script = "printf x >> \"$1\"; : > \"$1.saved\"; read line < \"" + go + "\"";
  const struct {
    const char* name;
    std::int64_t runMs;
  } cases[] = {{"ends after its quick limit", 5000}, {"ends within it", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDocument* d = document("Memo", ".txt", "memo");
    const std::uint32_t revisions = d->revisionCount();
    const int savesBefore = saves;
    ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
    const std::string copy = launcher.paths.back();
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(copy + ".saved"); }));

    watcher().storeBeforeCheckIn(d);
    ASSERT_TRUE(d->checkin(false));
    EXPECT_EQ(contentOf(d), "memox");
    EXPECT_EQ(saves, savesBefore + 1);

    clock.advance(c.runMs);
    { std::ofstream(go) << "end\n"; }
    ASSERT_TRUE(pumpUntil([&] { return !watcher().isWatched(d); }));
    EXPECT_EQ(saves, savesBefore + 1) << "nothing stored or asked after the check-in";
    EXPECT_EQ(d->revisionCount(), revisions + 1);
    EXPECT_EQ(contentOf(d), "memox");
    EXPECT_FALSE(fs::exists(copy));
  }
  EXPECT_TRUE(prompts.asked().empty()) << prompts.asked().front().text;
  EXPECT_EQ(closed, 2);
}

// The program writes again after the check-in, then ends. Checked out to
// her again, the document takes it as before; still checked in, she is
// told it was not stored and where the changed copy is, and nothing asks
// her to check it out.
TEST_F(DocumentWatch, AChangeAfterTheCheckInIsStoredOnlyWhenCheckedOutAgain) {
  const std::string go = base.path("go");
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  launcher.script =
      "printf x >> \"$1\"; : > \"$1.saved\"; read line < \"" + go + "\"; printf y >> \"$1\"";
  const struct {
    const char* name;
    bool checkedOutAgain;
  } cases[] = {{"checked out again", true}, {"still checked in", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDocument* d = document("Memo", ".txt", "memo");
    const int savesBefore = saves;
    const std::size_t toldBefore = prompts.asked().size();
    ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
    const std::string copy = launcher.paths.back();
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(copy + ".saved"); }));
    watcher().storeBeforeCheckIn(d);
    ASSERT_TRUE(d->checkin(false));
    if (c.checkedOutAgain) {
      ASSERT_TRUE(d->checkoutInProject(me->getId(), 0, true));
    } else {
      prompts.answerMessage(Ui::ModalResult::Ok);
    }
    clock.advance(5000);
    { std::ofstream(go) << "end\n"; }
    ASSERT_TRUE(pumpUntil([&] { return !watcher().isWatched(d); }));
    if (c.checkedOutAgain) {
      EXPECT_EQ(contentOf(d), "memoxy");
      EXPECT_EQ(saves, savesBefore + 2);
      EXPECT_EQ(prompts.asked().size(), toldBefore);
      continue;
    }
    EXPECT_EQ(contentOf(d), "memox");
    EXPECT_EQ(saves, savesBefore + 1) << "no store, no check-out question";
    ASSERT_EQ(prompts.asked().size(), toldBefore + 1);
    const std::string text = prompts.asked().back().text;
    EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Error);
    EXPECT_NE(text.find("\"Memo\" could not be stored: the document was checked in before this change"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("The changed copy is " + copy + "; it is not stored any more."), std::string::npos) << text;
    EXPECT_EQ(readWhole(copy), "memoxy");
  }
}

// A program still writing while the check-in reads the copy: it is stored
// again until it held still while read; one that never does stops the
// check-in with a message naming it.
TEST_F(DocumentWatch, ACheckInStoresTheCopyOnceItHoldsStillWhileRead) {
  launcher.script = "printf x >> \"$1\"; : > \"$1.saved\"; exec sleep 60";
  TaskDocument* settles = document("Memo", ".txt", "memo");
  ASSERT_TRUE(watcher().openDocument(settles));
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(launcher.paths.back() + ".saved"); }));
  changesWhileStored = 1;
  watcher().storeBeforeCheckIn(settles);
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(contentOf(settles), "memoxz");

  TaskDocument* busy = document("Log", ".txt", "log");
  ASSERT_TRUE(watcher().openDocument(busy));
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(launcher.paths.back() + ".saved"); }));
  changesWhileStored = 100;
  try {
    watcher().storeBeforeCheckIn(busy);
    ADD_FAILURE() << "the check-in went on";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"Log\" kept changing while it was stored"), std::string::npos) << e.what();
  }
  EXPECT_EQ(saves, 5);
  EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(DocumentWatch, DestroyingTheWatcherWhileAProgramRunsIsClean) {
  TaskDocument* d = document("Brief", ".txt", "hello");
  launcher.script = "exec sleep 60";
  ASSERT_TRUE(watcher().openDocument(d, closeRecorder()));
  watch.reset();
  EXPECT_EQ(closed, 0);
  // The running program keeps its copy.
  EXPECT_TRUE(fs::exists(launcher.paths[0]));
  QCoreApplication::processEvents();
  EXPECT_EQ(closed, 0);
}

TEST_F(DocumentWatch, OpenDocumentNamesListsTheProjectsDocumentsById) {
  Project* elsewhere = project("Q");
  launcher.script = "exec sleep 60";
  TaskDocument* a = document("Brief, \"final\"", ".txt", "a");
  TaskDocument* b = document("Budget", ".txt", "b");
  TaskDocument* c = document("Other", ".txt", "c", true, elsewhere);
  EXPECT_FALSE(watcher().hasOpenDocuments(nullptr));
  EXPECT_EQ(watcher().openDocumentNames(p), "");
  // Opened in another order than their ids.
  ASSERT_TRUE(watcher().openDocument(c));
  ASSERT_TRUE(watcher().openDocument(b));
  ASSERT_TRUE(watcher().openDocument(a));
  ASSERT_LT(a->getId(), b->getId());
  EXPECT_TRUE(watcher().hasOpenDocuments(p));
  EXPECT_TRUE(watcher().hasOpenDocuments(nullptr));
  const std::string text = watcher().openDocumentNames(p);
  EXPECT_EQ(text, "\"Brief, \"\"final\"\"\",\"Budget\"");
  EXPECT_EQ(splitCommaText(text), (std::vector<std::string>{"Brief, \"final\"", "Budget"}));
  EXPECT_EQ(watcher().openDocumentNames(elsewhere), "\"Other\"");
}

TEST(DocFileNames, AreOneSafeBaseNameOfBoundedLength) {
  EXPECT_EQ(DocFileChecks::watchedFileName("Brief", ".txt"), "Brief.txt");
  EXPECT_EQ(DocFileChecks::watchedFileName("a/b\\c", ".doc"), "c.doc");
  EXPECT_EQ(DocFileChecks::watchedFileName("..", ""), "content");
  const std::string longName = DocFileChecks::watchedFileName(std::string(500, 'n'), ".odt");
  EXPECT_EQ(longName.size(), DocFileChecks::kMaxNameBytes);
  EXPECT_EQ(longName.substr(longName.size() - 4), ".odt");
  // A cut never splits a character.
  std::string umlauts;
  for (int i = 0; i < 200; ++i) umlauts += "\xC3\xA4";
  const std::string cut = DocFileChecks::watchedFileName(umlauts, ".txt");
  EXPECT_LE(cut.size(), DocFileChecks::kMaxNameBytes);
  EXPECT_EQ((cut.size() - 4) % 2, 0u);
}

TEST(DesktopExec, FieldCodesBecomeTheFile) {
  using V = std::vector<std::string>;
  EXPECT_EQ(desktopExecArguments("editor %U", "/t/a b"), (V{"editor", "/t/a b"}));
  EXPECT_EQ(desktopExecArguments("\"my editor\" --new %f %i", "/t/x"), (V{"my editor", "--new", "/t/x"}));
  EXPECT_EQ(desktopExecArguments("viewer", "/t/x"), (V{"viewer", "/t/x"}));
  EXPECT_EQ(desktopExecArguments("calc --file=%f 100%%", "/t/x"), (V{"calc", "--file=/t/x", "100%"}));
  EXPECT_TRUE(desktopExecArguments("", "/t/x").empty());
}

}  // namespace
