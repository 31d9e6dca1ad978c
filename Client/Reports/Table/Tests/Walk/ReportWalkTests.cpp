// The walk of a design's level tree over the fixture: objects in
// depth-first pre-order with their indents, manual lists on the first and
// on nested levels, an empty first child level, the end of a walk, and a
// stored level number that names no level.
#include "DbReport.h"
#include "LevelWalk.h"
#include "ProjectModel.h"
#include "ReportFixtureTest.h"
#include "ReportTreeWalk.h"

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;

class ReportWalk : public ReportFixtureTest {
protected:
  // A design level with its children, made in the profile.
  IterReportDesignNode* node(std::int16_t iterator, std::initializer_list<IterReportDesignNode*> children = {}) {
    IterReportDesignNode* n = nullptr;
    inBlock([&] {
      n = new (storage.get()) IterReportDesignNode();
      n->setIteratorIndex(iterator);
      for (IterReportDesignNode* child : children) n->appendChild(child);
    });
    return n;
  }
  // Each row as its indent in blanks and its name; the run's selections
  // are the manual lists, as the run sets them.
  std::vector<std::string> walk(const IterReportDesignNode& design) {
    reportSelections().clear();
    for (auto* o : projects) reportSelections().projects.insert(o);
    for (auto* o : accounts) reportSelections().accounts.insert(o);
    for (auto* o : nodes) reportSelections().orgNodes.insert(o);
    RepIterNode root(design, params, true);
    std::vector<std::string> rows;
    std::unique_ptr<RepIterClass::IterPos> pos(root.createIterPos(nullptr, 0));
    RepIterClass::Object* object = nullptr;
    std::int32_t level = 0;
    while (root.next(object, pos.get(), level)) {
      EXPECT_EQ(pos->fObject, object);
      rows.push_back(std::string(std::size_t(std::max(0, root.getIndent(pos.get()))), ' ') +
                     fieldText(root, object, ReportAttrib::Name));
    }
    // An exhausted walk keeps answering so.
    EXPECT_FALSE(root.next(object, pos.get(), level));
    EXPECT_FALSE(root.next(object, pos.get(), level));
    return rows;
  }

  ReportObjectList projects, accounts, nodes;
  ReportParams params{&projects, &accounts, &nodes};
};

TEST_F(ReportWalk, ProjectsThenTheirTasksWithTheirToDosThenTheirAccounts) {
  IterReportDesignNode* design =
      node(I::AllProjectIter, {node(I::TaskIter, {node(I::TodosByTaskIter)}), node(I::AccountsByProjectIter)});
  const std::vector<std::string> expected = {
      "Org Plan", " Kick-off",
      "Alpha",    " Design",   "  amy",  "  bob", "  Sketch", "   amy", "  Review", " Build", " amy", " bob",
      "Beta",     " Survey",   "  bob",  "  cat", " Report",  " bob",  " cat",
      "Gamma",    " Archive",  "  Boxes", "   dan", "  Labels", " dan",
  };
  EXPECT_EQ(walk(*design), expected);
}

TEST_F(ReportWalk, ManualListsOnTheFirstAndOnANestedLevel) {
  Project* local = nullptr;
  inBlock([&] {
    // The group first: made inside the project's arguments it would take
    // the project's id.
    const std::uint32_t group = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    local = new (storage.get()) Project(group);
    local->setName("Local");
  });
  // The first level gives its list as listed, also a project no folder holds.
  projects = {f.gamma, local, f.alpha};
  EXPECT_EQ(walk(*node(I::AllProjectIter, {node(I::AccountsByProjectIter)})),
            (std::vector<std::string>{"Gamma", " dan", "Local", "Alpha", " amy", " bob"}));
  // Nested, the listed objects come in their natural order, folders dropped.
  projects = {f.gamma, f.alpha};
  EXPECT_EQ(walk(*node(I::OrgStructIter, {node(I::ProjectsByOrgStructIter)})),
            (std::vector<std::string>{"Sales", " Alpha", "  Gamma"}));
  // An empty list restricts nothing.
  projects.clear();
  EXPECT_EQ(walk(*node(I::OrgStructIter, {node(I::ProjectsByOrgStructIter)})),
            (std::vector<std::string>{"Organization Structure", "Org Plan", "Sales", " Alpha", " Beta", " Archive",
                                      "  Gamma", " Empty"}));
  // Accounts listed below the nodes: the nodes chosen by their members.
  accounts = {f.cat, f.amy};
  EXPECT_EQ(walk(*node(I::OrgStructIter, {node(I::AccountIter, {node(I::TodosByAccountIter)})})),
            (std::vector<std::string>{"Sales", " amy", "  Design", "  Sketch", "Support", " cat", "  Survey"}));
}

TEST_F(ReportWalk, AnEmptyFirstChildLevelGoesOnToTheNext) {
  projects = {f.orgPlan, f.beta};
  EXPECT_EQ(walk(*node(I::AllProjectIter, {node(I::AccountsByProjectIter), node(I::TaskIter)})),
            (std::vector<std::string>{"Org Plan", " Kick-off", "Beta", " bob", " cat", " Survey", " Report"}));
}

TEST_F(ReportWalk, ALevelNumberThatNamesNoLevelIsRefusedBeforeAnyRow) {
  for (std::int16_t bad : {std::int16_t(13), std::int16_t(-1)}) {
    SCOPED_TRACE(bad);
    IterReportDesignNode* nested = node(I::AllProjectIter, {node(I::TaskIter, {node(bad)})});
    try {
      RepIterNode root(*nested, params, true);
      ADD_FAILURE() << "accepted";
    } catch (const Vexil::Exceptions::UserException& e) {
      EXPECT_STREQ(e.what(), "The report design is invalid");
    }
  }
}

}  // namespace
}  // namespace ReportTest
