// The project tree provider keeps the grid current: model events of its own
// task tree, a rollback's sync event, and nothing for another project.
#include <gtest/gtest.h>

#include "../Support/SampleProject.h"
#include "ProjectTreeDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"

namespace AppLogicTest {
namespace {

using Calls = std::vector<SinkCall>;

class ProjectTreeEvents : public SampleProjectTest {
protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    provider = std::make_unique<ProjectTreeDataProvider>(p);
    provider->setGridSink(&sink);
    provider->setFilter(false, false);
    sink.calls.clear();
  }
  void TearDown() override {
    provider.reset();
    SampleProjectTest::TearDown();
  }
  RecordingGridSink sink;
  std::unique_ptr<ProjectTreeDataProvider> provider;
};

TEST_F(ProjectTreeEvents, AnAdditionRebuildsInsideAnUpdate) {
  ASSERT_EQ(provider->getCount(), 7);
  TaskTreeNode* c = nullptr;
  inBlock([&] { c = addTask(b1, "C"); });
  // Modification repaints of the changed tasks may come around it.
  const Calls update = {{"begin", true, 0}, {"changed", 3, 0}, {"end", 0, 0}};
  EXPECT_NE(std::search(sink.calls.begin(), sink.calls.end(), update.begin(), update.end()), sink.calls.end());
  EXPECT_EQ(provider->getCount(), 8);
  EXPECT_EQ(provider->getChild(id(b1), 0), id(c));
}

TEST_F(ProjectTreeEvents, ARemovalDropsTheRowAndRecounts) {
  ASSERT_EQ(provider->getCount(), 7);
  const std::uint32_t gone = id(a3);
  provider->onOdbEvent(id(p->taskTreeRoot()), 4097, gone, 0);
  EXPECT_EQ(sink.calls, (Calls{{"changed", 1, gone}}));
  inBlock([&] { a3->deleteThis(); });
  EXPECT_EQ(provider->getCount(), 6);
  EXPECT_EQ(provider->getChildCount(id(a)), 2);
}

TEST_F(ProjectTreeEvents, AModificationRepaintsOneRow) {
  EXPECT_EQ(provider->onOdbEvent(id(p->taskTreeRoot()), 4098, id(a1), 0), -1);
  EXPECT_EQ(sink.calls, (Calls{{"changed", 2, id(a1)}}));
}

TEST_F(ProjectTreeEvents, AnotherProjectsEventsAndOtherCodesChangeNothing) {
  Project* other = nullptr;
  inBlock([&] { other = project("Other"); });
  sink.calls.clear();
  inBlock([&] { addTask(other->taskTreeRoot(), "X"); });
  EXPECT_EQ(provider->onOdbEvent(id(other->taskTreeRoot()), 4098, id(other->taskTreeRoot()), 0), -1);
  EXPECT_EQ(provider->onOdbEvent(id(p->taskTreeRoot()), 4099, id(a), 0), -1);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(provider->getCount(), 7);
}

TEST_F(ProjectTreeEvents, OnlyARollbackRebuilds) {
  provider->onSyncEvent(2);
  EXPECT_TRUE(sink.calls.empty());
  provider->onSyncEvent(1);
  EXPECT_EQ(sink.calls, (Calls{{"begin", false, 0}, {"end", 0, 0}}));
}

// Through the real grid: after a rollback the same rows are expanded and the
// same row is current.
TEST_F(ProjectTreeEvents, ARollbackKeepsExpandedRowsAndSelection) {
  Ui::ensureApplication();
  provider.reset();
  ProjectTreeDataProvider shown(p);
  grantAll(shown);
  TreeGrid grid(nullptr, &shown);
  grid.setColumnCount(1);
  grid.beginUpdate(false);
  grid.endUpdate(TreeGrid::kSelectFirstRow);
  // findRow answers the data index; expand and isExpanded take grid rows.
  auto gridRow = [&](const Vexil::Odb::OdbObject* o) { return grid.findRow(id(o)) + 1; };
  grid.expand(gridRow(p->taskTreeRoot()));
  grid.expand(gridRow(b));
  ASSERT_EQ(grid.dataRowCount(), 4) << "P, A, B, B1";
  ASSERT_TRUE(grid.selectId(id(b1)));
  const int rowsBefore = grid.dataRowCount();

  Vexil::Sync::SyncClientTransactMngr::instance().fireSyncEvent(1);

  EXPECT_EQ(grid.dataRowCount(), rowsBefore);
  EXPECT_TRUE(grid.isExpanded(gridRow(b)));
  EXPECT_FALSE(grid.isExpanded(gridRow(a)));
  EXPECT_EQ(grid.getRowId(grid.row() - 1), id(b1));
}

}  // namespace
}  // namespace AppLogicTest
