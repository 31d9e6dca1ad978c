// The project tree provider's rows: child order under the show flags, the
// row count, levels and parents, and the milestone and documents filters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../Support/SampleProject.h"
#include "ProjectTreeDataProvider.h"
#include "_assert.h"

namespace AppLogicTest {
namespace {

// Compares the rows a provider reports with a sample project whose tree is known in full. The walk
// goes down from the hidden root by child count and index, checks each child against the reverse
// questions of parent and level, and returns short names to compare. A provider's filter mode is a
// plain field, so each test follows its assignment with setFilter or refresh before it reads rows.
class ProjectTreeShape : public SampleProjectTest {
protected:
  std::string label(std::uint32_t rowId) {
    // Covers all eleven rows the sample can show. An unknown id becomes a question mark and its
    // number, so a failed comparison still names the stray row.
    const std::map<std::uint32_t, std::string> names = {
        {id(p->taskTreeRoot()), "P"}, {id(a), "A"},   {id(a1), "A1"},   {id(a2), "A2"},
        {id(a3), "A3"},             {id(b), "B"},   {id(b1), "B1"},   {id(todo), "todo"},
        {id(assignment), "assignment"}, {id(brief), "Brief"}, {id(plan), "Plan"}};
    auto it = names.find(rowId);
    return it == names.end() ? "?" + std::to_string(rowId) : it->second;
  }
  // Every row in grid order, each after its parent, checking parents and levels.
  std::vector<std::string> walk(ProjectTreeDataProvider& provider) {
    std::vector<std::string> rows;
    // The hidden root is not listed itself, so the result's size can be compared with getCount,
    // which leaves it out too.
    walkFrom(provider, provider.getRoot(), rows);
    return rows;
  }
  void walkFrom(ProjectTreeDataProvider& provider, std::uint32_t parent, std::vector<std::string>& rows) {
    const int n = provider.getChildCount(parent);
    for (int i = 0; i < n; ++i) {
      const std::uint32_t child = provider.getChild(parent, i);
      EXPECT_EQ(provider.getParent(child), parent) << label(child);
      EXPECT_EQ(provider.getLevel(child), provider.getLevel(parent) + 1) << label(child);
      rows.push_back(label(child));
      walkFrom(provider, child, rows);
    }
    // One index past the last child answers 0, which is no valid row id, instead of failing.
    EXPECT_EQ(provider.getChild(parent, n), 0u) << "past the end of " << label(parent);
  }
  std::vector<std::string> childrenOf(ProjectTreeDataProvider& provider, TaskTreeNode* task) {
    std::vector<std::string> names;
    for (int i = 0; i < provider.getChildCount(id(task)); ++i) names.push_back(label(provider.getChild(id(task), i)));
    return names;
  }
};

TEST_F(ProjectTreeShape, ChildOrderAndCountFollowTheShowFlags) {
  struct Case {
    bool documents, assignments;
    std::vector<std::string> childrenOfA;
    int count;
  };
  // To-do and assignment come before the subtasks, documents after them. Seven rows are tasks, the
  // top row included; assignments add 2, and documents add 2 because B's Plan counts as well as
  // A's Brief.
  const std::vector<Case> cases = {
      {false, false, {"A1", "A2", "A3"}, 7},
      {false, true, {"todo", "assignment", "A1", "A2", "A3"}, 9},
      {true, false, {"A1", "A2", "A3", "Brief"}, 9},
      {true, true, {"todo", "assignment", "A1", "A2", "A3", "Brief"}, 11},
  };
  // One provider serves all cases, so rows of an earlier filter must not survive the next
  // setFilter.
  ProjectTreeDataProvider provider(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "documents " << c.documents << " assignments " << c.assignments);
    provider.setFilter(c.documents, c.assignments);
    EXPECT_EQ(childrenOf(provider, a), c.childrenOfA);
    const std::vector<std::string> rows = walk(provider);
    EXPECT_EQ(int(rows.size()), c.count);
    EXPECT_EQ(provider.getCount(), c.count);
    for (int i = 0; i < provider.getChildCount(id(a)); ++i)
      EXPECT_EQ(provider.indexInParent(provider.getChild(id(a), i)), i);
  }
}

TEST_F(ProjectTreeShape, HiddenRootTopRowAndLevels) {
  ProjectTreeDataProvider provider(p);
  provider.setFilter(true, true);
  const std::uint32_t top = id(p->taskTreeRoot());
  EXPECT_EQ(provider.getRoot(), id(p));
  EXPECT_EQ(provider.getLevel(id(p)), 0);
  EXPECT_EQ(provider.getChildCount(id(p)), 1);
  EXPECT_EQ(provider.getChild(id(p), 0), top);
  EXPECT_EQ(provider.getParent(top), id(p));
  // The project is level 0, the top row 1 and A 2, so subtasks, to-dos and documents of A all
  // share level 3.
  EXPECT_EQ(provider.getLevel(top), 1);
  EXPECT_EQ(provider.getLevel(id(a1)), 3);
  EXPECT_EQ(provider.getLevel(id(todo)), 3);
  EXPECT_EQ(provider.getLevel(id(brief)), 3);
  EXPECT_TRUE(provider.isReadOnly(top));
  EXPECT_TRUE(provider.isTopRow(top));
  EXPECT_FALSE(provider.isReadOnly(id(a)));
  EXPECT_TRUE(provider.isValidId(id(a)));
  EXPECT_FALSE(provider.isValidId(0));
  // Both start out false, so the check below passes only if getFilter fills in both.
  bool docs = false, assigns = false;
  provider.getFilter(docs, assigns);
  EXPECT_TRUE(docs && assigns);
}

TEST_F(ProjectTreeShape, ARootOnlyProjectIsOneRow) {
  Project* empty = nullptr;
  inBlock([&] { empty = project("Empty"); });
  ProjectTreeDataProvider provider(empty);
  provider.setFilter(true, true);
  EXPECT_EQ(provider.getCount(), 1);
  EXPECT_EQ(provider.getChildCount(id(empty->taskTreeRoot())), 0);
  EXPECT_TRUE(provider.isReadOnly(id(empty->taskTreeRoot())));
}

TEST_F(ProjectTreeShape, MilestoneFilterKeepsThePathAndTheParentsDocuments) {
  ProjectTreeDataProvider provider(p);
  provider.fFilterMode = RegularDataProvider::fmMilestones;
  provider.setFilter(false, false);
  // P and A stay only as the path to the milestone A2; B has none below it and goes with B1.
  EXPECT_EQ(walk(provider), (std::vector<std::string>{"P", "A", "A2"}));
  EXPECT_EQ(provider.getCount(), 3);
  provider.setFilter(true, false);
  // Brief returns because its parent A is kept, while Plan stays out with the pruned B.
  EXPECT_EQ(walk(provider), (std::vector<std::string>{"P", "A", "A2", "Brief"}));
  EXPECT_EQ(provider.getCount(), 4);
  // Under this filter even a task that is shown has no index in its parent, so -1 does not mean
  // that the row is hidden.
  for (TaskTreeNode* t : std::vector<TaskTreeNode*>{p->taskTreeRoot(), a, a2}) EXPECT_EQ(provider.indexInParent(id(t)), -1);

  provider.fFilterMode = RegularDataProvider::fmAll;
  provider.refresh();
  // The show flags outlive the change of mode: documents are still on and assignments off, which
  // gives 7 + 2 = 9.
  EXPECT_EQ(provider.getCount(), 9);
}

TEST_F(ProjectTreeShape, DocumentsFilter) {
  ProjectTreeDataProvider provider(p);
  provider.fFilterMode = RegularDataProvider::fmDocuments;
  provider.setFilter(true, false);
  // A and B stay for their documents; the subtasks, which hold none, are dropped although their
  // parents are shown.
  EXPECT_EQ(walk(provider), (std::vector<std::string>{"P", "A", "Brief", "B", "Plan"}));
  EXPECT_EQ(provider.getCount(), 5);

  Project* bare = nullptr;
  inBlock([&] {
    bare = project("Bare");
    // Y lies below X, so the pruning has to remove more than one level. The top row remains
    // although nothing in the project matches.
    addTask(addTask(bare->taskTreeRoot(), "X"), "Y");
  });
  ProjectTreeDataProvider none(bare);
  none.fFilterMode = RegularDataProvider::fmDocuments;
  none.setFilter(true, true);
  EXPECT_EQ(none.getCount(), 1);
  EXPECT_EQ(none.getChildCount(id(bare->taskTreeRoot())), 0);
}

// Questions about a row need an id that the current filter shows; being a task of the project is
// not enough. An id kept from before a change of filter may therefore fail.
TEST_F(ProjectTreeShape, AnIdMissingFromTheDisplayTreeIsAnInternalError) {
  ProjectTreeDataProvider provider(p);
  provider.fFilterMode = RegularDataProvider::fmMilestones;
  provider.refresh();
  // B was pruned, but it is still a task of the project.
  EXPECT_THROW(provider.getChildCount(id(b)), Vexil::Debug::ExAssertFailed);
}

}  // namespace
}  // namespace AppLogicTest
