// The project window's commands over a real tree grid and project tree
// provider of the sample project (offscreen), with a small fake of the
// window, scripted check-out steps and dialogs, and recorded services.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "ProjectModel.h"
#include "ProjectSideDialogs.h"
#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "_OdbStorage.h"

namespace ViewsTest {

// Keeps no current row of its own: task, document and row kind are worked out from the grid's row
// at each call, and the setters only move the grid. Moving the grid's row is therefore enough to
// change what the commands act on.
class FakeWindow : public Views::ProjectWindowContext {
public:
  FakeWindow(Project* project, ProjectTreeDataProvider& provider, TreeGrid& grid)
      : fProject(project), fProvider(provider), fGrid(grid) {}

  // Grid rows count from 1 and getRowId() from 0, so row 1 asks for id 0 in the list. A row
  // outside 1 to dataRowCount() gives null, which the callers' dynamic_casts pass on as null.
  Vexil::Odb::OdbObject* currentObject() const {
    const int r = fGrid.row();
    if (r < 1 || r > fGrid.dataRowCount()) return nullptr;
    return fProject->storage()->findObject(fGrid.getRowId(r - 1));
  }
  Project* project() const override { return fProject; }
  // A document row answers with the document's task, so the current task is set on both kinds of
  // row. An object that is neither gives null.
  TaskTreeNode* currentTask() const override {
    Vexil::Odb::OdbObject* o = currentObject();
    if (auto* d = dynamic_cast<TaskDocument*>(o)) return d->task();
    return dynamic_cast<TaskTreeNode*>(o);
  }
  // The task must not be null. currentTask() reads the change back from the grid, so it takes
  // effect only through the grid's selection.
  void setCurrentTask(TaskTreeNode* task) override { fGrid.selectId(task->getId()); }
  TaskDocument* currentDocument() const override { return dynamic_cast<TaskDocument*>(currentObject()); }
  void setCurrentDocument(TaskDocument* document) override { fGrid.selectId(document->getId()); }
  // Anything but a document counts as a task row, even when there is no current object.
  int rowKind() const override { return currentDocument() ? Views::rkDocument : Views::rkTask; }
  TreeGrid& grid() override { return fGrid; }
  CalendarGraph* chart() override { return nullptr; }
  TreeGridDataProvider& provider() override { return fProvider; }
  bool readOnlyGrid() const override { return false; }
  std::vector<TaskTreeNode*>& selection() override { return fSelection; }
  // One answer serves every object and column. The object is recorded before the answer, so
  // refused checks are listed too.
  bool canEditCell(Vexil::Sync::SyncObject* object, int) override {
    editChecks.push_back(object);
    return writable;
  }
  void focusGrid() override { ++focusCount; }
  void updateMenus() override { ++menuUpdates; }
  void gridSelectCell(int, int) override { ++cellSelections; }
  void setupColumns() override { ++columnSetups; }

  bool writable = true;
  std::vector<Vexil::Sync::SyncObject*> editChecks;
  int focusCount = 0;
  int menuUpdates = 0;
  int cellSelections = 0;
  int columnSetups = 0;

private:
  Project* fProject;
  // Held by reference, so the provider and the grid must outlive the window. TearDown() keeps to
  // that order.
  ProjectTreeDataProvider& fProvider;
  TreeGrid& fGrid;
  std::vector<TaskTreeNode*> fSelection;
};

// Answers the check-out step from a script (true when empty).
class FakeSteps : public Views::ProjectWindowSteps {
public:
  bool checkOutForChange(Vexil::Sync::SyncObject* object, bool, bool, bool) override {
    checkOuts.push_back(object);
    // The hook runs before the script is read, so it can still add the answer for this very call.
    // With answers {true, false} the first call succeeds, the second is refused and the third
    // succeeds again.
    if (onCheckOut) onCheckOut(object);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void insertTask(TaskTreeNode*, std::int32_t, TaskTreeNode*) override {}
  void checkInSubtree(TaskTreeNode*, bool) override {}
  void checkOutSubtree(TaskTreeNode*) override {}

  std::vector<Vexil::Sync::SyncObject*> checkOuts;
  std::deque<bool> answers;
  std::function<void(Vexil::Sync::SyncObject*)> onCheckOut;
};

// Every dialog answers from its member; each call is counted.
class FakeDialogs : public Views::ProjectSideDialogs {
public:
  bool checkIn(const std::string& objectName, bool& keep) override {
    checkInNames.push_back(objectName);
    // Written even when checkInOk is false, so a cancelled dialog still changes the caller's
    // variable.
    keep = keepCheckedOut;
    return checkInOk;
  }
  std::uint32_t taskDocuments(TaskTreeNode* task, bool writable) override {
    documentsWritable = writable;
    // Without a scripted dialog the answer is the id of the task itself.
    return documentsDialog ? documentsDialog(task) : task->getId();
  }
  void documentProperties(TaskDocument* d, bool readOnly) override {
    propertiesOf = d;
    propertiesReadOnly = readOnly;
  }
  void documentHistory(TaskDocument* d) override { historyOf = d; }
  bool repeatTasks(Views::RepeatTasksAnswer& a) override {
    // The presets are noted before the answer, so a test can see what the command offered even
    // when the dialog is cancelled.
    presetDuration = a.durationText;
    presetProject = a.project;
    if (!repeatOk) return false;
    // The assignment below overwrites the whole answer, so the offered duration is saved first. An
    // offered "5d" survives when repeat.durationText is empty, while a scripted "2d" replaces it.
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
    // Only mode 0 brings an entered date. In the other modes a.edc keeps the value the command
    // preset.
    if (edcMode == 0) a.edc = edcEntered;
    return true;
  }
  bool saveDocumentTemplate(TaskDocument* d, Views::DocTemplateAnswer& a) override {
    templateOf = d;
    templatePresetName = a.name;
    // The list is handed over even when templateOk is false. The name changes only when
    // templateName is set, otherwise the preset one stands.
    a.list = templateList;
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
  Vexil::DateTime::GDateTime edcEntered;
  Views::EdcAnswer edcPreset;
  bool templateOk = true;
  TaskDocument* templateOf = nullptr;
  std::string templatePresetName;
  std::string templateName;
  DocTemplateList* templateList = nullptr;
  int columnDialogs = 0;
};

// Each call appends to both lists, so captions[i] and tasks[i] belong to the same print.
class FakePrinter : public Views::TaskPrintPreview {
public:
  void printTask(const std::string& caption, TaskTreeNode* task) override {
    captions.push_back(caption);
    tasks.push_back(task);
  }
  std::vector<std::string> captions;
  std::vector<TaskTreeNode*> tasks;
};

// The frame with the model's actual-date questions answered "use the
// planned dates".
class CommandHost : public AppLogicTest::ScriptedHost {
public:
  bool taskDateDialog(int code, void* payload) override {
    // The payload is an untyped pointer and the code alone tells its type: 4202 comes with a
    // StateDatesAnswer, any other code is taken as a StateDateAnswer, which needs its confirm
    // field set as well. A wrong pairing would write through the wrong type.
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

// The arguments of one check-in request. The fixture's service only stores them, so the object's
// check-out state stays as it was.
struct CheckinCall {
  Vexil::Sync::SyncObject* object;
  bool keep;
  bool force;
};

// The sample project shown in a real grid, every row expanded, documents
// shown, the first row current.
class CommandWindowTest : public AppLogicTest::SampleProjectTest {
protected:
  // The order matters: the base creates the project p, the application must exist before the grid
  // widget, and the provider gets its rights and filter before the grid reads from it. The window
  // comes last because it refers to both.
  void SetUp() override {
    SampleProjectTest::SetUp();
    Ui::ensureApplication();
    host = std::make_unique<CommandHost>();
    // The project-range question answers Yes to all.
    host->behaviour = 0x08;
    provider = std::make_unique<ProjectTreeDataProvider>(p);
    grantAll(*provider);
    // Document rows are let through, assignment rows are not.
    provider->setFilter(true, false);
    grid = std::make_unique<TreeGrid>(nullptr, provider.get());
    grid->setColumnCount(1);
    grid->beginUpdate(false);
    // Puts the grid on its first row. FakeWindow reads its current object from there, so without a
    // selected row the commands would find none.
    grid->endUpdate(TreeGrid::kSelectFirstRow);
    grid->expandAll();
    window = std::make_unique<FakeWindow>(p, *provider, *grid);
    // Starts from the standard set, and what is not replaced below keeps its standard behaviour.
    // The replacements that capture this read the members at call time, so a test may change
    // rights, shift or accessOf after SetUp().
    services = Views::ProjectWindowServices::standard();
    services.account = [this] {
      Views::WindowAccountRights r = rights;
      // The separate viewDocuments member wins, so setting rights.viewDocuments in a test has no
      // effect.
      r.viewDocuments = viewDocuments;
      return r;
    };
    services.shiftDown = [this] { return shift; };
    services.behaviourFlags = [] { return std::uint8_t(0); };
    services.checkin = [this](Vexil::Sync::SyncObject* o, bool keep, bool force) {
      checkins.push_back({o, keep, force});
    };
    // Reports success and drops the callback, so whatever a command passes there never runs.
    services.openFileDocument = [this](TaskDocument* d, std::function<void()>) {
      fileOpens.push_back(d);
      return true;
    };
    services.openDocumentWindow = [this](TaskDocument* d) { windowOpens.push_back(d); };
    // Every object gets access 2 until a test sets its own accessOf.
    services.accessOf = [this](Vexil::Odb::OdbObject* o) { return accessOf ? accessOf(o) : 2u; };
    services.addNodeRights = [](TaskTreeNode*) {};
    services.clearProjectRangeAnswer = [this] { ++rangeAnswerClears; };
  }
  // Takes down in reverse: the window refers to the grid and the provider, and the grid holds a
  // plain pointer to the provider.
  void TearDown() override {
    window.reset();
    grid.reset();
    provider.reset();
    host.reset();
    SampleProjectTest::TearDown();
  }
  // Makes the object's row current; false when it is not shown.
  bool select(const Vexil::Odb::OdbObject* o) { return grid->selectId(id(o)); }
  // findRow() counts from 0 and grid->row() from 1, so index 0 becomes row 1 and the result can be
  // compared with the current row.
  int rowOf(const Vexil::Odb::OdbObject* o) const { return grid->findRow(id(o)) + 1; }
  // Needs a current row of at least 1, as it subtracts one to get the list index.
  std::uint32_t currentId() const { return grid->getRowId(grid->row() - 1); }
  // Direct children only, in the model's order, so a test can check where a task was inserted or
  // moved.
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
      // Steps up or down by one: from 1 to 3 it passes through 2, and from 3 to 1 as well.
      const std::uint8_t to = std::uint8_t(from < s ? from + 1 : from - 1);
      inBlock([&] { t->setProgressState(to, false); });
      // A refused step would leave the state unchanged and the loop running forever, so the
      // assertion leaves the function. It ends only setState(), and the calling test goes on.
      ASSERT_EQ(t->progressState(), to) << t->name().c_str();
    }
  }
  std::vector<std::uint32_t> shownIds() const {
    // Only the first dataRowCount() entries of fRows are taken as rows. The result is a copy, so
    // it can be kept and compared after a command has changed the grid.
    return std::vector<std::uint32_t>(grid->fRows.begin(), grid->fRows.begin() + grid->dataRowCount());
  }

  // Installed over the fixture's frame: every message of the commands.
  std::unique_ptr<CommandHost> host;
  std::unique_ptr<ProjectTreeDataProvider> provider;
  std::unique_ptr<TreeGrid> grid;
  std::unique_ptr<FakeWindow> window;
  FakeSteps steps;
  FakeDialogs dialogs;
  FakePrinter printer;
  Views::ProjectWindowServices services;
  Views::WindowAccountRights rights;
  bool viewDocuments = true;
  bool shift = false;
  std::function<std::uint32_t(Vexil::Odb::OdbObject*)> accessOf;
  std::vector<CheckinCall> checkins;
  std::vector<TaskDocument*> fileOpens;
  std::vector<TaskDocument*> windowOpens;
  int rangeAnswerClears = 0;
};

}  // namespace ViewsTest
