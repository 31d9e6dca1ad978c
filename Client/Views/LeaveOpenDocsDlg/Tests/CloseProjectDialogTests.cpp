// The "Close Project" question over a real watcher with documents kept open
// by a fake program: nothing asked without open documents of the project,
// the list and caption while asked, the caption back afterwards, and the
// answers, with the documents still watched either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "DbTaskDocument.h"
#include "DocLauncher.h"
#include "DocProcessWatch.h"
#include "DocumentContent.h"
#include "LeaveOpenDocsDlg.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/Application.h"
#include "Ui/Components.h"

using namespace TaskTest;

namespace {

// Every document stays open in a program that waits.
class WaitingLauncher final : public DocLauncher {
public:
  LaunchPlan plan(const std::string& path) override { return {path, "text/plain", {"editor", path}, {}}; }
  // The `exec` makes the shell become the sleep, so the recorded pid is the waiting process itself
  // and killing it leaves no child behind. The last "sh" is the script's own $0.
  LaunchResult launch(const LaunchPlan& plan) override {
    LaunchResult r = spawnWithPath({"sh", "-c", "exec sleep 60", "sh"}, plan.path);
    pids.push_back(r.pid);
    return r;
  }
  std::vector<pid_t> pids;
};

// Joins a task store, a real watcher and the dialog. A test opens documents, queues an answer with
// answerWith() and only then asks the question; what the dialog showed is left in `caption`,
// `items` and `shown` for the checks.
class CloseProjectDialog : public TaskStoreTest {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    TaskStoreTest::SetUp();
    ASSERT_TRUE(base.ok());
    DocProcessWatch::Options options;
    // The watcher gets a pointer to the launcher, which must therefore outlive it.
    options.launcher = &launcher;
    options.baseFolder = base.root();
    watch = std::make_unique<DocProcessWatch>(options);
    // Counts the times the dialog really appears, so a test can prove that nothing was asked.
    dialog.OnShow = [this] { ++shown; };
  }
  void TearDown() override {
    // The watcher goes first, while the launcher and the store it works with still exist; only
    // then are the programs ended and reaped.
    watch.reset();
    for (pid_t pid : launcher.pids) {
      // A failed launch leaves no usable pid, and kill() with 0 or -1 would reach the test's own
      // process group or far more.
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    TaskStoreTest::TearDown();
  }
  // Gives the document stored content before it is opened. The file "source" is rewritten by each
  // call, so every document holds its own name as text. The check is an EXPECT because a fatal
  // assertion cannot be used in a function that returns a value.
  TaskDocument* openDocument(Project* in, const char* name) {
    TaskTreeNode* task = addTask(in->taskTreeRoot(), "T");
    auto* d = new (storage.get()) TaskDocument(task, name, "Text", ".txt", 1);
    task->addDocument(d);
    const std::string file = base.path("source");
    std::ofstream(file) << name;
    DocumentContent::storeFileContent(&d->getContentBlob(), file);
    EXPECT_TRUE(watch->openDocument(d));
    return d;
  }
  // Answers the dialog with a button once it is shown, noting what it showed.
  void answerWith(QPushButton* button, bool savePicture = false) {
    // A zero timer fires only when an event loop runs, here the one of the modal dialog. It must
    // be queued before the question, since that call blocks until the dialog is answered.
    QTimer::singleShot(0, &dialog, [this, button, savePicture] {
      caption = dialog.windowTitle().toStdString();
      items.clear();
      for (int i = 0; i < dialog.DocsListBox->count(); ++i) items.push_back(dialog.DocsListBox->item(i)->text().toStdString());
      if (savePicture) dialog.grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/close_project_dialog.png");
      if (button) button->click();
      else dialog.close();
    });
  }

  Vexil::Testing::TempDir base{"closeproject"};
  WaitingLauncher launcher;
  std::unique_ptr<DocProcessWatch> watch;
  TLeaveOpenDocsDlg dialog;
  int shown = 0;
  std::string caption;
  std::vector<std::string> items;
};

TEST_F(CloseProjectDialog, HasTheFormsNamesAndTexts) {
  EXPECT_EQ(dialog.objectName(), "LeaveOpenDocsDlg");
  EXPECT_EQ(Ui::componentClassName(&dialog), "TLeaveOpenDocsDlg");
  EXPECT_EQ(dialog.windowTitle(), "Close Project");
  for (const char* name : {"Panel1", "Label1", "DocsListBox", "btnsPanel", "LeaveOpenBtn", "cancelBtn"})
    EXPECT_NE(Ui::findComponent(&dialog, name), nullptr) << name;
  EXPECT_EQ(Ui::componentClassName(dialog.DocsListBox), "TListBox");
  EXPECT_EQ(dialog.LeaveOpenBtn->text(), "&Leave Open");
  EXPECT_EQ(dialog.cancelBtn->text(), "&Cancel");
}

// Asked twice: with no document open at all, then with one open in another project, which must not
// count for this one.
TEST_F(CloseProjectDialog, NoOpenDocumentOfTheProjectAsksNothing) {
  Project* mine = project("Mine");
  Project* other = project("Other");
  EXPECT_TRUE(askCloseWithOpenDocuments(*watch, mine, dialog));
  openDocument(other, "Elsewhere");
  EXPECT_TRUE(askCloseWithOpenDocuments(*watch, mine, dialog));
  EXPECT_EQ(shown, 0);
}

TEST_F(CloseProjectDialog, ListsTheDocumentsAndAnswersByButton) {
  Project* apollo = project("Apollo");
  TaskDocument* a = openDocument(apollo, "Launch plan");
  // A comma and quotes in the name must arrive in the list unchanged and as one entry.
  TaskDocument* b = openDocument(apollo, "Budget, \"draft\"");

  answerWith(dialog.cancelBtn, true);
  EXPECT_FALSE(askCloseWithOpenDocuments(*watch, apollo, dialog));
  EXPECT_EQ(caption, "Close Project \"Apollo\" ?");
  EXPECT_EQ(items, (std::vector<std::string>{"Launch plan", "Budget, \"draft\""}));
  EXPECT_EQ(dialog.windowTitle(), "Close Project");
  EXPECT_TRUE(watch->isWatched(a) && watch->isWatched(b));

  answerWith(dialog.LeaveOpenBtn);
  EXPECT_TRUE(askCloseWithOpenDocuments(*watch, apollo, dialog));
  // The list held two entries from the first question; without clearing it, this one would show
  // four.
  EXPECT_EQ(items.size(), 2u) << "refilled, not appended";
  EXPECT_EQ(dialog.windowTitle(), "Close Project");
  EXPECT_TRUE(watch->isWatched(a) && watch->isWatched(b));

  // The close box answers like Cancel.
  answerWith(nullptr);
  EXPECT_FALSE(askCloseWithOpenDocuments(*watch, apollo, dialog));
  // Three questions, by Cancel, Leave Open and close box, each showed the dialog once.
  EXPECT_EQ(shown, 3);
}

// A document checked in while its program still runs is named as such: its
// program's later changes are not stored.
TEST_F(CloseProjectDialog, MarksADocumentCheckedInSinceItWasOpened) {
  Project* apollo = project("Apollo");
  TaskDocument* a = openDocument(apollo, "Launch plan");
  openDocument(apollo, "Budget");
  // The last save goes into the store while the document is still checked out; the check-in
  // follows. "Budget" stays checked out, so its entry must carry no note.
  watch->storeBeforeCheckIn(a);
  ASSERT_TRUE(a->checkin(false));
  answerWith(dialog.LeaveOpenBtn);
  EXPECT_TRUE(askCloseWithOpenDocuments(*watch, apollo, dialog));
  EXPECT_EQ(items, (std::vector<std::string>{"Launch plan (checked in: later changes are not stored)", "Budget"}));
}

}  // namespace
