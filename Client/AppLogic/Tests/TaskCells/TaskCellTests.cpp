// The task tree's cells: texts by row kind and column, images, colours, the
// estimate column, check-box details and the in-place edits with their
// messages.
#include <gtest/gtest.h>

#include "../Support/SampleProject.h"
#include "CustomDetails.h"
#include "ProjectTreeDataProvider.h"
#include "Ui/DateFormat.h"
#include "Ui/Variant.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;
using Field = TreeGridDataProvider::FieldData;

// Drives a ProjectTreeDataProvider over the sample project without a window: cells are read and
// edited by object id, and a recording sink takes what the provider tells its grid. The provider's
// services are answered from fields of the fixture, so a test changes the access, clock or watched
// document simply by assigning them. Edits go through the operation controller, whose check-out is
// replaced by an empty function, and their messages land in the scripted frame. The provider must
// go before the project it reads.
class TaskCells : public SampleProjectTest {
protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    // Without a server a check-out is only a formality.
    AppLogic::OperationController::instance().setCheckoutFunction([](Vexil::Sync::SyncObject*) {});
    inBlock([&] {
      // A1 gets five working days, Monday 08:00 to Friday 17:00, and the project the whole of
      // 2024; the expected texts and colour classes below rest on these dates.
      a1->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
      a1->setRef("R-1");
      p->options()->setStartDate(GDateTime(2024, 1, 1));
      p->options()->setFinishDate(GDateTime(2024, 12, 31));
    });
    provider = std::make_unique<ProjectTreeDataProvider>(p);
    provider->setGridSink(&sink);
    provider->setFilter(true, true);
    // The lambdas read the fields at each call, so a test can change access, now or watched
    // halfway without setting the services again.
    provider->services().accessOf = [this](Vexil::Odb::OdbObject*) { return access; };
    provider->services().now = [this] { return now; };
    provider->services().isWatched = [this](const TaskDocument* d) { return d == watched; };
    // Adding 30 keeps account pictures apart from the row pictures, and shows in the result which
    // variant was asked for.
    provider->services().accountImage = [this](Vexil::Sync::SyncObject*, int variant) { return 30 + variant; };
  }
  void TearDown() override {
    // Released while the project and its storage still exist; the base TearDown comes last.
    provider.reset();
    AppLogic::OperationController::instance().setCheckoutFunction(nullptr);
    SampleProjectTest::TearDown();
  }
  Field cell(const Vexil::Odb::OdbObject* o, int column, bool collapsed = true, std::uintptr_t param = 0) {
    Field f;
    provider->getFieldData(id(o), column, collapsed, f, param);
    return f;
  }
  std::string text(const Vexil::Odb::OdbObject* o, int column, std::uintptr_t param = 0) {
    return cell(o, column, true, param).fText.c_str();
  }
  // The value arrives as typed text, so parsing and its error messages are part of what is tested.
  void edit(const Vexil::Odb::OdbObject* o, int column, const char* typed, std::uintptr_t param = 0) {
    provider->setFieldValue(id(o), column, Ui::Variant(typed), param);
  }
  void enterGroup(TaskTreeNode* task, std::uint8_t group, const GDateTime& start, const GDateTime& end) {
    inBlock([&] { task->getExtra()->setUpgradedState(p->taskStateModel()->findStateInGroup(group), start, end); });
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_EQ(task->getExtra()->group(), group);
  }

  // Fixes day/month/year order, so that 04/03/2024 is 4 March whatever the machine's locale.
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  RecordingGridSink sink;
  std::unique_ptr<ProjectTreeDataProvider> provider;
  // With 2 cells can be edited; with 1 they are read-only.
  std::uint32_t access = 2;
  GDateTime now{2024, 3, 6, 12, 0, 0, 0};
  const TaskDocument* watched = nullptr;
};

TEST_F(TaskCells, TextsByRowKindAndColumn) {
  struct Case {
    const char* row;
    int column;
    std::string expected;
  };
  const std::map<std::string, Vexil::Odb::OdbObject*> rows = {
      {"top", p->taskTreeRoot()}, {"A", a}, {"A1", a1}, {"todo", todo}, {"assignment", assignment}, {"Brief", brief}};
  // The top row takes its name and dates from the project, not from its task node. Actual dates
  // show as dashes before the start, and an unknown column such as 99 gives an empty text.
  const std::vector<Case> cases = {
      {"top", 0, "Apollo"},    {"top", 1, ""},            {"top", 2, ""},          {"top", 4, "01/01/2024"},
      {"top", 5, "31/12/2024"}, {"top", 13, ""},          {"A1", 0, "A1"},         {"A1", 2, "R-1"},
      {"A1", 4, "04/03/2024"}, {"A1", 5, "08/03/2024"},   {"A1", 13, " --"},       {"A1", 14, " --"},
      {"A1", 99, ""},          {"A", 15, "bob, carol"},   {"todo", 0, "bob"},      {"todo", 2, ""},
      {"todo", 4, ""},         {"assignment", 0, "carol"}, {"assignment", 8, ""},  {"Brief", 0, "Brief"},
      {"Brief", 4, ""},         {"Brief", 2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(rows.at(c.row), c.column), c.expected) << c.row << " column " << c.column;
}

TEST_F(TaskCells, ActualDatesOnceStarted) {
  // No end is given, so column 14 must keep its dashes although the task has started.
  enterGroup(a1, 2, GDateTime(2024, 3, 5), {});
  EXPECT_EQ(text(a1, 13), "05/03/2024");
  EXPECT_EQ(text(a1, 14), " --");
  enterGroup(a1, 3, GDateTime(2024, 3, 5), GDateTime(2024, 3, 7));
  EXPECT_EQ(text(a1, 14), "07/03/2024");
}

TEST_F(TaskCells, RowImages) {
  // New objects are checked out to their maker.
  EXPECT_EQ(provider->getImageIndex(id(p->taskTreeRoot()), true), 1);
  EXPECT_EQ(provider->getImageIndex(id(a), true), 4);
  EXPECT_EQ(provider->getImageIndex(id(a), false), 5);
  EXPECT_EQ(provider->getImageIndex(id(a1), true), 11);
  EXPECT_EQ(provider->getImageIndex(id(brief), true), 13);
  // A check-in needs the server: clear the flag as the server's answer would.
  inBlock([&] {
    // The flag is one byte at a layout offset from the SyncCheckoutable part. The list's element
    // type matters: it converts each derived pointer to that base before the raw cast.
    for (Vexil::Sync::SyncCheckoutable* o :
         std::vector<Vexil::Sync::SyncCheckoutable*>{p->taskTreeRoot(), a, a1, b1, brief, plan})
      reinterpret_cast<std::uint8_t*>(o)[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
  });
  // The same rows as above, now checked in: 1, 4, 5, 11 and 13 become 0, 2, 3, 10 and 12.
  EXPECT_EQ(provider->getImageIndex(id(p->taskTreeRoot()), true), 0);
  EXPECT_EQ(provider->getImageIndex(id(a), true), 2);
  EXPECT_EQ(provider->getImageIndex(id(a), false), 3);
  EXPECT_EQ(provider->getImageIndex(id(a1), true), 10);
  EXPECT_EQ(provider->getImageIndex(id(brief), true), 12);
  EXPECT_EQ(cell(brief, 0).fImageIndex, 12);
  EXPECT_EQ(cell(brief, 2).fImageIndex, -1) << "document images only in column 0";
  // The service compares pointers, so this assignment alone turns picture 12 into 20.
  watched = brief;
  EXPECT_EQ(provider->getImageIndex(id(brief), true), 20);
  // B1 has no rows under it; B shows its document only with documents shown.
  provider->setFilter(false, false);
  EXPECT_EQ(provider->getImageIndex(id(b1), true), 10);

  EXPECT_EQ(provider->getImageIndex(id(todo), true), 30);
  // Asking for an image also tells the sink which image list the number belongs to. The order of
  // these checks matters: the flag falls back only once a task row has been asked for again.
  EXPECT_TRUE(sink.useAltImages);
  EXPECT_EQ(provider->getImageIndex(id(assignment), true), 31);
  EXPECT_EQ(provider->getImageIndex(id(a1), true), 10);
  EXPECT_FALSE(sink.useAltImages);
}

TEST_F(TaskCells, LevelColoursAndProgressClasses) {
  TaskRowLooks looks;
  // Two colours for three levels: the top row takes the first, A the second, and A1 finds none
  // left.
  looks.levelColours = {0x111111, 0x222222};
  provider->setLooks(looks);
  EXPECT_EQ(cell(p->taskTreeRoot(), 0).fColor, 0x111111u);
  EXPECT_EQ(cell(a, 0).fColor, 0x222222u);
  EXPECT_EQ(sink.parentColor, 0x222222u);
  EXPECT_EQ(cell(a1, 0).fColor, 0xF0F0F0u) << "past the level colours: the grid's leaf colour";

  looks.progressColouring = true;
  // Each class gets its own pair of values, so class 5 must show as font 0x105 on background 0x205
  // and a mix-up of the two tables is noticed.
  for (int c = 0; c < 8; ++c) looks.taskStateColours[c] = 0x100 + c, looks.ganttStateColours[c] = 0x200 + c;
  provider->setLooks(looks);
  EXPECT_FALSE(cell(a1, 0).fHasFont) << "planning is never coloured";
  EXPECT_EQ(progressColourClass(a1, now), 0);

  struct Case {
    std::uint8_t group;
    GDateTime actualEnd;
    GDateTime now;
    int expected;
  };
  // a1 is planned from 4 to 8 March.
  const std::vector<Case> cases = {
      {1, {}, GDateTime(2024, 3, 1), 1},  {1, {}, GDateTime(2024, 3, 5), 2},
      {2, {}, GDateTime(2024, 3, 8), 3},  {2, {}, GDateTime(2024, 3, 9), 4},
      {3, GDateTime(2024, 3, 8), GDateTime(2024, 3, 20), 5},
      {3, GDateTime(2024, 3, 9), GDateTime(2024, 3, 20), 6},
  };
  // Group 1 turns from class 1 to 2 once the planned start has passed, and group 2 from 3 to 4
  // after the planned end day. Group 3 goes by the actual end instead: 8 March gives 5 and 9 March
  // gives 6, though the clock says the 20th in both.
  for (const Case& c : cases) {
    enterGroup(a1, c.group, GDateTime(2024, 3, 4), c.actualEnd);
    // Sets the fixture's clock, which cell() reads through the service; the direct call below is
    // handed the same time.
    now = c.now;
    EXPECT_EQ(progressColourClass(a1, now), c.expected) << int(c.group);
    const Field f = cell(a1, 0);
    EXPECT_TRUE(f.fHasFont);
    EXPECT_EQ(f.fFontColor, Ui::Color(0x100 + c.expected));
    EXPECT_EQ(f.fColor, Ui::Color(0x200 + c.expected));
  }
}

TEST_F(TaskCells, SummedEstimateIsRedAndRefused) {
  // With this flag the estimate is a sum, so only column 11 becomes read-only; the reference in
  // column 2 can still be edited.
  inBlock([&] { a->setFlagBits(TaskTreeNode::tfSummedEffort, true); });
  const Field f = cell(a, 11);
  EXPECT_TRUE(f.fHasFont);
  EXPECT_EQ(f.fFontColor, 255u);
  EXPECT_TRUE(f.fReadOnly);
  EXPECT_FALSE(cell(a, 2).fReadOnly);
  const std::string before = text(a, 11);
  edit(a, 11, "5d");
  // The edit is dropped without an exception, so only the unchanged text shows the refusal.
  EXPECT_EQ(text(a, 11), before);
  access = 1;
  EXPECT_TRUE(cell(a1, 2).fReadOnly) << "a reader edits nothing";
}

TEST_F(TaskCells, CheckBoxDetailToggles) {
  AccountExtraParamDescr* box = nullptr;
  inBlock([&] {
    box = new (storage.get()) AccountExtraParamDescr(p->groupId());
    box->setName("Approved");
    box->setType(AccountExtraParamDescr::ptCheckBox);
  });
  // Column 19 serves any detail; the parameter carries the descriptor's id and picks which one.
  // The cell's text is a picture number, 21 for an empty box and 22 for a ticked one.
  const std::uintptr_t param = id(box);
  EXPECT_EQ(text(a1, 19, param), "21");
  provider->toggleCheck(id(a1), 19, param);
  EXPECT_EQ(text(a1, 19, param), "22");
  provider->toggleCheck(id(a1), 19, param);
  EXPECT_EQ(text(a1, 19, param), "21");
  EXPECT_EQ(text(a1, 19, 0), "") << "a column without a descriptor";
}

TEST_F(TaskCells, EditsAskTheirMessagesAndChangeNothing) {
  const std::string duration = text(a1, 3);
  const std::string estimate = text(a1, 11);
  struct Case {
    int column;
    const char* typed;
    int message;
  };
  // Each column has its own message: 100 for a blank name, 4 for a duration, 222 for an estimate.
  // The twenty-digit hours exceed what 64 bits can hold, so they must be refused and not wrap
  // round to a valid number.
  const std::vector<Case> cases = {{0, "  ", 100}, {3, "0", 4},          {3, "abc", 4},
                                   {3, "", 4},    {3, "-2d", 4},        {11, "abc", 222},
                                   {11, "-3d", 222}, {11, "-99999999999999999999h", 222},
                                   {11, "99999999999999999999h", 222}};
  for (const Case& c : cases) {
    // Cleared for each case, so that exactly one message per edit is checked and not a running
    // total.
    frame.messages.clear();
    frame.texts.clear();
    edit(a1, c.column, c.typed);
    ASSERT_EQ(frame.messages, std::vector<int>{c.message}) << c.typed;
  }
  EXPECT_EQ(text(a1, 0), "A1");
  EXPECT_EQ(text(a1, 3), duration);
  EXPECT_EQ(text(a1, 11), estimate);

  // The typed text is an argument of the message, never its format.
  frame.texts.clear();
  edit(a1, 3, "%s%n");
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_NE(frame.texts[0].find("\"%s%n\""), std::string::npos) << frame.texts[0];
}

TEST_F(TaskCells, ThreeElapsedDaysPassTheDurationCheck) {
  const std::string before = text(a1, 3);
  frame.messages.clear();
  // A, still at its first dates, lies before the project's start: declining
  // to widen the project leaves A1's duration as it was.
  EXPECT_THROW(edit(a1, 3, "3 ed"), UserAbort);
  EXPECT_EQ(text(a1, 3), before);

  inBlock([&] {
    // A now lies inside the project, so the question of widening does not come up. Both tasks
    // start at 08:00, and A1's new end falls after A's 17:00, which forces A to grow.
    a->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 4, 17, 0, 0, 0));
    a1->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 4, 12, 0, 0, 0));
  });
  // Read as 3 elapsed days; A, on working time, grows to hold it.
  EXPECT_NO_THROW(edit(a1, 3, "3 ed"));
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(text(a1, 3), "3ed");
  EXPECT_EQ(a1->plannedEnd(), GDateTime(2024, 3, 5, 8, 0, 0, 0));
  EXPECT_GE(a->plannedEnd(), a1->plannedEnd());
  // A word that is no unit is no duration: nothing of it is read.
  const GDateTime end = a1->plannedEnd();
  EXPECT_THROW(edit(a1, 3, "3 weeks"), Vexil::Exceptions::UserExceptionT<int>);
  EXPECT_EQ(a1->plannedEnd(), end);
}

TEST_F(TaskCells, DatesTypedAsDays) {
  frame.messages.clear();
  // The typed start, 11 March, lies after A1's end on the 8th, so the edit is refused and the old
  // start stays.
  edit(a1, 4, "11/03/2024");
  EXPECT_EQ(frame.messages, std::vector<int>{101}) << "a start after the end";
  EXPECT_EQ(a1->plannedStart(), GDateTime(2024, 3, 4, 8, 0, 0, 0));

  // A task on calendar time keeps the end as typed: the last second of the day.
  TaskTreeNode* t = nullptr;
  inBlock([&] {
    t = addTask(p->taskTreeRoot(), "T");
    t->setUseWorkingTime(false);
    t->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    t->recomputeSpan();
  });
  // The script answers the plan question with -1, and the edit then goes through without a message
  // box.
  script.answers[AppLogic::OperationController::kPlanApply] = [](std::intptr_t, std::intptr_t) { return -1; };
  frame.messages.clear();
  edit(t, 5, "12/03/2024");
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(t->plannedEnd(), GDateTime(2024, 3, 12, 23, 59, 59, 0));
}

TEST_F(TaskCells, NameAndReferenceEdits) {
  // Blanks around a name are cut off before it is stored.
  edit(a1, 0, "  Design  ");
  edit(a1, 2, "R-2");
  edit(brief, 0, "Requirements");
  EXPECT_EQ(text(a1, 0), "Design");
  EXPECT_EQ(text(a1, 2), "R-2");
  EXPECT_EQ(text(brief, 0), "Requirements");
}

TEST_F(TaskCells, ColumnsWithoutAnEditChangeNothing) {
  const auto snapshot = [&] {
    std::vector<std::string> all;
    for (Vexil::Odb::OdbObject* o : std::vector<Vexil::Odb::OdbObject*>{a1, todo, assignment})
      for (int c = 0; c < 19; ++c) all.push_back(text(o, c));
    return all;
  };
  const auto before = snapshot();
  for (int c : {1, 6, 7}) edit(a1, c, "x");
  for (int c = 0; c < 19; ++c) {
    if (c == 3) continue;  // refused with a message before anything else
    edit(todo, c, "x");
    edit(assignment, c, "x");
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TaskCells, TopRowIsNeverEdited) {
  // The row shows the project's name while the node has one of its own, so the node is checked
  // too: a rename of it would not show in the cell.
  const std::string rootName = p->taskTreeRoot()->name().c_str();
  edit(p->taskTreeRoot(), 0, "Renamed");
  EXPECT_EQ(text(p->taskTreeRoot(), 0), "Apollo");
  EXPECT_EQ(std::string(p->taskTreeRoot()->name().c_str()), rootName);
}

}  // namespace
}  // namespace AppLogicTest
