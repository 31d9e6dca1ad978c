/*
 * Builds the small database the report tests run against: timesheet kinds and custom details, four
 * people, an organisation tree, projects with tasks and documents, to-dos and three report
 * designs. Builder::run() creates them in dependency order and gathers pointers and ids in one
 * Fixture, which build() returns. bookTimesheetValues() is a separate step that takes a built
 * Fixture and books hours and other values on its to-dos. Dates are offsets from one fixed day, so
 * results don't depend on when the tests run.
 */
#include "ReportFixture.h"

#include "ClientDatabaseRoot.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DurationValue.h"
#include "ProjectModel.h"
#include "ReportFieldValue.h"
#include "ReportIterator.h"
#include "SharedLists.h"
#include "TimesheetAccessManager.h"
#include "_OdbStorage.h"

namespace ReportFixture {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Day 0 is Monday, 4 March 2024. Negative offsets are allowed: day(-3) is 1 March, and day(7) is
// the Monday of the next week.
GDateTime day(int days) { return GDateTime(2024, 3, 4) + GTimeDuration::days(days); }

std::string dateText(const GDateTime& date) { return reportDateText(date); }

// Lists the tasks in the order projects() creates them, so a parent comes before its subtasks. A
// task added there must be added here by hand.
std::vector<TaskTreeNode*> Fixture::tasks() const {
  return {kickOff, design, sketch, review, build, survey, report, archiveTask, boxes, labels};
}

namespace {

// Task states of the standard model: 0 Planning, 1 Not Started, 2 In
// Progress, 3 Complete, 4 Cancelled.
enum State : std::uint8_t { Planning = 0, NotStarted = 1, InProgress = 2, Complete = 3, Cancelled = 4 };

DurationValue hours(int h) { return DurationValue(GTimeDuration::hours(h), 1); }
GDateTime at(int days, int hour) { return day(days) + GTimeDuration::hours(hour); }

// Holds the database root, the acting account and the storage while the data is made. Objects are
// created with new (fStorage) and then joined to a parent or list; f keeps pointers to those that
// tests refer to.
class Builder {
public:
  Builder(ClientDatabaseRoot& root, Account& me) : fRoot(root), fMe(me), fStorage(root.storage()) {}

  // The order matters. Details and timesheet kinds come first because later steps look them up by
  // the ids kept in f; people exist before organisation() assigns them to units, folders before
  // projects, and tasks before the to-dos on them.
  Fixture run() {
    descriptors();
    people();
    organisation();
    projects();
    todos();
    designs();
    return f;
  }

private:
  CommonRoot& common() { return *fRoot.common(); }
  Accounts& directory() { return *dynamic_cast<Accounts*>(common().accounts()); }

  // Returns the new detail's id rather than the descriptor. Callers keep the id in f and find the
  // descriptor again with findById() when they set a value.
  std::uint32_t detail(AccountExtraParamDescrList* list, const char* name, std::uint8_t type) {
    auto* descr = new (fStorage) AccountExtraParamDescr(list->groupId());
    descr->setName(name);
    descr->setType(type);
    descr->setListItems("");
    descr->setWidth(120);
    list->append(descr);
    return descr->detailId();
  }
  // Returns the code that identifies the kind, both in bookings and as the index of a report
  // column. The items matter for a popup list, given as comma-separated names.
  std::uint16_t timesheetKind(const char* name, std::uint32_t type, const char* items = "") {
    TimesheetValueDescr* kind = common().timesheetValueDescrs()->createDescr();
    kind->setName(name);
    kind->setType(type);
    kind->setItems(items);
    return kind->code();
  }
  // Details live in three separate lists, for accounts, projects and tasks, so an id must be
  // looked up in the list it was made in. f.standardHours is not assigned here; it keeps the value
  // a new Fixture starts with.
  void descriptors() {
    f.overtime = timesheetKind("Overtime", TimesheetValueDescr::vtTime);
    f.km = timesheetKind("Km", TimesheetValueDescr::vtNumeric);
    f.cost = timesheetKind("Cost", TimesheetValueDescr::vtCurrency);
    f.place = timesheetKind("Place", TimesheetValueDescr::vtPopupList, "Office,Home,Site");
    f.night = timesheetKind("Night", TimesheetValueDescr::vtCheckBox);
    AccountExtraParamDescrList* accountDetails = directory().extraParamDescrs();
    f.phone = detail(accountDetails, "Phone", AccountExtraParamDescr::ptString);
    f.bio = detail(accountDetails, "Bio", AccountExtraParamDescr::ptSimpleText);
    f.retired = detail(accountDetails, "Retired", AccountExtraParamDescr::ptString);
    f.budget = detail(common().projectExtraParamDescrs(), "Budget", AccountExtraParamDescr::ptString);
    f.risk = detail(common().taskExtraParamDescrs(), "Risk", AccountExtraParamDescr::ptString);
  }

  Account* person(const char* userId, const char* fullName, const char* email) {
    Account* account = Account::create(&directory(), userId);
    directory().addAccount(account);
    account->setFullName(fullName);
    account->setEmail(email);
    return account;
  }
  // The value is written between beginModify() and markModified(). The descriptor is looked up by
  // id at that moment, so the detail must still be in the directory's list.
  void setAccountDetail(Account* account, std::uint32_t id, const char* text) {
    AccountParams* params = account->customDetails();
    params->beginModify();
    params->setValue(directory().extraParamDescrs()->findById(id), PolyVar(text));
    params->markModified();
  }
  void people() {
    f.amy = person("amy", "Amy Archer", "amy@example.org");
    f.bob = person("bob", "Bob Baker", "bob@example.org");
    f.cat = person("cat", "Cat Carter", "cat@example.org");
    f.dan = person("dan", "Dan Dunn", "dan@example.org");
    f.designers = new (fStorage) AccountGroup(&directory(), "Designers");
    directory().addGroup(f.designers);
    f.amy->addGroup(f.designers);
    f.cat->addGroup(f.designers);
    setAccountDetail(f.amy, f.phone, "555-0101");
    setAccountDetail(f.amy, f.bio, "Draws the plans and checks them twice");
    setAccountDetail(f.bob, f.phone, "555-0102");
    // Has to run before the removal below, since setAccountDetail() finds the descriptor through
    // the list.
    setAccountDetail(f.amy, f.retired, "kept after the detail went");
    // The detail is removed; amy's value stays stored.
    AccountExtraParamDescrList* details = directory().extraParamDescrs();
    for (std::uint32_t i = 0; i < details->size(); ++i)
      if (details->at(i)->detailId() == f.retired) {
        // The loop stops right after the removal: one entry carries this id, and the entries
        // behind it have changed position.
        details->removeAt(i);
        break;
      }
  }

  OrgStructNode* node(OrgStructNode* parent, const char* name) {
    auto* n = new (fStorage) OrgStructNode();
    n->setName(name);
    parent->addSubNode(n);
    return n;
  }
  ProjectFolder* subFolder(ProjectFolder* parent, const char* name) {
    auto* folder = new (fStorage) ProjectFolder(parent->groupId());
    folder->setName(name);
    parent->addSubFolder(folder);
    return folder;
  }
  // East lies below Sales, so dan belongs to a nested unit while amy and bob sit directly in
  // Sales. The Empty folder gets no project, which gives the reports a folder with nothing to
  // show.
  void organisation() {
    f.orgRoot = dynamic_cast<OrgStructNode*>(common().orgStructRoot());
    f.sales = node(f.orgRoot, "Sales");
    f.east = node(f.sales, "East");
    f.support = node(f.orgRoot, "Support");
    f.archive = subFolder(f.sales->getProjectFolder(), "Archive");
    f.empty = subFolder(f.sales->getProjectFolder(), "Empty");
    f.amy->setOrgStruct(f.sales);
    f.bob->setOrgStruct(f.sales);
    f.cat->setOrgStruct(f.support);
    f.dan->setOrgStruct(f.east);
  }

  // A project on the server, filed in the folder, managed by me.
  Project* project(ProjectFolder* folder, const char* name, const char* budget) {
    auto* p = new (fStorage) Project(folder->groupId());
    p->setName(name);
    folder->addProject(p);
    p->setOnServer();
    ProjectOptions* options = p->options();
    options->setAccessRight(fMe.getId(), 2);
    options->setWorkingDayDuration(GTimeDuration::hours(8));
    // The project runs from 1 March to 28 June 2024, which encloses the planned dates of every
    // task made in projects().
    options->setStartDate(day(-3));
    options->setFinishDate(day(116));
    auto* params = dynamic_cast<AccountParams*>(options->accountParams());
    params->beginModify();
    params->setValue(common().projectExtraParamDescrs()->findById(f.budget), PolyVar(budget));
    params->markModified();
    return p;
  }
  // The dates are day offsets: work is planned from 8:00 on the first day to 17:00 on the last, so
  // equal offsets give a task of one day. Actual dates left out are passed on as default GDateTime
  // values.
  TaskTreeNode* task(TaskTreeNode* parent, const char* name, const char* pbs, int from, int to, State state,
                     GDateTime actualStart = {}, GDateTime actualEnd = {}) {
    auto* t = new (fStorage) TaskTreeNode();
    parent->addSubNode(t);
    t->setName(name);
    t->setPbs(pbs);
    t->setRef((std::string("REF-") + name).c_str());
    t->setPlannedDates(at(from, 8), at(to, 17));
    TaskTreeNodeExtra* extra = t->getExtra();
    extra->beginModify();
    extra->setUpgradedState(state, actualStart, actualEnd);
    extra->markModified();
    return t;
  }
  void setRisk(TaskTreeNode* t, const char* risk) {
    t->beginModify();
    t->detailValues().setValue(common().taskExtraParamDescrs()->findById(f.risk), PolyVar(risk));
    t->markModified();
  }
  TaskDocument* document(TaskTreeNode* t, const char* name, const char* reference) {
    auto* d = new (fStorage) TaskDocument(t, name, "Text", "doc.txt", 0);
    d->setReference(reference);
    t->addDocument(d);
    return d;
  }
  // The pbs numbers restart under each parent: Design is "1" in Alpha, and its subtasks Sketch and
  // Review are "1" and "2" again. A pbs text therefore does not identify a task by itself.
  void projects() {
    f.orgPlan = project(f.orgRoot->getProjectFolder(), "Org Plan", "900");
    f.kickOff = task(f.orgPlan->taskTreeRoot(), "Kick-off", "1", 0, 0, Planning);

    ProjectFolder* sales = f.sales->getProjectFolder();
    f.alpha = project(sales, "Alpha", "1200");
    TaskTreeNode* top = f.alpha->taskTreeRoot();
    f.design = task(top, "Design", "1", 0, 9, InProgress, at(0, 9));
    f.sketch = task(f.design, "Sketch", "1", 1, 4, Complete, at(0, 9), at(4, 16));
    f.review = task(f.design, "Review", "2", 7, 9, Planning);
    f.build = task(top, "Build", "2", 10, 20, NotStarted);
    setRisk(f.design, "High");
    f.design->createAssignment(f.amy, 0, &fMe);
    // Amy is also a member of Designers, so she is assigned to Design both directly and through
    // the group, while cat is assigned through the group alone.
    f.design->createAssignment(f.designers, 0, &fMe);
    f.drawing = document(f.design, "Drawing", "DOC-1");

    f.beta = project(sales, "Beta", "800");
    top = f.beta->taskTreeRoot();
    f.survey = task(top, "Survey", "1", 0, 11, InProgress, at(0, 8));
    f.report = task(top, "Report", "2", 12, 14, Cancelled, at(12, 8), at(12, 12));
    f.minutes = document(f.survey, "Minutes", "DOC-2");

    // Gamma is filed in the Archive folder below the Sales folder, so it is found only by going
    // into subfolders. Its top task has the same name as that folder.
    f.gamma = project(f.archive, "Gamma", "300");
    top = f.gamma->taskTreeRoot();
    f.archiveTask = task(top, "Archive", "1", -3, 3, Complete, at(-3, 8), at(3, 17));
    f.boxes = task(f.archiveTask, "Boxes", "1", -3, 1, Complete, at(-3, 8), at(1, 17));
    f.labels = task(f.archiveTask, "Labels", "2", 1, 3, Complete, at(1, 8), at(3, 17));
  }

  // Effort figures are whole hours. The to-do is added to its account before they are set, and
  // each one gets the same estimated completion, 13 March.
  TodoElem* todo(Account* account, TaskTreeNode* t, int planned, int toDate, int etc) {
    auto* e = new (fStorage) TodoElem(account, t, 0, &fMe);
    account->addTodo(e);
    e->setPlannedEffort(hours(planned));
    e->setToDateEffort(hours(toDate));
    e->setETC(hours(etc));
    e->setEstimatedCompletion(day(9));
    return e;
  }
  // Each ETC is larger than the hours bookTimesheetValues() books on the same to-do; bobDesign,
  // for example, has 8 against bookings of 2 and 3.
  void todos() {
    // The ETCs before the bookings take their hours off.
    f.amyDesign = todo(f.amy, f.design, 16, 10, 20);
    f.bobDesign = todo(f.bob, f.design, 4, 1, 8);
    f.amySketch = todo(f.amy, f.sketch, 8, 8, 6);
    f.bobSurvey = todo(f.bob, f.survey, 6, 2, 9);
    f.catSurvey = todo(f.cat, f.survey, 2, 1, 3);
    f.danBoxes = todo(f.dan, f.boxes, 1, 1, 4);
  }

  // Children are passed as finished nodes, so a nested call builds the deepest level first and the
  // root last.
  IterReportDesignNode* level(std::int16_t iterator, std::initializer_list<IterReportDesignNode*> children = {}) {
    auto* n = new (fStorage) IterReportDesignNode();
    n->setIteratorIndex(iterator);
    for (IterReportDesignNode* child : children) n->appendChild(child);
    return n;
  }
  void column(IterReportDesign* d, std::uint16_t kind, const char* caption, std::uint16_t width, std::uint8_t flags = 0,
              std::int32_t index = 0, const char* formula = "") {
    auto* c = new (fStorage) IterReportDesignColumn();
    c->set(kind, caption, width, flags, index, formula);
    d->columns()->append(c);
  }
  // The levels must not be null, as they are dereferenced here. The root node is set before its
  // group is read, because that group is then given to the whole tree.
  IterReportDesign* design(const char* title, IterReportDesignNode* levels, std::uint8_t timeFrame) {
    auto* list = dynamic_cast<IterReportDesignList*>(common().iterReportDesigns());
    auto* d = new (fStorage) IterReportDesign(list->groupId());
    d->setTitle(title);
    d->setRootNode(levels);
    // The levels were joined bottom up, before the root had a group.
    levels->moveTreeToGroup(levels->groupId());
    d->setTimeFrame(timeFrame);
    list->append(d);
    return d;
  }
  // The three designs differ in their level tree and time frame: weekly, none and all. The
  // columns' order of creation is their order in the design.
  void designs() {
    namespace I = ReportIterIndex;
    f.effortByWeek = design("Effort by week",
                            level(I::AllProjectIter, {level(I::TaskIter, {level(I::TodosByTaskIter)})}),
                            IterReportDesign::tfWeekly);
    column(f.effortByWeek, 0, "Name", 160);
    column(f.effortByWeek, 12, "Planned Effort", 90);
    column(f.effortByWeek, 27, "Left", 70, 0, 0, "#[C,0]-#[D,0]");
    // For this column kind the index carries a timesheet kind's code, here the one for standard
    // hours.
    column(f.effortByWeek, 22, "Hours", 80, IterReportDesignColumn::kTotalColumn, f.standardHours);

    f.teamTodos = design("Team to-dos",
                         level(I::OrgStructIter, {level(I::AccountIter, {level(I::TodosByAccountIter)})}),
                         IterReportDesign::tfNone);
    column(f.teamTodos, 0, "Name", 160);
    column(f.teamTodos, 23, "Full Name", 120);
    column(f.teamTodos, 12, "Planned Effort", 90);

    f.projectTeams = design(
        "Project teams", level(I::AllProjectIter, {level(I::AccountsByProjectIter, {level(I::TodosOfAccountByProjectIter)})}),
        IterReportDesign::tfAll);
    column(f.projectTeams, 0, "Name", 160);
    column(f.projectTeams, 12, "Planned Effort", 90);
    column(f.projectTeams, 22, "Standard Hours", 90, 0, f.standardHours);
  }

  ClientDatabaseRoot& fRoot;
  Account& fMe;
  Vexil::Odb::OdbStorage* fStorage;
  Fixture f;
};

}  // namespace

Fixture build(ClientDatabaseRoot& root, Account& me) { return Builder(root, me).run(); }

// Kept apart from build(), so a test can also look at the data with no bookings. The Fixture must
// come from build(), since its to-dos and kind codes are used directly.
void bookTimesheetValues(const Fixture& f) {
  using Manager = AppLogic::TimesheetAccessManager;
  struct Booking {
    TodoElem* todo;
    int day;
    std::uint16_t kind;
    PolyVar value;
  };
  // The value's type follows the kind: a duration for times, a float for numbers and currency, and
  // a zero-based position for the popup list, where 1 picks "Home" out of Office, Home, Site. Days
  // 7 and 8 fall in the second week, so a weekly report has more than one week with hours.
  const Booking bookings[] = {
      {f.amyDesign, 0, f.standardHours, PolyVar(GTimeDuration::hours(8))},
      {f.amyDesign, 1, f.standardHours, PolyVar(GTimeDuration::hours(6))},
      {f.amyDesign, 2, f.overtime, PolyVar(GTimeDuration::hours(1))},
      {f.amyDesign, 0, f.km, PolyVar(12.5f)},
      {f.amyDesign, 1, f.cost, PolyVar(30.0f)},
      {f.amyDesign, 0, f.place, PolyVar(1)},  // Home
      {f.amyDesign, 1, f.place, PolyVar(2)},  // Site
      {f.amyDesign, 2, f.place, PolyVar(5)},  // past the list
      {f.amyDesign, 0, f.night, PolyVar(1)},
      {f.amySketch, 0, f.standardHours, PolyVar(GTimeDuration::hours(4))},
      {f.bobDesign, 3, f.standardHours, PolyVar(GTimeDuration::hours(2))},
      {f.bobDesign, 7, f.standardHours, PolyVar(GTimeDuration::hours(3))},
      {f.bobSurvey, 8, f.standardHours, PolyVar(GTimeDuration::hours(5))},
      {f.catSurvey, 1, f.standardHours, PolyVar(GTimeDuration::hours(1))},
      {f.danBoxes, 0, f.standardHours, PolyVar(GTimeDuration::hours(2))},
  };
  for (const Booking& b : bookings) {
    // A manager is fetched for the to-do's own account and released again within the same pass, so
    // every get() has its release() and no pointer is carried over to the next booking.
    Manager* manager = Manager::get(b.todo->account());
    manager->setValue(b.todo, day(b.day), b.kind, b.value);
    Manager::release(manager);
  }
}

}  // namespace ReportFixture
