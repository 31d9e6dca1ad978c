// The values of the fields each kind of report row offers, over the
// fixture: texts, dates, durations in the three formats, custom details,
// and timesheet values and totals per row kind under the run's selections.
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "LevelWalk.h"
#include "ProjectModel.h"
#include "ReportFixtureTest.h"
#include "ReportRowValues.h"

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;
namespace A = ReportAttrib;
namespace T = Vexil::Containers::PolyVarType;
using Object = RepIterClass::Object;
using ReportFixture::dateText;
using ReportFixture::day;
using Vexil::DateTime::GTimeDuration;

// The pointer is dereferenced without a test, so index must name an existing level.
RepIterClass& level(std::uint16_t index) { return *iterClassAt(index); }

// Format 0 writes hours and minutes, so 16 hours read "16:00".
std::string hoursText(const DurationValue& d) { return reportDurationText(d.getDuration(), 0); }
// Both arguments are offsets: at(9, 17) is 17 hours into the ninth day after day(0).
std::string at(int days, int hour) { return dateText(day(days) + GTimeDuration::hours(hour)); }

struct Field {
  IterRepAttrib kind;
  std::string text;  // "-": the row kind has no such field
  // Picks the item within a kind that has several, such as one custom detail among the account
  // details; it stays 0 where the kind alone is enough.
  std::uint32_t index = 0;
};

// Holds the two helpers the tests below share: expectFields compares a list of fields of one row,
// and timesheet reads one timesheet total as text.
class ReportValues : public ReportFixtureTest {
protected:
  // Asks for each field twice, first for whether the row kind answers at all, then through
  // fieldText for the text. An expected "" therefore means offered but empty, while "-" means not
  // offered, and such a field ends after the first question.
  void expectFields(std::uint16_t index, Object* object, const std::vector<Field>& fields) {
    for (const Field& field : fields) {
      SCOPED_TRACE("kind " + std::to_string(field.kind));
      ReportValueDescr descr;
      descr.fAttrib = field.kind;
      descr.fIndex = field.index;
      PrintableValue value;
      const bool answered = level(index).getFieldValue(object, descr, value);
      if (field.text == "-") {
        EXPECT_FALSE(answered);
        continue;
      }
      EXPECT_TRUE(answered);
      EXPECT_EQ(fieldText(level(index), object, field.kind, field.index), field.text);
    }
  }
  // A timesheet column's value for a row, over days [from, to) in a format.
  std::string timesheet(std::uint16_t index, Object* object, std::uint16_t kind, int from, int to,
                        std::uint8_t format = 0) {
    ReportValueDescr descr;
    descr.fAttrib = A::TimesheetValue;
    descr.fIndex = kind;
    descr.fStart = day(from);
    descr.fEnd = day(to);
    descr.fFormat = format;
    // The description points at the run's live selections instead of copying them, so a test sets
    // reportSelections() first and then calls this helper.
    descr.fAccountSelection = &reportSelections().accounts;
    descr.fProjectSelection = &reportSelections().projects;
    descr.fOrgNodeSelection = &reportSelections().orgNodes;
    PrintableValue value;
    // An empty total must still be answered; a row kind without timesheet values would fail here,
    // which is why such kinds are asked directly.
    EXPECT_TRUE(level(index).getFieldValue(object, descr, value));
    return value.text();
  }
};

TEST_F(ReportValues, EveryOfferedFieldOfEveryRowKind) {
  TaskTodoList* design = f.design->todoList();
  TaskTodoList* alpha = f.alpha->taskTreeRoot()->todoList();
  // Taken from the task itself, so the rows below check that the field passes the span on and
  // formats it, not how the span is worked out.
  const std::string span = reportDurationText(f.design->getPlannedSpan(), 0);
  // The list counts its sub-tasks' entries too.
  EXPECT_EQ(hoursText(design->plannedEffort()), "28:00");
  // The actual end is offered but empty because the task is still in progress, whereas the actual
  // duration is not a field of a task row. The 28:00 of planned effort are 24:00 of amy's, 16:00
  // on Design and 8:00 on Sketch, and 4:00 of others.
  expectFields(I::TaskIter, f.design,
               {{A::Name, "Design"},
                {A::PBS, "1"},
                {A::Reference, "REF-Design"},
                {A::Status, "In Progress"},
                {A::User, "Admin"},
                {A::PlannedStart, at(0, 8)},
                {A::PlannedEnd, at(9, 17)},
                {A::PlannedDuration, span},
                {A::ActualStart, at(0, 9)},
                {A::ActualEnd, ""},
                {A::ActualDuration, "-"},
                {A::ETC, hoursText(design->etcEffort())},
                {A::PlannedEffort, "28:00"},
                {A::ActualEffort, hoursText(design->actualEffort())},
                {A::EstimatedEffort, "-"},
                {A::EDC, dateText(design->edc())},
                {A::Assignments, "-"},
                {A::Managers, "-"},
                {A::BookedEffort, "-"},
                {A::TaskDetail, "High", f.risk}});
  // Sketch is the first sub-task of Design, so its number extends the "1" of its parent.
  EXPECT_EQ(fieldText(level(I::TaskIter), f.sketch, A::PBS), "1.1");

  // Below an account a to-do shows its task; 8, 9 and 15 as texts.
  expectFields(I::TodosByAccountIter, f.amyDesign,
               {{A::Name, "Design"},
                {A::PBS, "1"},
                {A::Reference, "REF-Design"},
                {A::Status, "In Progress"},
                {A::User, "Admin"},
                {A::PlannedStart, at(0, 8)},
                {A::PlannedEnd, at(9, 17)},
                {A::PlannedDuration, span},
                {A::ActualStart, at(0, 9)},
                {A::ActualEnd, ""},
                {A::ActualDuration, "-"},
                {A::ETC, "5:00"},
                {A::PlannedEffort, "16:00"},
                {A::ActualEffort, "10:00"},
                {A::EDC, dateText(day(9))},
                {A::BookedEffort, "15:00"},
                {A::AssignedBy, "Admin"},
                {A::FullName, "-"}});
  // Below a task a to-do shows its account.
  expectFields(I::TodosByTaskIter, f.amyDesign,
               {{A::Name, "amy"},
                {A::PBS, "-"},
                {A::ETC, "5:00"},
                {A::PlannedEffort, "16:00"},
                {A::ActualEffort, "10:00"},
                {A::EDC, dateText(day(9))},
                {A::BookedEffort, "15:00"},
                {A::AssignedBy, "Admin"},
                {A::FullName, "Amy Archer"},
                {A::Email, "amy@example.org"},
                {A::AccountDetail, "555-0101", f.phone}});
  // Only the type of the value matters here: below an account these three kinds arrive as ready
  // text.
  for (IterRepAttrib kind : {A::ActualStart, A::ActualEnd, A::EDC}) {
    PrintableValue below;
    ReportValueDescr descr;
    descr.fAttrib = kind;
    level(I::TodosByAccountIter).getFieldValue(f.amySketch, descr, below);
    EXPECT_EQ(below.fValue.getType(), T::Text) << int(kind);
  }
  PrintableValue edc;
  ReportValueDescr edcField;
  edcField.fAttrib = A::EDC;
  // The same to-do and the same field, read below its task, keep a real date instead of text.
  level(I::TodosByTaskIter).getFieldValue(f.amySketch, edcField, edc);
  EXPECT_EQ(edc.fValue.getType(), T::DateTime);

  expectFields(I::AccountIter, f.amy,
               {{A::Name, "amy"},
                {A::FullName, "Amy Archer"},
                {A::Email, "amy@example.org"},
                {A::AccountDetail, "555-0101", f.phone},
                {A::AccountDetail, "Draws the plans and checks them twice", f.bio},
                // A removed detail shows nothing, though amy's value stays.
                {A::AccountDetail, "", f.retired},
                {A::PlannedEffort, "-"}});
  // A member's row on a project: the member's share of its efforts (amy's
  // Design and Sketch on Alpha), nothing where she has no entries.
  accountsByProjectLevel().fCurrentProject = f.alpha;
  const auto sum = [this](DurationValue (TodoElem::*effort)() const) {
    return hoursText(DurationValue((f.amyDesign->*effort)().getDuration() + (f.amySketch->*effort)().getDuration(), 0));
  };
  // The row depends on fCurrentProject, set above to Alpha; the planned 24:00 are 16:00 of Design
  // plus 8:00 of Sketch.
  expectFields(I::AccountsByProjectIter, f.amy,
               {{A::Name, "amy"},
                {A::PlannedEffort, "24:00"},
                {A::ActualEffort, "18:00"},
                {A::ETC, sum(&TodoElem::etc)},
                {A::BookedEffort, sum(&TodoElem::bookedEffort)},
                {A::PlannedStart, "-"}});
  // With no entries on the project the field is still answered, but its text is empty rather than
  // "0:00".
  expectFields(I::AccountsByProjectIter, f.cat, {{A::PlannedEffort, ""}});
  // The effort and date totals are expected to equal those of the to-do list at the root of the
  // project's task tree.
  expectFields(I::AllProjectIter, f.alpha,
               {{A::Name, "Alpha"},
                {A::PlannedStart, dateText(day(-3))},
                {A::PlannedEnd, dateText(day(116))},
                {A::ETC, hoursText(alpha->etcEffort())},
                {A::PlannedEffort, hoursText(alpha->plannedEffort())},
                {A::ActualEffort, hoursText(alpha->actualEffort())},
                {A::EDC, dateText(alpha->edc())},
                {A::ProjectDetail, "1200", f.budget},
                {A::Status, "-"}});
  // Archive is a folder on the projects level: it has a name, but planned dates are not offered
  // for it.
  expectFields(I::ProjectsByOrgStructIter, f.archive, {{A::Name, "Archive"}, {A::PlannedStart, "-"}});
  expectFields(I::OrgStructIter, f.sales, {{A::Name, "Sales"}, {A::Reference, "-"}});
  // An assignment row is named after its account, and unlike a to-do row it does not offer who
  // assigned it.
  expectFields(I::AssignmentIter, f.design->assignment(0), {{A::Name, "amy"}, {A::AssignedBy, "-"}});
  expectFields(I::DocumentIter, f.drawing,
               {{A::Name, "Drawing"},
                {A::Reference, "DOC-1"},
                {A::Status, "Planning"},
                {A::User, "Admin"},
                {A::DocumentType, "Text"},
                {A::Version, "-"},
                {A::PBS, "-"}});
  // A simple-text detail wraps in its cell.
  PrintableValue bio;
  ReportValueDescr bioField;
  bioField.fAttrib = A::AccountDetail;
  bioField.fIndex = f.bio;
  level(I::AccountIter).getFieldValue(f.amy, bioField, bio);
  EXPECT_EQ(bio.fSimpleText, 1);
}

// The dates shown depend on the state of the task: none before work starts, a start alone while it
// runs, and both once it is complete or cancelled.
TEST_F(ReportValues, ActualDatesByStateGroup) {
  struct Case {
    TaskTreeNode* task;
    std::string start, end;
  };
  const Case cases[] = {
      {f.review, "", ""},               // Planning
      {f.build, "", ""},                // Not Started
      {f.design, at(0, 9), ""},         // In Progress
      {f.sketch, at(0, 8), at(4, 16)},  // Complete (its booking moved the start to the day's)
      {f.report, at(12, 8), at(12, 12)},  // Cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task->name().c_str());
    EXPECT_EQ(fieldText(level(I::TaskIter), c.task, A::ActualStart), c.start);
    EXPECT_EQ(fieldText(level(I::TaskIter), c.task, A::ActualEnd), c.end);
  }
}

TEST_F(ReportValues, DurationsInTheColumnsFormat) {
  // One effort in formats 0, 1 and 2: 16 hours make 2.00 days, so a day counts 8 hours. The same
  // rule turns the 14 hours booked in the first week into 1.75d below.
  const char* texts[] = {"16:00", "16.00h", "2.00d"};
  for (std::uint8_t format = 0; format < 3; ++format) {
    ReportValueDescr descr;
    descr.fAttrib = A::PlannedEffort;
    descr.fFormat = format;
    PrintableValue value;
    level(I::TodosByTaskIter).getFieldValue(f.amyDesign, descr, value);
    EXPECT_EQ(value.text(), texts[format]);
  }
  // Timesheet totals count working days of the entry's project as well.
  EXPECT_EQ(timesheet(I::TodosByTaskIter, f.amyDesign, f.standardHours, 0, 7, 2), "1.75d");
}

TEST_F(ReportValues, TimesheetValuesPerRowKindUnderSelections) {
  // A reference to the shared selections, so the changes made here are the ones timesheet passes
  // on.
  ReportSelections& s = reportSelections();
  // An empty list leaves that selection open. The two texts are the totals of days 0 to 6 and 7 to
  // 13.
  struct Case {
    const char* what;
    std::uint16_t index;
    Object* object;
    std::vector<const Vexil::Odb::OdbObject*> projects, accounts, nodes;
    std::string week1, week2;
  };
  accountsByProjectLevel().fCurrentProject = f.alpha;
  // The per-project group row counts the entries of this account only, just as the account row
  // below a project counts those of fCurrentProject. Both must be set before the cases run.
  projectsOfAccountTodosLevel().fCurrentAccount = f.bob;
  // The figures build on each other. In the first week Design has 14:00 of amy and 2:00 of bob,
  // 16:00 together; 4:00 on Sketch bring the project to 20:00 and amy to 18:00. "0:00" means that
  // entries exist without bookings in that week, while "" means that no entry is left to count.
  const Case cases[] = {
      {"a to-do", I::TodosByTaskIter, f.amyDesign, {}, {}, {}, "14:00", "0:00"},
      {"a to-do below its account", I::TodosByAccountIter, f.bobDesign, {}, {}, {}, "2:00", "3:00"},
      // A task's own entries, not its sub-tasks'.
      {"a task", I::TaskIter, f.design, {}, {}, {}, "16:00", "3:00"},
      {"a task, one account", I::TaskIter, f.design, {}, {f.bob}, {}, "2:00", "3:00"},
      {"a project", I::AllProjectIter, f.alpha, {}, {}, {}, "20:00", "3:00"},
      {"an account", I::AccountIter, f.amy, {}, {}, {}, "18:00", "0:00"},
      {"an account, one project", I::AccountIter, f.bob, {f.alpha}, {}, {}, "2:00", "3:00"},
      {"an account with none on it", I::AccountIter, f.amy, {f.beta}, {}, {}, "", ""},
      {"an account below a project", I::AccountsByProjectIter, f.amy, {}, {}, {}, "18:00", "0:00"},
      {"an account without entries there", I::AccountsByProjectIter, f.cat, {}, {}, {}, "", ""},
      {"a per-project group", I::ProjectsOfAccountTodosIter, f.beta, {}, {}, {}, "0:00", "5:00"},
      {"a node by its projects", I::OrgStructIter, f.sales, {}, {}, {}, "23:00", "8:00"},
      {"a node, one project", I::OrgStructIter, f.sales, {f.alpha}, {}, {}, "20:00", "3:00"},
      {"the root, one node below it", I::OrgStructIter, f.orgRoot, {}, {}, {f.support}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Selections are shared by the whole run, so without this the restrictions of one case would
    // narrow the next.
    s.clear();
    s.projects.insert(c.projects.begin(), c.projects.end());
    s.accounts.insert(c.accounts.begin(), c.accounts.end());
    s.orgNodes.insert(c.nodes.begin(), c.nodes.end());
    // The end day is exclusive, so the two weeks meet at day 7 without counting it twice.
    EXPECT_EQ(timesheet(c.index, c.object, f.standardHours, 0, 7), c.week1);
    EXPECT_EQ(timesheet(c.index, c.object, f.standardHours, 7, 14), c.week2);
  }
  // With the accounts level below, a node totals its members (and its
  // sub-nodes' members).
  s.clear();
  // This switches the node from its projects' total, 23:00 in the table above, to its members'
  // total. The 22:00 hold 18:00 of amy and 2:00 of bob, which leaves 2:00 for further members.
  orgStructLevel().fAccountsBelow = 1;
  EXPECT_EQ(timesheet(I::OrgStructIter, f.sales, f.standardHours, 0, 7), "22:00");
  s.accounts.insert(f.bob);
  EXPECT_EQ(timesheet(I::OrgStructIter, f.sales, f.standardHours, 0, 7), "2:00");
  // The flag sits on the level that later reads use, so it is put back once the member totals are
  // checked.
  orgStructLevel().fAccountsBelow = 0;
  // Assignments and documents have none.
  ReportValueDescr descr;
  descr.fAttrib = A::TimesheetValue;
  descr.fIndex = f.standardHours;
  PrintableValue none;
  // Refused outright, unlike an account without entries, which answers with an empty text.
  EXPECT_FALSE(level(I::AssignmentIter).getFieldValue(f.design->assignment(0), descr, none));
  EXPECT_FALSE(level(I::DocumentIter).getFieldValue(f.drawing, descr, none));
}

// One to-do is read for several kinds of value. Times and numbers add up over the range, whereas a
// pop-up is a choice of a single day.
TEST_F(ReportValues, TimesheetValueKinds) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    int from, to;
    std::string text;
  };
  // Day 0 holds "Home" and day 1 "Site", so a whole week has no one choice to show and stays
  // empty. A stored index outside the list, or a kind that no longer exists, also gives an empty
  // text instead of a failure.
  const Case cases[] = {
      {"time", f.overtime, 0, 7, "1:00"},
      {"numeric", f.km, 0, 7, "12.5"},
      {"currency", f.cost, 0, 7, "30"},
      {"check box, its first day", f.night, 0, 1, "1"},
      {"pop-up, one day", f.place, 0, 1, "Home"},
      {"pop-up, another day", f.place, 1, 2, "Site"},
      {"pop-up, an index past the list", f.place, 2, 3, ""},
      {"pop-up, no choice (-1)", f.place, 3, 4, ""},
      {"pop-up, a week", f.place, 0, 7, ""},
      {"a value kind that is gone", 999, 0, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(timesheet(I::TodosByTaskIter, f.amyDesign, c.kind, c.from, c.to), c.text);
  }
  // The account's manager is taken for a pop-up read and released after it.
  AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(f.amy);
  // The count already includes the reference taken just above, which also keeps the manager alive
  // while the numbers are compared.
  const std::int32_t held = manager->refCount();
  // The text was checked in the table; this call is made only for its effect on the reference
  // count.
  timesheet(I::TodosByTaskIter, f.amyDesign, f.place, 0, 1);
  EXPECT_EQ(manager->refCount(), held);
  // Gives back the test's own reference, and only after the last use of manager.
  AppLogic::TimesheetAccessManager::release(manager);
}

// Values read once are kept for the next rows; a booking made between two
// reads shows in every row kind that counts it.
TEST_F(ReportValues, ABookingBetweenTwoReadsShowsInTheProjectTaskAndToDoRows) {
  // The expected texts before and after the booking, for one row kind that counts it.
  struct Row {
    const char* what;
    std::uint16_t index;
    Object* object;
    std::string before, after;
  };
  const Row rows[] = {
      {"the project", I::AllProjectIter, f.alpha, "20:00", "22:00"},
      {"the task", I::TaskIter, f.design, "16:00", "18:00"},
      {"the to-do", I::TodosByTaskIter, f.amyDesign, "14:00", "16:00"},
  };
  // This first pass also fills whatever the rows keep between reads; without it the second pass
  // could not show that an old total was dropped.
  for (const Row& r : rows) EXPECT_EQ(timesheet(r.index, r.object, f.standardHours, 0, 7), r.before) << r.what;
  inBlock([&] {
    AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(f.amy);
    // Two hours on day 4 fall inside the days 0 to 6 read here, so each of the three totals rises
    // by 2:00, the project's from 20:00 to 22:00.
    manager->setValue(f.amyDesign, day(4), f.standardHours, Vexil::Containers::PolyVar(GTimeDuration::hours(2)));
    AppLogic::TimesheetAccessManager::release(manager);
  });
  for (const Row& r : rows) EXPECT_EQ(timesheet(r.index, r.object, f.standardHours, 0, 7), r.after) << r.what;
}

// A project row totals its whole task tree as the tree sums itself, for
// every kind of value, whichever project was read before, and follows the
// tree's changes.
TEST_F(ReportValues, AProjectTotalIsItsTreesOwnAndFollowsTheTree) {
  // The windows start at days 0, 1 and 7 and last seven days each, so the first two overlap. A
  // total kept for one window, kind or project and wrongly reused for the next would differ from
  // the tree's sum.
  for (Project* project : {f.orgPlan, f.alpha, f.beta, f.gamma})
    for (std::uint16_t kind : {f.standardHours, f.overtime, f.km, f.cost, f.night})
      for (int from : {0, 1, 7}) {
        SCOPED_TRACE(std::string(project->name().c_str()) + " kind " + std::to_string(kind) + " from " +
                     std::to_string(from));
        // No selections are set here, while timesheet passes the run's; the two totals can be
        // compared because empty selections restrict nothing.
        ReportValueDescr descr;
        descr.fAttrib = A::TimesheetValue;
        descr.fIndex = kind;
        descr.fStart = day(from);
        descr.fEnd = day(from + 7);
        PrintableValue own;
        // The leading colons are needed: inside this test the plain name ReportValues means the
        // fixture class.
        own.setDuration(project->taskTreeRoot()->sumTimesheetValues(::ReportValues::timesheetQuery(descr), kind), 0);
        EXPECT_EQ(timesheet(I::AllProjectIter, project, kind, from, from + 7), own.text());
      }
  // A to-do of a sub-task deleted between two reads no longer counts.
  EXPECT_EQ(timesheet(I::AllProjectIter, f.alpha, f.standardHours, 0, 7), "20:00");
  // Afterwards f.amySketch points to a deleted object and must not be used again. Its 4:00 are the
  // difference between 20:00 and 16:00.
  inBlock([&] { delete f.amySketch; });
  EXPECT_EQ(timesheet(I::AllProjectIter, f.alpha, f.standardHours, 0, 7), "16:00");
}

}  // namespace
}  // namespace ReportTest
