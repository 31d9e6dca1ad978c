// The template-assignment tree: its order, its cells and the accounts
// chosen on its rows.
#include <gtest/gtest.h>

#include "TemplateCommands.h"
#include "TemplateFakes.h"
#include "Ui/Variant.h"

namespace AppLogicTest {
namespace {

// Tests the provider behind the assignment dialog directly, mostly without the dialog. SetUp()
// saves A as a template with assignments and documents; each test then puts its own
// TempTaskDataProvider over it and reads rows, cells and accounts by object id. Chosen accounts
// live in the provider and not in the template, which is why a second provider or a refresh starts
// without them. Where a test chooses accounts by row, it needs an expanded grid to find the row.
class TemplateTree : public TemplateTest {
protected:
  void SetUp() override {
    TemplateTest::SetUp();
    window->setCurrentTask(a);
    dialogs.choice.folder = folder;
    // groupsOnly keeps its default, so the two template assignments name nobody and start
    // unresolved.
    dialogs.choice.includeAssignments = true;
    dialogs.choice.includeDocuments = true;
    makeCommands(*window, steps, dialogs).saveAsTemplate();
    templ = dynamic_cast<TaskTreeNode*>(folder->at(0));
    ASSERT_NE(templ, nullptr);
    templates = templ->todoList()->templateAssignments();
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(templates->size(), 2u);
    inBlock([&] { dave = account("dave"); });
  }
  // Reads a cell the way a grid would, through getFieldData(), but needs no grid for it.
  std::string text(TempTaskDataProvider& provider, std::uint32_t id, int column, bool collapsed = false) {
    TreeGridDataProvider::FieldData f;
    provider.getFieldData(id, column, collapsed, f, 0);
    return f.fText.c_str();
  }
  // The image belongs to column 0. For a task with children it depends on collapsed.
  int image(TempTaskDataProvider& provider, std::uint32_t id, bool collapsed) {
    TreeGridDataProvider::FieldData f;
    provider.getFieldData(id, 0, collapsed, f, 0);
    return f.fImageIndex;
  }

  TaskTreeNode* templ = nullptr;
  TemplateAssignmentList* templates = nullptr;
  TaskTest::FakeAccount* dave = nullptr;
};

TEST_F(TemplateTree, AssignmentsThenSubTasksWithTheirSubtreesThenDocuments) {
  TempTaskDataProvider provider(templ);
  // Both flags are off, yet the rows of template assignments and documents are expected below.
  EXPECT_FALSE(provider.fShowDocuments);
  EXPECT_FALSE(provider.fShowAssignments);
  // Id 0 is the root above the visible rows; its single child is the template's top.
  EXPECT_EQ(provider.getRoot(), 0u);
  ASSERT_EQ(provider.getChildCount(0), 1);
  EXPECT_EQ(provider.getChild(0, 0), id(templ));
  const std::vector<std::uint32_t> expected = {id(templates->at(0)), id(templates->at(1)), id(templ->subNode(0)),
                                               id(templ->subNode(1)), id(templ->subNode(2)), id(templ->document(0))};
  std::vector<std::uint32_t> children;
  for (int i = 0; i < provider.getChildCount(id(templ)); ++i) children.push_back(provider.getChild(id(templ), i));
  EXPECT_EQ(children, expected);
  // One top, two assignments, three sub-tasks and one document make 7; the root is not counted.
  EXPECT_EQ(provider.getCount(), 7);
  EXPECT_EQ(provider.getLevel(id(templ)), 1);
  EXPECT_EQ(provider.getLevel(id(templ->document(0))), 2);
  EXPECT_EQ(provider.getParent(id(templ->subNode(2))), id(templ));
  EXPECT_EQ(provider.getParent(id(templ)), 0u);
  // The six children have indexes 0 to 5, so 6 is one past the end and gives 0 instead of failing.
  EXPECT_EQ(provider.getChild(id(templ), 6), 0u);
  // An id that is not in the tree has level 0, which no real row has, since the top starts at 1.
  EXPECT_EQ(provider.getLevel(999999), 0);
  EXPECT_TRUE(provider.isReadOnly(0));
  EXPECT_FALSE(provider.isReadOnly(id(templ)));

  // A leaf template: one row with its assignments and documents below it.
  TempTaskDataProvider leaf(templ->subNode(0));
  // A1 has no assignments, documents or sub-tasks of its own, so its own row is the whole tree.
  EXPECT_EQ(leaf.getCount(), 1);
}

TEST_F(TemplateTree, CellsShowNamesTypesAndDotsForAnUnresolvedAccount) {
  TempTaskDataProvider provider(templ);
  // Built for the fUseAltImages check below; the cell texts are read straight from the provider.
  TreeGrid grid(nullptr, &provider);
  const std::uint32_t first = id(templates->at(0)), second = id(templates->at(1));
  EXPECT_EQ(text(provider, id(templ), 0), "A");
  EXPECT_EQ(text(provider, id(templ), 2), "");
  // A task with children shows 0 collapsed and 1 expanded; a task without children shows 4 and a
  // document 5.
  EXPECT_EQ(image(provider, id(templ), true), 0);
  EXPECT_EQ(image(provider, id(templ), false), 1);
  EXPECT_EQ(image(provider, id(templ->subNode(0)), true), 4);
  EXPECT_EQ(text(provider, id(templ->document(0)), 0), "Brief");
  EXPECT_EQ(text(provider, id(templ->document(0)), 2), "Text");
  EXPECT_EQ(image(provider, id(templ->document(0)), true), 5);
  EXPECT_EQ(text(provider, first, 0), "...");
  EXPECT_TRUE(grid.fUseAltImages);
  EXPECT_EQ(text(provider, first, 2), "Allocated") << "the to-do's type 0";
  EXPECT_EQ(text(provider, second, 2), "In Progress") << "the assignment's type 5";
  EXPECT_EQ(text(provider, first, 3), "") << "no project window is active";
  // Cells are never edited.
  provider.setFieldValue(id(templ), 0, Ui::Variant(std::string("X")), 0);
  EXPECT_EQ(text(provider, id(templ), 0), "A");
  TreeGridDataProvider::FieldData f;
  provider.getFieldData(id(templ), 0, true, f, 0);
  // The cell is read-only even though isReadOnly() answers false for this same row.
  EXPECT_TRUE(f.fReadOnly);
}

TEST_F(TemplateTree, EveryAssignmentChosenMakesAllAssignedAndARebuildForgetsThem) {
  TempTaskDataProvider provider(templ);
  TreeGrid grid(nullptr, &provider);
  // The assignment rows lie below the template's top, so it must be open for findRow() to find
  // them.
  grid.expandAll();
  const std::uint32_t first = id(templates->at(0)), second = id(templates->at(1));
  EXPECT_FALSE(provider.allAssigned());
  // findRow() counts from 0 and setAccountForRow() from 1. One of two assignments is not enough
  // for allAssigned().
  provider.setAccountForRow(dave, grid.findRow(first) + 1);
  EXPECT_FALSE(provider.allAssigned());
  EXPECT_EQ(text(provider, first, 0), "dave");
  EXPECT_EQ(provider.accountFor(templates->at(0)), dave);
  EXPECT_EQ(provider.accountFor(templates->at(1)), nullptr);
  provider.setAccountForRow(carol, grid.findRow(second) + 1);
  EXPECT_TRUE(provider.allAssigned());
  EXPECT_EQ(provider.accountFor(templ), nullptr) << "a task is no assignment";

  // A refresh drops the choices, so it must not run between the user's picks and the questions of
  // the insert.
  provider.refresh();
  EXPECT_FALSE(provider.allAssigned());
  EXPECT_EQ(provider.accountFor(templates->at(0)), nullptr);
  EXPECT_EQ(text(provider, first, 0), "...");
}

TEST_F(TemplateTree, AnAssignmentNamingALiveAccountNeedsNoChoice) {
  // Makes the new template entry 0. The fixture's templ and templates belong to the removed entry,
  // so this test uses its own pointers.
  inBlock([&] { folder->clear(); });
  window->setCurrentTask(a);
  dialogs.choice.folder = folder;
  dialogs.choice.includeAssignments = true;
  dialogs.choice.groupsOnly = false;
  makeCommands(*window, steps, dialogs).saveAsTemplate();
  auto* individual = dynamic_cast<TaskTreeNode*>(folder->at(0));
  ASSERT_NE(individual, nullptr);
  TemplateAssignmentList* list = individual->todoList()->templateAssignments();
  TempTaskDataProvider provider(individual);
  // Both assignments already name an account, so nothing has to be chosen on the rows.
  EXPECT_TRUE(provider.allAssigned());
  EXPECT_EQ(provider.accountFor(list->at(0)), bob);
  EXPECT_EQ(text(provider, id(list->at(0)), 0), "bob");
  // Its account deleted: "..." and unassigned until someone is chosen.
  provider.services().isDeleted = [this](const Vexil::Sync::SyncObject* o) { return o == bob; };
  EXPECT_FALSE(provider.allAssigned());
  EXPECT_EQ(provider.accountFor(list->at(0)), nullptr);
  EXPECT_EQ(text(provider, id(list->at(0)), 0), "...");
}

}  // namespace
}  // namespace AppLogicTest
