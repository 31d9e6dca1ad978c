// The thirteen report levels over the fixture: the catalogue, the orders in
// which each level gives its objects (with levels and indents), the
// organisation nodes in projects and accounts mode, a node's projects with
// their folder rows, the selections, and the contexts a level refuses.
#include <QImage>

#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTodo.h"
#include "LevelWalk.h"
#include "ReportFixtureTest.h"
#include "TableOutputModel.h"
#include "Ui/Bitmap.h"
#include "_assert.h"

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;
using Object = RepIterClass::Object;

// The level must be registered under this index and derive from BaseRepIter, since the cast's
// result is dereferenced unchecked. It returns the registered object itself, so whatever a test
// changes on it lasts into later tests.
BaseRepIter& level(std::uint16_t index) { return *dynamic_cast<BaseRepIter*>(iterClassAt(index)); }

// Reads each name through the level at the given index, so the steps should come from a walk of
// that same level: how an object is named is up to its level.
std::vector<std::string> namesOf(std::uint16_t index, const std::vector<Step>& steps) {
  std::vector<std::string> names;
  for (const Step& s : steps) names.push_back(fieldText(level(index), s.object, ReportAttrib::Name));
  return names;
}

// Fetches the expected picture from the shared icon set, so levels are compared by icon index and
// not by pixels written out here.
QImage multiImage(int index) {
  QImage image;
  IconsEdit->getMultiImage(image, index);
  return image;
}

class ReportLevels : public ReportFixtureTest {};

// Every row is checked against the level registered at its index: the identity, the levels allowed
// below it, the fields it offers and its icon.
TEST_F(ReportLevels, TheCatalogue) {
  struct Row {
    std::uint16_t index;
    const char* name;
    std::int32_t kind;
    bool root;
    std::vector<std::uint16_t> subLevels;
    int icon;
    std::set<IterRepAttrib> fields;
  };
  const std::set<IterRepAttrib> projectFields = {0, 5, 6, 11, 12, 13, 15, 26};
  const std::set<IterRepAttrib> todoFields = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 18, 19};
  const std::set<IterRepAttrib> accountFields = {0, 23, 24, 25};
  const Row rows[] = {
      {I::OrgStructIter, "Organization Structure Nodes", 0, true, {I::ProjectsByOrgStructIter, I::AccountIter}, 0, {0}},
      {I::AccountIter, "Accounts", 2, true, {I::TodosByAccountIter, I::ProjectsOfAccountTodosIter}, 6, accountFields},
      {I::ProjectsByOrgStructIter, "Projects", 1, false, {I::TaskIter, I::AccountsByProjectIter}, 2, projectFields},
      {I::TaskIter, "Tasks", 3, false, {I::TodosByTaskIter, I::AssignmentIter, I::DocumentIter}, 3,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 28}},
      {I::TodosByAccountIter, "Todo Items", 4, false, {}, 3, todoFields},
      {I::AssignmentIter, "Scheduled Assignments for Task", 5, false, {}, 7, {0, 19}},
      {I::DocumentIter, "Task Documents", 6, false, {}, 4, {0, 2, 3, 4, 20, 21}},
      {I::TodosByTaskIter, "Todo Items", 4, false, {}, 8, {0, 11, 12, 13, 15, 18, 19, 23, 24, 25}},
      {I::ProjectsOfAccountTodosIter, "Projects", 1, false, {I::TodosGrouppedByProjectsIter}, 2, projectFields},
      {I::TodosGrouppedByProjectsIter, "Todo Items", 4, false, {}, 3, todoFields},
      {I::AllProjectIter, "Projects", 1, true, {I::TaskIter, I::AccountsByProjectIter}, 2, projectFields},
      {I::AccountsByProjectIter, "Accounts", 2, false, {I::TodosOfAccountByProjectIter}, 6, accountFields},
      {I::TodosOfAccountByProjectIter, "Todo Items", 4, false, {}, 3, todoFields},
  };
  // Ties the table to the number of levels, so a level added without a row here fails at once.
  ASSERT_EQ(std::size(rows), std::size_t(iterClassCount));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    BaseRepIter& l = level(r.index);
    // Index to level and back must agree, as stored reports keep the index.
    EXPECT_EQ(iterClassIndex(&l), r.index);
    EXPECT_EQ(l.getName(), r.name);
    EXPECT_EQ(l.getObjectKind(), r.kind);
    EXPECT_EQ(l.isRootIterator(), r.root);
    // The list starts with the level itself, which no row expects below it, so the call has to
    // replace the old content and not append to it.
    std::vector<RepIterClass*> below{&l};
    l.getSubIterClasses(below);
    std::vector<std::uint16_t> subLevels;
    for (RepIterClass* s : below) subLevels.push_back(iterClassIndex(s));
    EXPECT_EQ(subLevels, r.subLevels);
    // 22 belongs to no row's fields. Finding it afterwards shows that the call adds to the
    // caller's set, which is how the fields of several levels are joined.
    std::set<IterRepAttrib> fields = {22};
    l.getAvailableFields(fields);
    std::set<IterRepAttrib> expected = r.fields;
    expected.insert(22);  // added to, never cleared
    EXPECT_EQ(fields, expected);
    QImage icon;
    l.drawIcon(icon);
    EXPECT_EQ(icon, multiImage(r.icon));
  }
}

TEST_F(ReportLevels, TasksComeInOutlineOrder) {
  TaskIter& tasks = dynamic_cast<TaskIter&>(level(I::TaskIter));
  // The walk starts from level 5, and the top tasks come out at 7 with indent 0, their subtasks at
  // 8 with indent 1. So a task's level is the start plus 2 plus its indent.
  const std::vector<Step> steps = walkLevel(tasks, f.gamma, 5);
  // Must stop the test on a mismatch, because the loop below indexes arrays of three.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(namesOf(I::TaskIter, steps), (std::vector<std::string>{"Archive", "Boxes", "Labels"}));
  const std::int32_t levels[] = {7, 8, 8}, indents[] = {0, 1, 1};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].level, levels[i]) << i;
    EXPECT_EQ(steps[i].indent, indents[i]) << i;
  }
  EXPECT_EQ(namesOf(I::TaskIter, walkLevel(tasks, f.alpha, 0)),
            (std::vector<std::string>{"Design", "Sketch", "Review", "Build"}));
  // A project folder row, as the projects of a node give one, has no tasks.
  EXPECT_TRUE(walkLevel(tasks, f.archive, 0).empty());
}

TEST_F(ReportLevels, OrganisationNodesWithProjectsOrMembers) {
  OrgStructIter& nodes = orgStructLevel();
  struct Case {
    const char* what;
    bool byAccounts;
    std::vector<const Vexil::Odb::OdbObject*> projects, accounts;
    std::vector<std::string> names;
    std::vector<std::int32_t> indents;
  };
  // Each case gives a mode, a selection, and the nodes expected with their indents. An empty
  // selection means no restriction, not an empty result.
  const Case cases[] = {
      // The root's own folder holds a project: it comes first, indented -1.
      // East and Support hold none and are skipped.
      {"projects", false, {}, {}, {"Organization Structure", "Sales"}, {-1, 0}},
      {"projects, one selected", false, {f.gamma}, {}, {"Sales"}, {0}},
      {"projects, the root's selected", false, {f.orgPlan}, {}, {"Organization Structure"}, {-1}},
      // A node's own members only: East (dan) stands on its own.
      {"accounts", true, {}, {}, {"Sales", "East", "Support"}, {0, 1, 0}},
      {"accounts, one selected", true, {}, {f.dan}, {"East"}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The selections are shared by all levels and outlast a case, so they are cleared before each
    // one is filled.
    reportSelections().clear();
    reportSelections().projects.insert(c.projects.begin(), c.projects.end());
    reportSelections().accounts.insert(c.accounts.begin(), c.accounts.end());
    // Picks what makes a node appear: its projects when false, its member accounts when true. It
    // has to be set before the walk starts.
    nodes.fAccountsBelow = c.byAccounts;
    const std::vector<Step> steps = walkLevel(nodes, nullptr, 3);
    EXPECT_EQ(namesOf(I::OrgStructIter, steps), c.names);
    std::vector<std::int32_t> indents, levels, expectedLevels;
    for (const Step& s : steps) {
      indents.push_back(s.indent);
      levels.push_back(s.level);
      // Levels follow the indent from the start level 3: the root at indent -1 gives 3, Sales at 0
      // gives 4 and East at 1 gives 5.
      expectedLevels.push_back(3 + s.indent + 1);
    }
    EXPECT_EQ(indents, c.indents);
    EXPECT_EQ(levels, expectedLevels);
  }
  // The level object is the registered one, so the mode is put back for the tests that follow.
  nodes.fAccountsBelow = 0;
  // A listed first level gives exactly its list.
  reportSelections().clear();
  const ReportObjectList listed = {f.support, f.orgRoot};
  // The order is the list's own, and Support appears although it has no projects and the walk
  // above skips it: a listed first level is not filtered.
  EXPECT_EQ(namesOf(I::OrgStructIter, walkLevel(nodes, nullptr, 0, true, &listed)),
            (std::vector<std::string>{"Support", "Organization Structure"}));
}

TEST_F(ReportLevels, ANodesProjectsWithTheirFolders) {
  RepIterClass& projects = level(I::ProjectsByOrgStructIter);
  // Starting from level 4, an entry's level is 4 plus its indent plus 1. Gamma lies in the Archive
  // folder, so it comes right after the folder's row at indent 1 and level 6.
  const std::vector<Step> steps = walkLevel(projects, f.sales, 4, false);
  EXPECT_EQ(namesOf(I::ProjectsByOrgStructIter, steps),
            (std::vector<std::string>{"Alpha", "Beta", "Archive", "Gamma", "Empty"}));
  // Image 1 marks a folder and 2 a project. Empty is therefore a folder, and it gets a row
  // although no project follows it.
  const std::int32_t levels[] = {5, 5, 5, 6, 5}, indents[] = {0, 0, 0, 1, 0}, images[] = {2, 2, 1, 2, 1};
  ASSERT_EQ(steps.size(), 5u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].level, levels[i]);
    EXPECT_EQ(steps[i].indent, indents[i]);
    // A new cell for each row, so a picture left over from the previous one cannot pass the check.
    TblCellValue cell;
    projects.getImage(steps[i].object, cell);
    ASSERT_NE(cell.bitmap(), nullptr);
    EXPECT_EQ(cell.bitmap()->image(), multiImage(images[i]));
  }
  // A folder row shows its name and nothing else.
  EXPECT_EQ(fieldText(projects, f.archive, ReportAttrib::Name), "Archive");
  EXPECT_EQ(fieldText(projects, f.archive, ReportAttrib::PlannedStart), "");
  // Under a project selection folders are dropped: they are never selected.
  const ReportObjectList selected = {f.gamma, f.alpha};
  EXPECT_EQ(namesOf(I::ProjectsByOrgStructIter, walkLevel(projects, f.sales, 4, false, &selected)),
            (std::vector<std::string>{"Alpha", "Gamma"}));
  // Every project of the database: the root's, then each node's by id.
  EXPECT_EQ(namesOf(I::AllProjectIter, walkLevel(level(I::AllProjectIter), nullptr, 0)),
            (std::vector<std::string>{"Org Plan", "Alpha", "Beta", "Gamma"}));
}

TEST_F(ReportLevels, AccountsAndTheirEntries) {
  struct Case {
    const char* what;
    std::uint16_t index;
    Object* context;
    std::vector<std::string> names;
  };
  // The meaning of the context depends on the level: a node, a project, an account or a task.
  // Sales gives just its own two members; the one of East, a node below it, is found under East
  // alone.
  const Case cases[] = {
      {"a node's own members", I::AccountIter, f.sales, {"amy", "bob"}},
      {"the members of a node below", I::AccountIter, f.east, {"dan"}},
      {"the accounts with entries on Beta", I::AccountsByProjectIter, f.beta, {"bob", "cat"}},
      {"a folder has no accounts", I::AccountsByProjectIter, f.archive, {}},
      {"the tasks of amy's entries", I::TodosByAccountIter, f.amy, {"Design", "Sketch"}},
      {"the accounts of a task's entries", I::TodosByTaskIter, f.design, {"amy", "bob"}},
      {"a task's assignments", I::AssignmentIter, f.design, {"amy", "Designers"}},
      {"a task's documents", I::DocumentIter, f.design, {"Drawing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(namesOf(c.index, walkLevel(level(c.index), c.context, 0, false)), c.names);
  }
  // Every account of the database, in the directory's order.
  std::vector<std::string> all = namesOf(I::AccountIter, walkLevel(level(I::AccountIter), nullptr, 0));
  EXPECT_EQ(all, (std::vector<std::string>{"Admin", "amy", "bob", "cat", "dan"}));
  // Below a project's accounts: that account's entries on that project only.
  RepIterClass& onProject = level(I::TodosOfAccountByProjectIter);
  // Run for its effect, which is why the result is dropped. The level below receives only an
  // account as context and takes the project from this walk, so it must come first.
  walkLevel(level(I::AccountsByProjectIter), f.gamma, 0, false);
  EXPECT_EQ(namesOf(I::TodosOfAccountByProjectIter, walkLevel(onProject, f.dan, 0, false)),
            (std::vector<std::string>{"Boxes"}));
  // The project is still Gamma from the walk above. This account has entries elsewhere but none on
  // Gamma, so nothing comes out.
  EXPECT_TRUE(walkLevel(onProject, f.amy, 0, false).empty());
}

TEST_F(ReportLevels, GroupsOfAnAccountsEntriesMatchByTheirProject) {
  RepIterClass& groups = level(I::ProjectsOfAccountTodosIter);
  EXPECT_EQ(namesOf(I::ProjectsOfAccountTodosIter, walkLevel(groups, f.bob, 0, false)),
            (std::vector<std::string>{"Alpha", "Beta"}));
  const ReportObjectList selected = {f.beta};
  // The selection holds projects while the level walks groups of entries, so a group is matched
  // through its project. This walk also prepares the next one, which is given the project but not
  // the account.
  const std::vector<Step> steps = walkLevel(groups, f.bob, 0, false, &selected);
  ASSERT_EQ(steps.size(), 1u);
  // The step hands out the project itself, so it can serve directly as the context of the level
  // below.
  EXPECT_EQ(steps[0].object, f.beta);
  // The group's entries follow it: bob's on Beta.
  EXPECT_EQ(namesOf(I::TodosGrouppedByProjectsIter, walkLevel(level(I::TodosGrouppedByProjectsIter), f.beta, 0, false)),
            (std::vector<std::string>{"Survey"}));
}

TEST_F(ReportLevels, ContextsALevelRefuses) {
  // The general message expected where a level gets an object of a kind it does not handle; the
  // other cases expect the text of the failed condition.
  const char* internal = "Internal error. Contact developer.";
  struct Case {
    std::uint16_t index;
    Object* context;
    const char* message;
  };
  // Two kinds of refusal: a missing context where one is needed, and an object of the wrong kind.
  // The node level is the reverse case, as it accepts no context at all. Accounts do start without
  // one, so for them a project is the wrong input.
  const Case cases[] = {
      {I::OrgStructIter, f.sales, "context==0"},
      {I::AccountIter, f.alpha, "ip->node"},
      {I::TaskIter, nullptr, "context"},
      {I::TodosByAccountIter, nullptr, "context"},
      {I::TodosByAccountIter, f.design, internal},
      {I::TodosOfAccountByProjectIter, nullptr, "context"},
      {I::AccountsByProjectIter, nullptr, "context"},
      {I::AccountsByProjectIter, f.design, internal},
      {I::TodosByTaskIter, nullptr, "context"},
      {I::AssignmentIter, f.alpha, internal},
      {I::DocumentIter, f.amy, internal},
      {I::TodosGrouppedByProjectsIter, nullptr, "context"},
      {I::ProjectsOfAccountTodosIter, f.alpha, internal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    try {
      // The refusal has to come from creating the position, before any object is asked for. If the
      // level accepts the context, the pointer frees the position and the failure is recorded
      // without ending the loop.
      std::unique_ptr<RepIterClass::IterPos> pos(iterClassAt(c.index)->createIterPos(c.context, 0));
      ADD_FAILURE() << "accepted";
    } catch (const Vexil::Debug::ExAssertFailed& e) {
      // Searches within the message, as the assertion may put more text around the condition. An
      // exception of another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ReportTest
