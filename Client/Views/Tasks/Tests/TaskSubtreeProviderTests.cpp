// The subtree provider: one task as the top row, levels from it, the whole
// subtree whatever the window's filter, and no custom-detail changes.
#include <gtest/gtest.h>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "CustomDetails.h"
#include "TaskTreeDataProvider.h"
#include "Ui/DateFormat.h"
#include "Ui/Variant.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;

// Checks a TaskTreeDataProvider built on a single task rather than a whole project: which rows it
// holds, how deep they lie and what may be changed in them. The tests change the sample project
// inside inBlock and then query the provider by object id, reading cells through text(). Its
// `param` carries the id of a custom detail where several details share one column.
class TaskSubtree : public SampleProjectTest {
protected:
  std::string text(TreeGridDataProvider& provider, const Vexil::Odb::OdbObject* o, int column,
                   std::uintptr_t param = 0) {
    TreeGridDataProvider::FieldData f;
    provider.getFieldData(id(o), column, true, f, param);
    return f.fText.c_str();
  }
};

TEST_F(TaskSubtree, TheTaskIsTheOnlyTopRow) {
  // The dates below are read as text, day first, so the English locale has to stay in force until
  // the last of them.
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  inBlock([&] { a->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0)); });
  TaskTreeDataProvider provider(a);
  grantAll(provider);
  // The root is still the project, though it has one child here; levels count from it, so A is at
  // 1 and its sub-tasks at 2.
  EXPECT_EQ(provider.getRoot(), id(p));
  EXPECT_EQ(provider.getChildCount(id(p)), 1);
  EXPECT_EQ(provider.getChild(id(p), 0), id(a));
  EXPECT_EQ(provider.getCount(), 4) << "A, A1, A2, A3";
  EXPECT_EQ(provider.getLevel(id(a)), 1);
  EXPECT_EQ(provider.getLevel(id(a2)), 2);
  EXPECT_TRUE(provider.isReadOnly(id(a)));
  EXPECT_TRUE(provider.isTopRow(id(a)));
  EXPECT_FALSE(provider.isReadOnly(id(a1)));
  EXPECT_EQ(text(provider, a, 0), "A");
  EXPECT_EQ(text(provider, a, 4), "04/03/2024");
  EXPECT_EQ(text(provider, a, 5), "29/03/2024");
  // An ordinary task's image (checked out, with sub-tasks), not the project's.
  EXPECT_EQ(provider.getImageIndex(id(a), true), 4);
  provider.setFilter(true, true);
  EXPECT_EQ(provider.getLevel(id(todo)), 2);
  EXPECT_EQ(provider.getCount(), 7);

  TaskTreeDataProvider leaf(b1);
  grantAll(leaf);
  EXPECT_EQ(leaf.getCount(), 1);
  EXPECT_TRUE(leaf.isReadOnly(id(b1)));
}

TEST_F(TaskSubtree, ShowsASubTaskAddedUnderIt) {
  TaskTreeDataProvider provider(a);
  grantAll(provider);
  RecordingGridSink sink;
  provider.setGridSink(&sink);
  TaskTreeNode* c = nullptr;
  inBlock([&] { c = addTask(a1, "C"); });
  // The provider follows the change by itself, with no refresh call: four rows become five.
  EXPECT_EQ(provider.getCount(), 5);
  EXPECT_EQ(provider.getChild(id(a1), 0), id(c));
  // Cleared so that the "begin" found below can come only from adding D, which lies under B and
  // outside this subtree.
  sink.calls.clear();
  inBlock([&] { addTask(b, "D"); });
  EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), SinkCall{"begin", true, 0}), sink.calls.end())
      << "an addition anywhere in the project rebuilds";
  EXPECT_EQ(provider.getCount(), 5);
}

TEST_F(TaskSubtree, TheWindowsFilterNeverReachesIt) {
  TaskTreeDataProvider provider(a);
  grantAll(provider);
  // Set directly, as a window's filter would be; a milestone filter that took effect would be
  // expected to drop rows, but all four stay.
  provider.fFilterMode = RegularDataProvider::fmMilestones;
  provider.refresh();
  EXPECT_EQ(provider.getCount(), 4);
  EXPECT_EQ(provider.indexInParent(id(a3)), 2);
}

TEST_F(TaskSubtree, CustomDetailsAreNeitherTypedNorSwitched) {
  AccountExtraParamDescr *box = nullptr, *note = nullptr;
  inBlock([&] {
    box = new (storage.get()) AccountExtraParamDescr(p->groupId());
    box->setType(AccountExtraParamDescr::ptCheckBox);
    note = new (storage.get()) AccountExtraParamDescr(p->groupId());
    note->setType(AccountExtraParamDescr::ptString);
  });
  TaskTreeDataProvider provider(a);
  grantAll(provider);
  // Column 19 serves both details, and the last argument picks which one is meant.
  provider.toggleCheck(id(a1), 19, id(box));
  EXPECT_EQ(text(provider, a1, 19, id(box)), "21");
  text(provider, a1, 19, id(note));  // the grid reads the cell before it stores
  provider.setFieldValue(id(a1), 19, Ui::Variant("typed"), id(note));
  // The cell still reads empty, so the typed text was not taken over.
  EXPECT_EQ(text(provider, a1, 19, id(note)), "");
}

}  // namespace
}  // namespace AppLogicTest
