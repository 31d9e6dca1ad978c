// The project window's commands over a real tree grid and project tree
// provider of the sample project (offscreen): a small fake of the window
// that keeps its current row by hand as the real one does, scripted
// check-out steps and dialogs, a scripted frame, a fake keyboard, and
// services that record their calls and do check-outs in the local storage
// (no server).
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "DbTaskLink.h"
#include "ProfileOptions.h"
#include "ProjectEditDialogs.h"
#include "ProjectModel.h"
#include "ProjectSideDialogs.h"
#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"
#include "SynchroLogic.h"
#include "TaskEditCommands.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Keyboard.h"
#include "_OdbStorage.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"

namespace WindowTest {

using AppLogicTest::SampleProjectTest;
using Ui::ModalResult;
using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

inline std::string nameOf(const OdbObject* o) {
  if (auto* n = dynamic_cast<const InProjCheckoutable*>(o)) return n->name().c_str();
  return "?";
}

// The window over the fixture's grid. Like the real window it keeps the
// current task, document and row kind itself; select() moves the grid and
// takes the row as the window's selection handler would.
class FakeWindow : public Views::ProjectWindowContext {
public:
  FakeWindow(Project* p, ProjectTreeDataProvider& provider, TreeGrid& grid)
      : fProject(p), fProvider(provider), fGrid(grid), fCurrent(p->taskTreeRoot()) {}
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
  // Every check is recorded; a row may change unless the window or the
  // object (a document: its task) is read-only.
  bool canEditCell(SyncObject* object, int) override {
    editChecks.push_back(object);
    if (readOnly || !object) return false;
    if (auto* d = dynamic_cast<TaskDocument*>(object)) object = d->task();
    const bool ok = !readOnlyObjects.count(object);
    fGrid.fReadOnly = !ok;
    return ok;
  }
  void focusGrid() override {
    ++focusCount;
    fGrid.beginUpdate(true);
    fGrid.endUpdate(0);
  }
  void updateMenus() override { ++menuUpdates; }
  void gridSelectCell(int, int) override { ++cellSelections; }
  void setupColumns() override { ++columnSetups; }

  // Makes the object's row current; false when its row is not shown.
  bool selectShown(const OdbObject* o) {
    if (!fGrid.selectId(o->getId())) return false;
    fDocument = nullptr;
    if (auto* t = dynamic_cast<TaskTreeNode*>(const_cast<OdbObject*>(o))) {
      fCurrent = t;
      fRowKind = Views::rkTask;
    } else if (auto* d = dynamic_cast<TaskDocument*>(const_cast<OdbObject*>(o))) {
      fDocument = d;
      fCurrent = d->task();
      fRowKind = Views::rkDocument;
    } else {
      fRowKind = Views::rkAssignment;
    }
    return true;
  }
  // Expands every row, then makes the object's row current.
  void select(const OdbObject* o) {
    fGrid.expandAll();
    EXPECT_TRUE(selectShown(o)) << nameOf(o);
  }
  int rowOf(const OdbObject* o) const { return fGrid.findRow(o->getId()) + 1; }
  // Ctrl-click marking; the first marked row is the anchor.
  void mark(const OdbObject* o) {
    fGrid.expandAll();
    const int r = rowOf(o);
    ASSERT_GE(r, 1) << nameOf(o);
    if (markedCount() == 0) fGrid.fAnchorId = o->getId();
    fGrid.fMarks[std::size_t(r - 1)] = TreeGrid::kMarked;
    fGrid.fMultiSelect = true;
    fRowKind = Views::rkGroup;
  }
  int markedCount() const {
    int n = 0;
    for (int r = 1; r < fGrid.rowCount(); ++r) n += fGrid.fMarks[std::size_t(r - 1)] != TreeGrid::kNotMarked;
    return n;
  }
  std::int32_t markOf(const OdbObject* o) { return fGrid.fMarks[std::size_t(rowOf(o) - 1)]; }

  bool readOnly = false;
  std::set<const SyncObject*> readOnlyObjects;
  std::vector<SyncObject*> editChecks;
  int focusCount = 0;
  int menuUpdates = 0;
  int cellSelections = 0;
  int columnSetups = 0;

private:
  Project* fProject;
  ProjectTreeDataProvider& fProvider;
  TreeGrid& fGrid;
  TaskTreeNode* fCurrent = nullptr;
  TaskDocument* fDocument = nullptr;
  int fRowKind = Views::rkTask;
  std::vector<TaskTreeNode*> fSelection;
};

// Answers the check-out step from a script (true when empty).
class FakeSteps : public Views::ProjectWindowSteps {
public:
  bool checkOutForChange(SyncObject* object, bool, bool, bool) override {
    checkOuts.push_back(object);
    if (onCheckOut) onCheckOut(object);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void insertTask(TaskTreeNode*, std::int32_t, TaskTreeNode*) override {}
  void checkInSubtree(TaskTreeNode*, bool) override {}
  void checkOutSubtree(TaskTreeNode*) override {}
  void giveBack(SyncObject* object) override { givenBack.push_back(object); }

  std::vector<SyncObject*> checkOuts;
  std::vector<SyncObject*> givenBack;
  std::deque<bool> answers;
  std::function<void(SyncObject*)> onCheckOut;
};

// ---- The editing commands' dialogs ----

template <class Base>
struct Scripted : Base {
  ModalResult showModal() override {
    ++shown;
    recursiveShown = this->recursiveVisible;
    nameShown = this->objectName;
    return result;
  }
  int shown = 0;
  bool recursiveShown = false;
  std::string nameShown;
  ModalResult result = ModalResult::Ok;
};

struct FakeHolderNotice : Views::OtherUserConnectDialog {
  void showHolder(bool document, const std::string& holder, const std::string& object) override {
    notices.push_back(Views::holderNoticeText(document, holder, object));
  }
  std::vector<std::string> notices;
};

struct FakeTaskInformation : Views::TaskInformationDialog {
  void selectFirstPage() override { ++firstPage; }
  ModalResult show(TaskTreeNode* task, bool newTask, bool editable) override {
    // A new task with the properties option off is saved unshown, as the
    // form does (named and dated; the form's planning is the form's test).
    if (newTask && savesNewTasksUnshown && savesNewTasksUnshown()) return nameAndDateUnshown(task);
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
  std::function<bool()> savesNewTasksUnshown;
};

struct FakeProjectInfo : Views::ProjectInfoDialog {
  void show(Project* p, bool ro) override {
    shownFor = p;
    readOnly = ro;
  }
  Project* shownFor = nullptr;
  bool readOnly = false;
};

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

struct FakeEditDialogs : Views::ProjectEditDialogs {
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

// ---- The side commands' dialogs: each answers from its member and each call is counted ----

struct FakeSideDialogs : Views::ProjectSideDialogs {
  bool checkIn(const std::string& objectName, bool& keep) override {
    checkInNames.push_back(objectName);
    keep = keepCheckedOut;
    return checkInOk;
  }
  std::uint32_t taskDocuments(TaskTreeNode* task, bool writable) override {
    documentsWritable = writable;
    return documentsDialog ? documentsDialog(task) : task->getId();
  }
  void documentProperties(TaskDocument* d, bool readOnly) override {
    propertiesOf = d;
    propertiesReadOnly = readOnly;
  }
  void documentHistory(TaskDocument* d) override { historyOf = d; }
  bool repeatTasks(Views::RepeatTasksAnswer& a) override {
    presetDuration = a.durationText;
    presetProject = a.project;
    if (!repeatOk) return false;
    const std::string duration = a.durationText;
    a = repeat;
    a.durationText = repeat.durationText.empty() ? duration : repeat.durationText;
    return true;
  }
  bool regeneratePbs(const std::string& name, bool& recursive) override {
    pbsNames.push_back(name);
    recursive = pbsRecursive;
    return pbsOk;
  }
  bool setEdc(Views::EdcAnswer& a) override {
    edcPreset = a;
    if (!edcOk) return false;
    a.mode = edcMode;
    if (edcMode == 0) a.edc = edcEntered;
    return true;
  }
  bool saveDocumentTemplate(TaskDocument* d, Views::DocTemplateAnswer& a) override {
    templateOf = d;
    templatePresetName = a.name;
    a.list = templateList;
    a.folder = templateFolder;
    a.replaced = templateReplaced;
    if (!templateName.empty()) a.name = templateName;
    return templateOk;
  }
  void columnOptions(TreeGrid&) override { ++columnDialogs; }

  bool checkInOk = true;
  bool keepCheckedOut = false;
  std::vector<std::string> checkInNames;
  std::function<std::uint32_t(TaskTreeNode*)> documentsDialog;
  bool documentsWritable = false;
  TaskDocument* propertiesOf = nullptr;
  bool propertiesReadOnly = false;
  TaskDocument* historyOf = nullptr;
  bool repeatOk = true;
  Views::RepeatTasksAnswer repeat;
  std::string presetDuration;
  Project* presetProject = nullptr;
  bool pbsOk = true;
  bool pbsRecursive = false;
  std::vector<std::string> pbsNames;
  bool edcOk = true;
  std::int32_t edcMode = 0;
  GDateTime edcEntered;
  Views::EdcAnswer edcPreset;
  bool templateOk = true;
  TaskDocument* templateOf = nullptr;
  std::string templatePresetName;
  std::string templateName;
  DocTemplateList* templateList = nullptr;
  SyncObjectFolder* templateFolder = nullptr;
  std::vector<SyncObject*> templateReplaced;
  int columnDialogs = 0;
};

// Both sets, so one object serves every command group.
struct FakeDialogs final : FakeEditDialogs, FakeSideDialogs {};

class FakePrinter : public Views::TaskPrintPreview {
public:
  void printTask(const std::string& caption, TaskTreeNode* task) override {
    captions.push_back(caption);
    tasks.push_back(task);
  }
  std::vector<std::string> captions;
  std::vector<TaskTreeNode*> tasks;
};

// The frame, with the model's actual-date questions answered "use the
// planned dates".
class CommandHost : public AppLogicTest::ScriptedHost {
public:
  bool taskDateDialog(int code, void* payload) override {
    if (code == 4202) {
      static_cast<StateDatesAnswer*>(payload)->usePlannedDates = 1;
    } else {
      auto* a = static_cast<StateDateAnswer*>(payload);
      a->usePlannedDates = 1;
      a->confirm = 1;
    }
    return true;
  }
};

struct CheckinCall {
  SyncObject* object;
  bool keep;
  bool force;
};

// The sample project shown in a real grid, every row expanded, documents
// shown, the first row (the root) current. A folder that wants the
// assignment rows as well sets showAssignments before SetUp.
class ProjectWindowTest : public SampleProjectTest {
protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    Ui::ensureApplication();
    host = std::make_unique<CommandHost>();
    // The plan may leave the project's dates without a question.
    host->behaviour = ProfileOptions::kNoOutOfProjectWarning;
    provider = std::make_unique<ProjectTreeDataProvider>(p);
    grantAll(*provider);
    provider->setFilter(true, showAssignments);
    grid = std::make_unique<TreeGrid>(nullptr, provider.get());
    grid->setColumnCount(1);
    grid->beginUpdate(false);
    grid->endUpdate(TreeGrid::kSelectFirstRow);
    grid->expandAll();
    window = std::make_unique<FakeWindow>(p, *provider, *grid);
    services = recordedServices();
    commands = std::make_unique<Views::TaskEditCommands>(*window, dialogs, services);
  }
  void TearDown() override {
    commands.reset();
    window.reset();
    grid.reset();
    provider.reset();
    host.reset();
    SampleProjectTest::TearDown();
  }

  Views::ProjectWindowServices recordedServices() {
    Views::ProjectWindowServices s = Views::ProjectWindowServices::standard();
    s.checkout = [this](SyncObject* o) {
      serverCalls.push_back("out " + nameOf(o));
      auto* c = dynamic_cast<SyncCheckoutable*>(o);
      if (c->isCheckedOut()) throw AppLogic::SynchroLogic::AlreadyCheckoutError(45, "held");
      setHolder(c, me->getId());
    };
    // A check-in needs the server: the flag is cleared as its answer would.
    s.checkin = [this](SyncObject* o, bool keep, bool force) {
      checkins.push_back({o, keep, force});
      serverCalls.push_back((force ? "force in " : "in ") + nameOf(o) + (keep ? " keep" : ""));
      auto* c = dynamic_cast<SyncCheckoutable*>(o);
      if (!keep && (force || c->isCheckedOutByCurrentAccount())) setHolder(c, 0);
    };
    s.undoCheckout = [this](SyncObject* o) {
      serverCalls.push_back("undo " + nameOf(o));
      release(dynamic_cast<SyncCheckoutable*>(o));
    };
    s.refreshObject = [this](SyncObject* o) { serverCalls.push_back("refresh " + nameOf(o)); };
    s.behaviourFlags = [this] { return flags; };
    dialogs.info.savesNewTasksUnshown = [this] { return !(flags & ProfileOptions::kTaskPropertiesOnAdd); };
    s.account = [this] {
      Views::WindowAccountRights r = rights;
      r.viewDocuments = viewDocuments;
      return r;
    };
    s.openFileDocument = [this](TaskDocument* d, std::function<void()>) {
      fileOpens.push_back(d);
      return true;
    };
    s.openDocumentWindow = [this](TaskDocument* d) { windowOpens.push_back(d); };
    s.accessOf = [this](OdbObject* o) { return accessOf ? accessOf(o) : 2u; };
    s.addNodeRights = [](TaskTreeNode*) {};
    s.clearProjectRangeAnswer = [this, clear = s.clearProjectRangeAnswer] {
      ++rangeAnswerClears;
      clear();
    };
    return s;
  }

  // Another account holds it.
  void holdBy(SyncCheckoutable* o, TaskTest::FakeAccount* who) { setHolder(o, who->getId()); }
  void answer(AppLogic::Answer a) { host->answers.push_back(a); }

  // Makes the object's row current; false when it is not shown.
  bool select(const OdbObject* o) { return window->selectShown(o); }
  int rowOf(const OdbObject* o) const { return window->rowOf(o); }
  std::uint32_t currentId() const { return grid->getRowId(grid->row() - 1); }
  int taskCount(TaskTreeNode* under) {
    int n = 0;
    for (int i = 0; i < under->subNodeCount(); ++i) n += 1 + taskCount(under->subNode(i));
    return n;
  }
  std::vector<std::string> subTaskNames(TaskTreeNode* t) const {
    std::vector<std::string> names;
    for (int i = 0; i < t->subNodeCount(); ++i) names.push_back(t->subNode(i)->name().c_str());
    return names;
  }
  // Walks the task to state `s` one state at a time through the model's
  // setter, as a user would: a planned task may only become inactive, so a
  // direct jump from planning to an active or closed state is refused.
  void setState(TaskTreeNode* t, std::uint8_t s) {
    while (t->progressState() != s) {
      const std::uint8_t from = t->progressState();
      const std::uint8_t to = std::uint8_t(from < s ? from + 1 : from - 1);
      inBlock([&] { t->setProgressState(to, false); });
      ASSERT_EQ(t->progressState(), to) << t->name().c_str();
    }
  }
  std::vector<std::uint32_t> shownIds() const {
    return std::vector<std::uint32_t>(grid->fRows.begin(), grid->fRows.begin() + grid->dataRowCount());
  }

  // Set by a folder before SetUp: the provider's filter.
  bool showAssignments = false;
  // Installed over the fixture's frame: every message of the commands.
  std::unique_ptr<CommandHost> host;
  std::unique_ptr<ProjectTreeDataProvider> provider;
  std::unique_ptr<TreeGrid> grid;
  std::unique_ptr<FakeWindow> window;
  FakeSteps steps;
  FakeDialogs dialogs;
  FakePrinter printer;
  Views::ProjectWindowServices services;
  std::unique_ptr<Views::TaskEditCommands> commands;
  Ui::FakeKeyboard keyboard;
  Ui::ScopedKeyboard keyboardInUse{keyboard};
  std::uint8_t flags = 0;
  Views::WindowAccountRights rights;
  bool viewDocuments = true;
  std::function<std::uint32_t(OdbObject*)> accessOf;
  std::vector<std::string> serverCalls;
  std::vector<CheckinCall> checkins;
  std::vector<TaskDocument*> fileOpens;
  std::vector<TaskDocument*> windowOpens;
  int rangeAnswerClears = 0;
};

}  // namespace WindowTest
