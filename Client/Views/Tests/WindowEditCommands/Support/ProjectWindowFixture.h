// A small project window for the command tests: the sample project in a
// real tree grid (offscreen) over its project tree provider, the window's
// state kept by hand, scripted dialogs, a fake keyboard and clock, and
// check-outs done in the local storage (no server).
#pragma once

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "../../../../AppLogic/Tests/Support/SampleProject.h"
#include "DbTaskLink.h"
#include "ProfileOptions.h"
#include "ProjectEditDialogs.h"
#include "ProjectWindowContext.h"
#include "SynchroLogic.h"
#include "TaskEditCommands.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Keyboard.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"

namespace WindowTest {

using AppLogicTest::SampleProjectTest;
using Ui::ModalResult;
using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

// Failure messages and the call log use this on objects of every class, so it has to cope with all
// of them: a null pointer, or an object that is not an InProjCheckoutable, fails the cast and
// gives "?".
inline std::string nameOf(const OdbObject* o) {
  if (auto* n = dynamic_cast<const InProjCheckoutable*>(o)) return n->name().c_str();
  return "?";
}

// Tests drive the window through select() and mark(), which set the current task, the document and
// the row kind together. The commands read that state back through the overrides, and nothing
// refreshes it from the grid in between.
class FakeWindow : public Views::ProjectWindowContext {
public:
  FakeWindow(Project* p, ProjectTreeDataProvider& provider) : fProject(p), fProvider(provider), fGrid(nullptr, &provider) {
    fGrid.setColumnCount(1);
    fGrid.beginUpdate(false);
    fGrid.endUpdate(TreeGrid::kSelectFirstRow);
    fGrid.expandAll();
    // With fRowKind starting as rkTask, a command run before the first select() sees the root as
    // its current task.
    fCurrent = p->taskTreeRoot();
  }
  Project* project() const override { return fProject; }
  TaskTreeNode* currentTask() const override { return fCurrent; }
  void setCurrentTask(TaskTreeNode* task) override { fCurrent = task; }
  TaskDocument* currentDocument() const override { return fDocument; }
  void setCurrentDocument(TaskDocument* d) override { fDocument = d; }
  int rowKind() const override { return fRowKind; }
  TreeGrid& grid() override { return fGrid; }
  CalendarGraph* chart() override { return nullptr; }
  TreeGridDataProvider& provider() override { return fProvider; }
  bool readOnlyGrid() const override { return readOnly; }
  std::vector<TaskTreeNode*>& selection() override { return fSelection; }
  // A document is judged by its task: with B in readOnlyObjects, the document Plan of B is refused
  // too. To-dos and assignments are looked up as themselves, so their task's entry counts only
  // when the caller passes the task. The answer is also written to the grid's fReadOnly, except
  // when the first line has already refused.
  bool canEditCell(SyncObject* object, int) override {
    if (readOnly || !object) return false;
    if (auto* d = dynamic_cast<TaskDocument*>(object)) object = d->task();
    const bool ok = !readOnlyObjects.count(object);
    fGrid.fReadOnly = !ok;
    return ok;
  }
  // The begin and end come as a pair, because tests expect the grid's update level to be 0 once a
  // command is over.
  void focusGrid() override {
    ++focusCount;
    fGrid.beginUpdate(true);
    fGrid.endUpdate(0);
  }
  void updateMenus() override {}

  // Makes the object's row current as the window's selection handler would.
  void select(const OdbObject* o) {
    // Rows are expanded first so that an object below a collapsed parent has a row to be found.
    fGrid.expandAll();
    // A failed ASSERT leaves only select(), not the test that called it, so the window would go on
    // with its former task and row kind.
    ASSERT_TRUE(fGrid.selectId(o->getId())) << nameOf(o);
    // Cleared for every kind of row; the document branch alone sets it again.
    fDocument = nullptr;
    if (auto* t = dynamic_cast<TaskTreeNode*>(const_cast<OdbObject*>(o))) {
      fCurrent = t;
      fRowKind = Views::rkTask;
    } else if (auto* d = dynamic_cast<TaskDocument*>(const_cast<OdbObject*>(o))) {
      fDocument = d;
      fCurrent = d->task();
      fRowKind = Views::rkDocument;
    } else {
      // To-dos and assignments both end up here. fCurrent is left alone on purpose: a command on
      // such a row has to find the object's own task, and tests check that it does.
      fRowKind = Views::rkAssignment;
    }
  }
  // Rows are counted from 1 here and from 0 in findRow(). mark() treats a result below 1 as "no
  // such row".
  int rowOf(const OdbObject* o) { return fGrid.findRow(o->getId()) + 1; }
  // Ctrl-click marking; the first marked row is the anchor.
  void mark(const OdbObject* o) {
    fGrid.expandAll();
    const int r = rowOf(o);
    ASSERT_GE(r, 1) << nameOf(o);
    // Only the first mark sets the anchor, so the order of the mark() calls matters: marking B and
    // then A leaves B as the anchor, wherever the two rows stand in the tree.
    if (markedCount() == 0) fGrid.fAnchorId = o->getId();
    // The marks are indexed from 0, so row 5 has its mark in fMarks[4].
    fGrid.fMarks[std::size_t(r - 1)] = TreeGrid::kMarked;
    fGrid.fMultiSelect = true;
    fRowKind = Views::rkGroup;
  }
  int markedCount() const {
    int n = 0;
    // rowCount() is one more than the number of rows looked at: with a rowCount() of 5, r runs
    // from 1 to 4 and reads fMarks[0] to fMarks[3].
    for (int r = 1; r < fGrid.rowCount(); ++r) n += fGrid.fMarks[std::size_t(r - 1)] != TreeGrid::kNotMarked;
    return n;
  }
  std::int32_t markOf(const OdbObject* o) { return fGrid.fMarks[std::size_t(rowOf(o) - 1)]; }

  bool readOnly = false;
  // Holds tasks, since canEditCell() replaces a document by its task before the lookup. It has
  // effect only while readOnly is false.
  std::set<const SyncObject*> readOnlyObjects;
  int focusCount = 0;

private:
  Project* fProject;
  ProjectTreeDataProvider& fProvider;
  TreeGrid fGrid;
  TaskTreeNode* fCurrent = nullptr;
  TaskDocument* fDocument = nullptr;
  int fRowKind = Views::rkTask;
  std::vector<TaskTreeNode*> fSelection;
};

// Stands in for a modal dialog whose fields the command fills before showing it. The members of
// Base need "this->" because Base is a template parameter.
template <class Base>
struct Scripted : Base {
  ModalResult showModal() override {
    ++shown;
    // Copied at the moment of showing, because a command may reset the dialog's own fields before
    // it returns; the test could not see them afterwards.
    recursiveShown = this->recursiveVisible;
    nameShown = this->objectName;
    return result;
  }
  int shown = 0;
  bool recursiveShown = false;
  std::string nameShown;
  ModalResult result = ModalResult::Ok;
};

// Keeps the finished text made by holderNoticeText(), so tests compare the whole sentence with its
// kind, name and holder.
struct FakeHolderNotice : Views::OtherUserConnectDialog {
  void showHolder(bool document, const std::string& holder, const std::string& object) override {
    notices.push_back(Views::holderNoticeText(document, holder, object));
  }
  std::vector<std::string> notices;
};

// Every showing is added to shownFor, so its size tells how often the dialog came up. What the
// command puts in the base class's fields, such as defaultStart, can still be read after show().
struct FakeTaskInformation : Views::TaskInformationDialog {
  void selectFirstPage() override { ++firstPage; }
  ModalResult show(TaskTreeNode* task, bool newTask, bool editable) override {
    shownFor.push_back(task);
    lastNew = newTask;
    lastEditable = editable;
    return result;
  }
  int firstPage = 0;
  std::vector<TaskTreeNode*> shownFor;
  bool lastNew = false;
  bool lastEditable = false;
  ModalResult result = ModalResult::Ok;
};

struct FakeProjectInfo : Views::ProjectInfoDialog {
  void show(Project* p, bool ro) override {
    shownFor = p;
    readOnly = ro;
  }
  Project* shownFor = nullptr;
  bool readOnly = false;
};

// Keeps the last call only; shownFor stays null until the dialog is first shown.
struct FakeAssignments : Views::AssignmentsDialog {
  void selectFirstPage() override { ++firstPage; }
  void show(TaskTreeNode* task, bool editable) override {
    shownFor = task;
    lastEditable = editable;
  }
  int firstPage = 0;
  TaskTreeNode* shownFor = nullptr;
  bool lastEditable = false;
};

struct FakePredecessors : Views::TaskPredecessorsDialog {
  void show(TaskTreeNode* task, bool writable) override {
    shownFor = task;
    lastWritable = writable;
  }
  TaskTreeNode* shownFor = nullptr;
  bool lastWritable = false;
};

// Picks its link type by the combo box's item text, as a user would.
struct FakeLinking : Views::LinkingDialog {
  ModalResult showModal() override {
    ++shown;
    labels = {task1Label, task2Label};
    // The text must equal an item exactly, trailing blanks included. A text that matches no item
    // leaves linkType as it was before the dialog was shown.
    for (int t = 0; t < kLinkTypeCount; ++t)
      if (chooseType == linkTypeText(t)) linkType = t;
    if (!chooseLag.empty()) lag = chooseLag;
    return result;
  }
  int shown = 0;
  std::vector<std::string> labels;
  std::string chooseType;
  std::string chooseLag;
  ModalResult result = ModalResult::Ok;
};

// Each accessor hands out the same member every time, so a result set before a command is the one
// it gets, and counts add up over all commands of one test.
struct FakeDialogs : Views::ProjectEditDialogs {
  Views::CheckOutDialog& checkOut() override { return out; }
  Views::CheckInDialog& checkIn() override { return in; }
  Views::OtherUserConnectDialog& otherUserConnect() override { return holder; }
  Views::TaskInformationDialog& taskInformation() override { return info; }
  Views::ProjectInfoDialog& projectInfo() override { return projectInfoForm; }
  Views::AssignmentsDialog& assignments() override { return assignmentsForm; }
  Views::TaskPredecessorsDialog& predecessors() override { return predecessorsForm; }
  Views::LinkingDialog& linking() override { return linker; }
  Scripted<Views::CheckOutDialog> out;
  Scripted<Views::CheckInDialog> in;
  FakeHolderNotice holder;
  FakeTaskInformation info;
  FakeProjectInfo projectInfoForm;
  FakeAssignments assignmentsForm;
  FakePredecessors predecessorsForm;
  FakeLinking linker;
};

class ProjectWindowTest : public SampleProjectTest {
protected:
  // The order follows the references: the provider needs the project p from the base SetUp(), the
  // window needs the provider, and the commands need the window. The filter is set before the
  // window is made, since its constructor already expands the rows.
  void SetUp() override {
    SampleProjectTest::SetUp();
    Ui::ensureApplication();
    provider = std::make_unique<ProjectTreeDataProvider>(p);
    grantAll(*provider);
    provider->setFilter(true, true);
    window = std::make_unique<FakeWindow>(p, *provider);
    commands = std::make_unique<Views::TaskEditCommands>(*window, dialogs, services());
  }
  // The reverse of SetUp(). The resets are explicit because members would otherwise be destroyed
  // only after the base TearDown() had run, with the window still referring to the project.
  void TearDown() override {
    commands.reset();
    window.reset();
    provider.reset();
    SampleProjectTest::TearDown();
  }

  // Begins with the standard services and replaces the ones set below. The lambdas hold the
  // fixture's "this" and read its fields when called, so a test may change flags or rights after
  // SetUp().
  Views::ProjectWindowServices services() {
    Views::ProjectWindowServices s = Views::ProjectWindowServices::standard();
    s.checkout = [this](SyncObject* o) {
      // Logged before the holder is looked at, so a refused check-out appears in serverCalls as
      // well.
      serverCalls.push_back("out " + nameOf(o));
      auto* c = dynamic_cast<SyncCheckoutable*>(o);
      // Any holder leads to a refusal, the current account included, and the throw comes before
      // setHolder(), so the holder stays as it was.
      if (c->isCheckedOut()) throw AppLogic::SynchroLogic::AlreadyCheckoutError(45, "held");
      setHolder(c, me->getId());
    };
    // A check-in needs the server: the flag is cleared as its answer would.
    s.checkin = [this](SyncObject* o, bool keep, bool force) {
      // The entry shows both options: a forced check-in of B1 that keeps it held reads "force in
      // B1 keep".
      serverCalls.push_back((force ? "force in " : "in ") + nameOf(o) + (keep ? " keep" : ""));
      auto* c = dynamic_cast<SyncCheckoutable*>(o);
      // Another account's object is let go only with force. Without it the call is logged but the
      // holder stays, so a command that forgets to force is found out.
      if (!keep && (force || c->isCheckedOutByCurrentAccount())) setHolder(c, 0);
    };
    s.refreshObject = [this](SyncObject* o) { serverCalls.push_back("refresh " + nameOf(o)); };
    s.behaviourFlags = [this] { return flags; };
    s.account = [this] { return rights; };
    s.addNodeRights = [](TaskTreeNode*) {};
    return s;
  }

  // Writes the check-out fields as the server's answer would.
  void setHolder(SyncCheckoutable* o, std::uint32_t accountId) {
    inBlock([&] {
      // The group manager counts the current account's check-outs.
      const bool wasMine = o->isCheckedOutByCurrentAccount();
      // Account 0 stands for nobody, so a release is never "mine".
      const bool mine = accountId != 0 && accountId == me->getId();
      // The manager is told only when the current account gains or loses the object. From bob to
      // me reports a check-out, from me to bob a check-in, and from nobody to bob nothing.
      if (wasMine != mine)
        Vexil::Sync::SyncClientGroupMngr::instance().checkoutableStateChange(
            o, mine ? Vexil::Sync::CHECKOUT_STATE_CHECKED_OUT : Vexil::Sync::CHECKOUT_STATE_CHECKED_IN);
      // The offsets count from the start of the SyncCheckoutable part, so the pointer must have
      // that type and not the type of the whole object.
      auto* bytes = reinterpret_cast<std::uint8_t*>(o);
      bytes[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = accountId != 0;
      // A release leaves the old owner's number in place; the checkedOut flag alone says that
      // nobody holds the object.
      if (accountId) std::memcpy(bytes + Vexil::Sync::SyncCheckoutableLayout::owner, &accountId, 4);
    });
  }
  // Nobody holds the object.
  void release(SyncCheckoutable* o) { setHolder(o, 0); }
  // Another account holds it.
  void holdBy(SyncCheckoutable* o, TaskTest::FakeAccount* who) { setHolder(o, who->getId()); }
  // Counts the tasks at every level below the given one, without that task itself. For the sample
  // project's root that is A with its three and B with its one: (1 + 3) + (1 + 1) = 6.
  int taskCount(TaskTreeNode* under) {
    int n = 0;
    for (int i = 0; i < under->subNodeCount(); ++i) n += 1 + taskCount(under->subNode(i));
    return n;
  }
  // Answers queue up, so a command that asks twice needs two calls, in the order of its questions.
  void answer(AppLogic::Answer a) { frame.answers.push_back(a); }

  std::unique_ptr<ProjectTreeDataProvider> provider;
  std::unique_ptr<FakeWindow> window;
  FakeDialogs dialogs;
  std::unique_ptr<Views::TaskEditCommands> commands;
  Ui::FakeKeyboard keyboard;
  // Declared after the keyboard it refers to, so it is destroyed before it.
  Ui::ScopedKeyboard keyboardInUse{keyboard};
  std::uint8_t flags = 0;
  Views::WindowAccountRights rights;
  std::vector<std::string> serverCalls;
};

}  // namespace WindowTest
