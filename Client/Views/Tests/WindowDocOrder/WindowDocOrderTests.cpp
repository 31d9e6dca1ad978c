// Document commands and the order and view commands of the project window,
// over the sample project in a real grid.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../Support/ProjectWindowTest.h"
#include "DocLauncher.h"
#include "DocProcessWatch.h"
#include "DocumentCommands.h"
#include "DocumentContent.h"
#include "Ui/ScriptedPrompts.h"
#include <filesystem>
#include <fstream>
#include "OrderViewCommands.h"
#include "_SyncClntTrnsMngr.h"

namespace WindowTest {
namespace {

using AppLogic::Answer;

// Runs the order and view commands on the real grid, while steps and dialogs record the check-outs
// and dialogs they ask for. The document tests build on the same helpers.
class OrderCommands : public ProjectWindowTest {
protected:
  // Each call builds a new command object, so nothing can be carried from one command to the next
  // except through the window, the grid and the project.
  Views::OrderViewCommands commands() { return Views::OrderViewCommands(*window, steps, dialogs); }
  std::vector<std::string> rowNames() {
    std::vector<std::string> names;
    for (int r = 1; r <= grid->dataRowCount(); ++r) {
      // r is a grid row counted from 1, while getRowId() and fMarks count from 0. A row whose
      // object is not an InProjCheckoutable shows as "?".
      auto* o = dynamic_cast<InProjCheckoutable*>(storage->findObject(grid->getRowId(r - 1)));
      names.push_back(o ? o->name().c_str() : "?");
    }
    return names;
  }
  // Writes the marks straight into the grid and leaves fMultiSelect alone; a test that needs the
  // flag sets it itself.
  void markRows(std::initializer_list<int> rows) {
    for (int r : rows) grid->fMarks[std::size_t(r - 1)] = TreeGrid::kMarked;
  }
  int markCount() const {
    int n = 0;
    for (int r = 1; r <= grid->dataRowCount(); ++r) n += grid->fMarks[std::size_t(r - 1)] == TreeGrid::kMarked;
    return n;
  }
};

TEST_F(OrderCommands, MovingATaskUpTakesItsSubtreeAndIsSentAsAChangeOfTheParent) {
  TaskTreeNode* root = p->taskTreeRoot();
  TaskTreeNode* c = nullptr;
  inBlock([&] { c = addTask(root, "C"); });
  // C was added behind the grid's back, so an empty update pair makes the grid load its rows
  // again. expandAll() then gives nested tasks a row that can be compared.
  grid->beginUpdate(false);
  grid->endUpdate(TreeGrid::kSelectFirstRow);
  grid->expandAll();
  ASSERT_TRUE(select(b));
  // A local project sends nothing; the parent's own modified event is what
  // queues it on a server project.
  script.events.clear();

  commands().moveUp();

  EXPECT_EQ(subTaskNames(root), (std::vector<std::string>{"B", "A", "C"}));
  // The order of sub-tasks belongs to the parent, so the root is checked out and the moved task is
  // not.
  EXPECT_EQ(steps.checkOuts, (std::vector<Vexil::Sync::SyncObject*>{root}));
  bool marked = false;
  // The event's first argument carries the object's id. Other objects may be marked modified too,
  // so it is enough that one of the events names the root.
  for (const auto& e : script.of(TaskTreeNode::kEventModified)) marked |= std::uint32_t(e.arg1) == id(root);
  EXPECT_TRUE(marked) << "the parent is marked modified";
  EXPECT_EQ(currentId(), id(b)) << "the moved row stays current";
  // B brings its sub-task B1 and its document Plan along, ahead of the whole block of A, while C
  // keeps its place.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project Tasks", "B", "B1", "Plan", "A", "A1", "A2", "A3", "Brief", "C"}));
  EXPECT_EQ(grid->updateLevel(), 0);
}

TEST_F(OrderCommands, AFailureInTheMoveRestoresTheOldOrder) {
  ASSERT_TRUE(select(a2));
  // Only the modified event of A, the parent of a2, throws. The failure thus strikes inside the
  // move, where the order and the grid's update both have to be undone.
  script.answers[TaskTreeNode::kEventModified] = [&](std::intptr_t object, std::intptr_t) -> int {
    if (std::uint32_t(object) == id(a)) throw std::runtime_error("injected");
    return -1;
  };
  EXPECT_THROW(commands().moveUp(), std::runtime_error);
  // The handler is removed before the checks so that later events for A no longer throw.
  script.answers.clear();
  EXPECT_EQ(subTaskNames(a), (std::vector<std::string>{"A1", "A2", "A3"}));
  // A level of 0 means every beginUpdate() was matched even though an exception left the command.
  // A grid still inside an update would not show later changes.
  EXPECT_EQ(grid->updateLevel(), 0);
  EXPECT_TRUE(grid->enabled());
  EXPECT_EQ(currentId(), id(a2));
  EXPECT_EQ(window->focusCount, 1);
}

// A move refused after the parent was checked out for it gives that
// check-out back; a parent held before stays held.
TEST_F(OrderCommands, AFailedMoveGivesBackTheCheckOutTakenForIt) {
  // The recorded check-out is made real by setting the current account as holder. Without it, the
  // command could not tell a check-out it took from one that was there before.
  steps.onCheckOut = [&](SyncObject* o) { setHolder(dynamic_cast<SyncCheckoutable*>(o), me->getId()); };
  script.answers[TaskTreeNode::kEventModified] = [&](std::intptr_t object, std::intptr_t) -> int {
    if (std::uint32_t(object) == id(a)) throw std::runtime_error("refused");
    return -1;
  };
  for (const bool heldBefore : {false, true}) {
    SCOPED_TRACE(heldBefore ? "held before" : "taken for the move");
    // The holder is set afresh in both rounds because the first round may leave A held by the
    // check-out hook.
    if (heldBefore) setHolder(a, me->getId());
    else release(a);
    steps.givenBack.clear();
    ASSERT_TRUE(select(a2));
    EXPECT_THROW(commands().moveDown(), std::runtime_error);
    EXPECT_EQ(subTaskNames(a), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(steps.givenBack, heldBefore ? std::vector<SyncObject*>{} : std::vector<SyncObject*>{a});
  }
}

TEST_F(OrderCommands, ARefusedCheckOutOfTheParentMovesNothing) {
  ASSERT_TRUE(select(a2));
  // One scripted refusal answers the check-out of A. The command must then end before it reorders
  // anything, yet still return the focus.
  steps.answers = {false};
  commands().moveDown();
  EXPECT_EQ(subTaskNames(a), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(window->focusCount, 1);
}

TEST_F(OrderCommands, DocumentsMoveAmongDocumentsOnly) {
  TaskDocument* notes = nullptr;
  inBlock([&] { notes = addDocument(a, "Notes"); });
  // Reloads the rows after Notes was added directly to the model; 0 asks for no selection of the
  // first row.
  grid->beginUpdate(false);
  grid->endUpdate(0);
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"Project Tasks", "A", "A1", "A2", "A3", "Brief", "Notes", "B", "B1", "Plan"}));
  ASSERT_TRUE(select(brief));
  // Brief is the first document, directly below A3. Sub-tasks and documents are separate lists in
  // the model, so a move across the border has no meaning there.
  EXPECT_FALSE(commands().canMove(true)) << "the row above is a sub-task";
  EXPECT_TRUE(commands().canMove(false));
  ASSERT_TRUE(select(notes));
  EXPECT_FALSE(commands().canMove(false)) << "the last document";
  ASSERT_TRUE(select(a3));
  EXPECT_FALSE(commands().canMove(false)) << "the row below is a document";
  ASSERT_TRUE(select(a1));
  EXPECT_FALSE(commands().canMove(true));

  // Row index 5 under A less its three sub-tasks: document place 2 goes to 1.
  ASSERT_TRUE(select(notes));
  commands().moveUp();
  EXPECT_EQ(a->document(0), notes);
  EXPECT_EQ(a->document(1), brief);
  EXPECT_EQ(currentId(), id(notes));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project Tasks", "A", "A1", "A2", "A3", "Notes", "Brief", "B", "B1", "Plan"}));
}

TEST_F(OrderCommands, ExpandAndCollapseOnTheRootRow) {
  grid->collapse(1);
  ASSERT_EQ(grid->dataRowCount(), 1);
  grid->expand(1);
  markRows({2, 3});
  // The row is set without select(), so expand() has to recognise the root by the grid's current
  // row.
  grid->setRow(1);
  commands().expand();
  // Equality with the provider's count shows that nested rows are open as well, not only the first
  // level. The marks made above are dropped on the way.
  EXPECT_EQ(grid->dataRowCount(), provider->getCount());
  EXPECT_EQ(markCount(), 0);
  commands().collapse();
  EXPECT_EQ(grid->dataRowCount(), 1);

  ASSERT_TRUE(select(p->taskTreeRoot()));
  commands().expand();
  // Away from the root row, the commands open and close just the current row.
  ASSERT_TRUE(select(b));
  commands().collapse();
  EXPECT_FALSE(grid->isExpanded(rowOf(b)));
  commands().expand();
  EXPECT_TRUE(grid->isExpanded(rowOf(b)));
}

TEST_F(OrderCommands, RefreshOfALocalProjectChangesNothing) {
  ASSERT_FALSE(p->isOnServer());
  ASSERT_TRUE(select(a2));
  // The marks and the flag are there to be lost: a refresh that rebuilt the rows or selected a
  // cell would disturb them or raise the counters checked below.
  markRows({2, 4});
  grid->fMultiSelect = true;
  const auto rows = rowNames();
  commands().refresh(true);
  EXPECT_EQ(markCount(), 2);
  EXPECT_TRUE(grid->fMultiSelect);
  EXPECT_EQ(rowNames(), rows);
  EXPECT_EQ(window->cellSelections, 0);
  EXPECT_EQ(window->focusCount, 0);
}

TEST_F(OrderCommands, ColumnCommands) {
  grid->setColumnCount(3);
  const int ids[] = {0, 3, 4};
  // Traced by id, the shown columns start as 0, 3, 4. Moving the first one right gives 3, 0, 4,
  // and hiding the first twice leaves only 4.
  for (std::uint32_t i = 0; i < 3; ++i) grid->fAllColumns[i].fId = ids[i];
  grid->applyColumns(true);
  ASSERT_EQ(grid->fShownColumns.size(), 3u);
  commands().moveColumn(0, true);
  EXPECT_EQ(grid->fShownColumns[0].fId, 3);
  commands().hideColumn(0);
  commands().hideColumn(0);
  ASSERT_EQ(grid->fShownColumns.size(), 1u);
  EXPECT_EQ(grid->fShownColumns[0].fId, 4);
  // Hiding the last shown column would leave an empty grid, so the first entry of fAllColumns is
  // shown in its place.
  commands().hideColumn(0);
  ASSERT_EQ(grid->fShownColumns.size(), 1u) << "one column stays shown";
  EXPECT_EQ(grid->fShownColumns[0].fId, grid->fAllColumns[0].fId) << "the first of all the grid's columns";
  // An index past the shown columns is ignored.
  commands().hideColumn(7);
  EXPECT_EQ(grid->fShownColumns.size(), 1u);

  commands().columnOptions();
  EXPECT_EQ(dialogs.columnDialogs, 1);
  EXPECT_EQ(window->columnSetups, 1);
}

class DocumentCommandsTest : public OrderCommands {
protected:
  // Hides the base fixture's commands() of the same name, so these tests get document commands.
  // They also take services, through which check-ins and opened documents are recorded.
  Views::DocumentCommands commands() { return Views::DocumentCommands(*window, steps, dialogs, services); }
  // Bob at the keyboard: the sample's documents are held by alice.
  void bobLogsIn() { logIn(bob->getId()); }
};

TEST_F(DocumentCommandsTest, AnAdministratorChecksInAnotherAccountsDocumentAfterMessage105) {
  TaskDocument* memo = brief;
  bobLogsIn();
  ASSERT_TRUE(memo->isCheckedOut());
  ASSERT_FALSE(memo->isCheckedOutByCurrentAccount());
  ASSERT_TRUE(select(memo));
  const std::string holder = memo->getCheckoutOwnerName();
  ASSERT_FALSE(holder.empty());
  rights.administrator = true;
  // Shift normally brings up the check-in dialog, as OthersCheckInOnlyTheirOwnDocuments shows.
  // Holding it here proves that the forced check-in skips the dialog.
  keyboard.setModifiers(Ui::ssShift);
  host->answers = {Answer::No};
  commands().checkIn();
  EXPECT_TRUE(checkins.empty());

  host->answers = {Answer::Yes};
  commands().checkIn();
  EXPECT_EQ(host->messages, (std::vector<int>{105, 105}));
  EXPECT_NE(host->texts.back().find("\"Brief\""), std::string::npos) << host->texts.back();
  EXPECT_NE(host->texts.back().find("\"" + holder + "\""), std::string::npos) << host->texts.back();
  EXPECT_TRUE(dialogs.checkInNames.empty()) << "no dialog, even with Shift held";
  ASSERT_EQ(checkins.size(), 1u);
  EXPECT_EQ(checkins[0].object, memo);
  // A forced check-in is needed because the document is held by another account.
  EXPECT_TRUE(checkins[0].force);
  EXPECT_EQ(grid->updateLevel(), 0);
  EXPECT_EQ(window->focusCount, 1);
}

TEST_F(DocumentCommandsTest, OthersCheckInOnlyTheirOwnDocuments) {
  bobLogsIn();
  ASSERT_TRUE(select(brief));
  keyboard.setModifiers(Ui::ssShift);
  commands().checkIn();
  EXPECT_TRUE(host->messages.empty());
  EXPECT_TRUE(checkins.empty()) << "refused without a message";

  // The account changes while Shift stays held, so the same command now shows the dialog and
  // passes its keep-checked-out choice on.
  logIn(me->getId());
  dialogs.keepCheckedOut = true;
  commands().checkIn();
  EXPECT_EQ(dialogs.checkInNames, (std::vector<std::string>{"Brief", "Brief"}));
  ASSERT_EQ(checkins.size(), 1u);
  EXPECT_EQ(checkins[0].object, brief);
  EXPECT_TRUE(checkins[0].keep);
  EXPECT_FALSE(checkins[0].force);

  // Cancelling the dialog ends the command, so the count stays at the one earlier check-in.
  dialogs.checkInOk = false;
  commands().checkIn();
  EXPECT_EQ(checkins.size(), 1u);
}

TEST_F(DocumentCommandsTest, RemovingADocumentChecksOutItsTaskFirst) {
  ASSERT_TRUE(select(brief));
  // The user is asked first, the task is checked out next, and the document is removed last. With
  // Yes answered but the check-out refused, Brief must stay and the focus must return.
  steps.answers = {false};  // another account holds A
  host->answers = {Answer::Yes};
  commands().remove();
  EXPECT_EQ(host->messages, (std::vector<int>{5}));
  EXPECT_EQ(host->texts[0], " Are you sure you want to delete \"Brief\" document.");
  EXPECT_EQ(steps.checkOuts, (std::vector<Vexil::Sync::SyncObject*>{a}));
  EXPECT_EQ(a->documentCount(), 1u);
  EXPECT_EQ(window->focusCount, 1);

  host->answers = {Answer::No};
  commands().remove();
  EXPECT_EQ(a->documentCount(), 1u);

  // The single scripted refusal is used up, so this time the check-out succeeds and the removal
  // goes through.
  host->answers = {Answer::Yes};
  commands().remove();
  EXPECT_EQ(a->documentCount(), 0u);
  EXPECT_EQ(grid->findRow(id(a) + 0), rowOf(a) - 1);
  EXPECT_EQ(grid->updateLevel(), 0);
}

// Records the paths it is asked to launch and reports a start without running anything. The result
// names no process, so the watcher has none to follow and puts up a message.
class FakeLauncher final : public DocLauncher {
public:
  LaunchPlan plan(const std::string& path) override { return {path, "text/plain", {"editor", path}, {}}; }
  LaunchResult launch(const LaunchPlan& plan) override {
    paths.push_back(plan.path);
    LaunchResult r;
    r.started = true;
    return r;
  }
  std::vector<std::string> paths;
};

TEST_F(DocumentCommandsTest, EditOpensAFileDocumentThroughTheWatcher) {
  FakeLauncher launcher;
  DocProcessWatch::Options options;
  // The watcher keeps using this pointer, so the launcher is declared before it and is destroyed
  // after it.
  options.launcher = &launcher;
  options.saveBack = [](TaskDocument&, const std::string&) {};
  options.baseFolder = dir.path("watch");
  std::filesystem::create_directories(options.baseFolder);
  DocProcessWatch watch(options);
  DocProcessWatch::setInstance(&watch);
  // The standard service replaces the fixture's own, so that edit() really passes through
  // DocProcessWatch.
  services.openFileDocument = Views::ProjectWindowServices::standard().openFileDocument;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  TaskDocument* sheet = nullptr;
  const std::string source = dir.path("sheet-source");
  std::ofstream(source, std::ios::binary) << "figures";
  inBlock([&] {
    sheet = new (storage.get()) TaskDocument(a, "Sheet", "Text", "sheet.txt", 1);
    a->addDocument(sheet);
    // The text goes into the document's content, from which the file to be edited has to be
    // produced.
    DocumentContent::storeFileContent(&sheet->getContentBlob(), source);
  });
  grid->beginUpdate(false);
  grid->endUpdate(0);
  ASSERT_TRUE(select(sheet));

  // Without the right to view documents, edit() stops before anything is launched.
  viewDocuments = false;
  commands().edit();
  EXPECT_TRUE(launcher.paths.empty());

  viewDocuments = true;
  prompts.answerMessage(Ui::ModalResult::Ok);  // the program gives no process to follow
  commands().edit();
  EXPECT_EQ(launcher.paths.size(), 1u);
  EXPECT_TRUE(watch.isWatched(sheet));
  EXPECT_EQ(prompts.asked().size(), 1u);
  // Watching ends before the instance is cleared, and the shared pointer is cleared before `watch`
  // leaves scope; otherwise it would point at a destroyed object.
  watch.finishEditing(sheet);
  DocProcessWatch::setInstance(nullptr);

  // Brief is no file document, so it goes to the window service and not to the launcher.
  ASSERT_TRUE(select(brief));
  commands().edit();
  EXPECT_EQ(windowOpens, (std::vector<TaskDocument*>{brief}));
}

TEST_F(DocumentCommandsTest, ADocumentAddedInTheDocumentsDialogBecomesCurrent) {
  ASSERT_TRUE(select(b));
  commands();
  grid->collapse(rowOf(b));
  ASSERT_FALSE(grid->isExpanded(rowOf(b)));
  // This local hides the fixture's brief: it is a new document of the same name, placed under B.
  TaskDocument* brief = nullptr;
  dialogs.documentsDialog = [&](TaskTreeNode* task) {
    inBlock([&] { brief = addDocument(task, "Brief"); });
    // The dialog hands back the id of the document that should become current. B was collapsed
    // beforehand, so its row must be expanded before that document can be selected.
    return id(brief);
  };
  commands().taskDocuments();
  EXPECT_TRUE(dialogs.documentsWritable);
  EXPECT_TRUE(grid->isExpanded(rowOf(b)));
  EXPECT_EQ(currentId(), id(brief));
  EXPECT_EQ(grid->updateLevel(), 0);

  // A dialog that changed nothing leaves the row as it was.
  ASSERT_TRUE(select(a1));
  dialogs.documentsDialog = nullptr;
  commands().taskDocuments();
  EXPECT_EQ(currentId(), id(a1));
}

TEST_F(DocumentCommandsTest, PropertiesAreReadOnlyWhenTheTaskMayNotChange) {
  ASSERT_TRUE(select(brief));
  // The task is made read-only, not the document. The properties dialog must therefore take its
  // state from the task that owns the document, and editChecks confirms that only A was asked
  // about.
  window->readOnlyObjects.insert(a);
  commands().properties();
  EXPECT_EQ(dialogs.propertiesOf, brief);
  EXPECT_TRUE(dialogs.propertiesReadOnly);
  EXPECT_EQ(window->editChecks, (std::vector<Vexil::Sync::SyncObject*>{a}));
  commands().history();
  EXPECT_EQ(dialogs.historyOf, brief);
}

}  // namespace
}  // namespace WindowTest
