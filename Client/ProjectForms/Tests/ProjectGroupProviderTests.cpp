// The group provider: two projects one after another under a hidden root,
// each top row its own project's, events of both kept current.
#include <gtest/gtest.h>

#include "../../AppLogic/Tests/Support/SampleProject.h"
#include "ProjectGroupDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Variant.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;
constexpr std::uint32_t kRoot = ProjectGroupDataProvider::kHiddenRoot;

// A second project "Gemini" with X (document "Memo") and X1; its day unit is "t".
class ProjectGroup : public SampleProjectTest {
protected:
  // A and X get the same planned dates, so their durations can differ only in the unit. Both
  // projects are complete before the provider is built over them.
  void SetUp() override {
    SampleProjectTest::SetUp();
    inBlock([&] {
      q = project("Gemini");
      q->options()->setDayUnit("t");
      x = addTask(q->taskTreeRoot(), "X");
      x1 = addTask(x, "X1");
      memo = addDocument(x, "Memo");
      const GDateTime start(2024, 3, 4, 8, 0, 0, 0), end(2024, 3, 8, 17, 0, 0, 0);
      for (TaskTreeNode* t : {a, x}) t->setPlannedDates(start, end), t->recomputeSpan();
    });
    provider = std::make_unique<ProjectGroupDataProvider>(std::vector<Project*>{p, q});
    provider->setGridSink(&sink);
    grantAll(*provider);
  }
  // The provider holds pointers to the projects, so it goes before the base fixture takes them
  // down.
  void TearDown() override {
    provider.reset();
    SampleProjectTest::TearDown();
  }
  std::string text(const Vexil::Odb::OdbObject* o, int column) {
    TreeGridDataProvider::FieldData f;
    provider->getFieldData(id(o), column, true, f, 0);
    return f.fText.c_str();
  }
  // Lists the first column depth first, each row before its children, and checks on the way that
  // getParent agrees with getChild.
  std::vector<std::string> walk(std::uint32_t parent) {
    std::vector<std::string> rows;
    for (int i = 0; i < provider->getChildCount(parent); ++i) {
      const std::uint32_t child = provider->getChild(parent, i);
      EXPECT_EQ(provider->getParent(child), parent);
      rows.push_back(text(storage->findObject(child), 0));
      for (const std::string& r : walk(child)) rows.push_back(r);
    }
    return rows;
  }

  Project* q = nullptr;
  TaskTreeNode *x = nullptr, *x1 = nullptr;
  TaskDocument* memo = nullptr;
  RecordingGridSink sink;
  std::unique_ptr<ProjectGroupDataProvider> provider;
};

TEST_F(ProjectGroup, RowsOfBothProjectsUnderTheHiddenRoot) {
  EXPECT_EQ(provider->getRoot(), kRoot);
  EXPECT_EQ(provider->getLevel(kRoot), 0);
  EXPECT_FALSE(provider->isValidId(kRoot));
  EXPECT_EQ(provider->getChildCount(kRoot), 2);
  EXPECT_EQ(provider->getChild(kRoot, 1), id(q->taskTreeRoot()));
  EXPECT_EQ(provider->getParent(id(q->taskTreeRoot())), kRoot);
  // The levels count from the hidden root: 0 for it, 1 for Gemini, 2 for X, 3 for X1.
  EXPECT_EQ(provider->getLevel(id(x1)), 3);
  // Apollo has seven rows and Gemini three, their top rows included; the hidden root is not
  // counted.
  EXPECT_EQ(provider->getCount(), 7 + 3);
  EXPECT_EQ(walk(kRoot), (std::vector<std::string>{"Apollo", "A", "A1", "A2", "A3", "B", "B1", "Gemini", "X", "X1"}));
  provider->setFilter(true, false);
  // The documents join the rows: Brief and Plan make Apollo's nine, Memo makes Gemini's four.
  EXPECT_EQ(provider->getCount(), 9 + 4);
}

// The reads switch between the projects and return to Gemini, so a provider that stayed with the
// project it read last would show the wrong name.
TEST_F(ProjectGroup, EachTopRowShowsItsOwnProjectWithoutDates) {
  EXPECT_EQ(text(q->taskTreeRoot(), 0), "Gemini");
  EXPECT_EQ(text(p->taskTreeRoot(), 0), "Apollo");
  EXPECT_EQ(text(x, 0), "X");
  EXPECT_EQ(text(q->taskTreeRoot(), 0), "Gemini");
  EXPECT_EQ(text(q->taskTreeRoot(), 4), "");
  EXPECT_EQ(text(p->taskTreeRoot(), 5), "");
}

TEST_F(ProjectGroup, DurationsInEachProjectsUnits) {
  EXPECT_EQ(text(a, 3).back(), 'd');
  EXPECT_EQ(text(x, 3).back(), 't');
  // Without the unit letter both texts must be equal, as both tasks span the same dates.
  EXPECT_EQ(text(a, 3).substr(0, text(a, 3).size() - 1), text(x, 3).substr(0, text(x, 3).size() - 1));
}

TEST_F(ProjectGroup, DocumentsFilterListsEachProjectsTasksOnceUnderItsOwnTopRow) {
  provider->fFilterMode = RegularDataProvider::fmDocuments;
  provider->setFilter(true, false);
  EXPECT_EQ(walk(id(p->taskTreeRoot())), (std::vector<std::string>{"A", "Brief", "B", "Plan"}));
  EXPECT_EQ(walk(id(q->taskTreeRoot())), (std::vector<std::string>{"X", "Memo"}));
  // Two top rows, four rows under Apollo and two under Gemini. Tasks without documents, such as A1
  // and X1, drop out.
  EXPECT_EQ(provider->getCount(), 2 + 4 + 2);
}

TEST_F(ProjectGroup, EventsOfTheProjectThatIsNotCurrentUpdateItsRows) {
  text(a, 0);  // Apollo was read last
  sink.calls.clear();
  TaskTreeNode* x2 = nullptr;
  inBlock([&] { x2 = addTask(x, "X2"); });
  EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), SinkCall{"begin", true, 0}), sink.calls.end());
  // The ten rows of the set-up and the new X2.
  EXPECT_EQ(provider->getCount(), 11);
  EXPECT_EQ(provider->getChild(id(x), 1), id(x2));
  sink.calls.clear();
  // Sent by hand with Gemini's root, which acceptsRoot must recognise although Apollo comes first
  // in the list.
  provider->onOdbEvent(id(q->taskTreeRoot()), 4098, id(x1), 0);
  EXPECT_EQ(sink.calls, (std::vector<SinkCall>{{"changed", 2, id(x1)}}));
}

// Both edits are tried on each top row and must leave the project's name alone; the ordinary task
// X stays editable.
TEST_F(ProjectGroup, TopRowsRefuseEditsAndToggles) {
  for (Project* project : {p, q}) {
    const std::uint32_t top = id(project->taskTreeRoot());
    EXPECT_TRUE(provider->isReadOnly(top));
    EXPECT_TRUE(provider->isTopRow(top));
    const std::string before = project->taskTreeRoot()->name().c_str();
    provider->setFieldValue(top, 0, Ui::Variant("Renamed"), 0);
    provider->toggleCheck(top, 19, 0);
    EXPECT_EQ(std::string(project->taskTreeRoot()->name().c_str()), before);
  }
  EXPECT_FALSE(provider->isReadOnly(id(x)));
}

TEST_F(ProjectGroup, CollapsingTheFirstTopRowKeepsTheSecondProjectsRows) {
  Ui::ensureApplication();
  // The recording sink is detached before a real grid is built on the provider.
  provider->setGridSink(nullptr);
  TreeGrid grid(nullptr, provider.get());
  grid.setColumnCount(1);
  grid.expandAll();
  ASSERT_EQ(grid.dataRowCount(), 10);
  // collapse counts the first data row as 1, while getRowId counts from 0. Closing Apollo hides
  // its six descendants, so 10 - 6 = 4 rows remain and Gemini moves up to index 1.
  grid.collapse(1);
  EXPECT_EQ(grid.dataRowCount(), 4) << "Apollo, Gemini, X, X1";
  EXPECT_EQ(grid.getRowId(1), id(q->taskTreeRoot()));
  EXPECT_EQ(grid.getRowId(2), id(x));
  EXPECT_EQ(grid.getRowId(3), id(x1));
}

}  // namespace
}  // namespace AppLogicTest
