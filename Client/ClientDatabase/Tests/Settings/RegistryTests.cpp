// The registered classes: names, image sizes (+4 for the 64-bit table
// pointer), versions, parents, hooks and upgrade order, in order.
#include <gtest/gtest.h>

#include <cstring>

#include "AppOptions.h"
#include "ClientDatabase.h"
#include "_OdbClassDef.h"

namespace {

// The rows are filled by position, so a field added or moved here has to be matched in every row,
// including those written inline in the option class test.
struct Row {
  const char* name;
  const char* parent;
  std::uint32_t size;  // the stored image's
  std::uint32_t version;
  // True when the class has a post-upgrade hook. The hook itself is not compared, only whether
  // there is one.
  bool hook;
  std::uint8_t order;
};

// The order of the rows is part of the test: row i is compared with the class at position i. A
// parent need not come before its children, as FormDisplayOptions stands after three classes
// derived from it. ClientDatabaseRoot is the one row with an order other than 100.
const Row kProfileClasses[] = {
    {"LocalProjectList", "OdbObject", 21, 0, false, 100},
    {"ProfileDesktop", "OdbObject", 53, 2, true, 100},
    {"DisplayOptions", "OdbObject", 487, 6, true, 100},
    {"ProjectFormDisplayOptions", "FormDisplayOptions", 46, 0, false, 100},
    {"AccountsFormDisplayOptions", "FormDisplayOptions", 29, 0, false, 100},
    {"MainFormDisplayOptions", "FormDisplayOptions", 30, 0, false, 100},
    {"FormDisplayOptions", "OdbObject", 25, 0, false, 100},
    {"TreeGridColDisplayOptions", "OdbObject", 25, 0, false, 100},
    {"TreeGridDisplayOptions", "OdbObject", 38, 0, false, 100},
    {"ProjectFormView", "OdbObject", 30, 1, true, 100},
    {"TodoFormDisplayOptions", "FormDisplayOptions", 68, 1, true, 100},
    {"OrgStructFormDisplayOptions", "FormDisplayOptions", 29, 0, false, 100},
    {"NewTodoFormDisplayOptions", "FormDisplayOptions", 58, 0, false, 100},
    {"TimesheetFormDisplayOptions", "FormDisplayOptions", 64, 0, false, 100},
    {"TodoAndTimesheetFormDisplayOptions", "FormDisplayOptions", 56, 0, false, 100},
    {"TodoFormDisplayOptions2", "TodoAndTimesheetFormDisplayOptions", 58, 0, false, 100},
    {"TimesheetFormDisplayOptions2", "TodoAndTimesheetFormDisplayOptions", 64, 0, false, 100},
    {"ApprovalsFormDisplayOptions", "TodoAndTimesheetFormDisplayOptions", 64, 0, false, 100},
    {"ProfileOptions", "OdbObject", 58, 8, true, 100},
    {"CustomView", "OdbObject", 43, 1, true, 100},
    {"CustomViews", "OdbObject", 34, 0, true, 100},
    {"PageHeaderFooter", "OdbObject", 52, 2, true, 100},
    {"PaperProperties", "OdbObject", 29, 0, false, 100},
    {"ProjectPageHeaderFooter", "PageHeaderFooter", 54, 0, false, 100},
    {"TimesheetPageHeaderFooter", "PageHeaderFooter", 54, 0, false, 100},
    {"TodoPageHeaderFooter", "PageHeaderFooter", 54, 0, false, 100},
    {"ProjectPageProperties", "OdbObject", 21, 0, true, 100},
    {"TodoPageProperties", "OdbObject", 20, 0, true, 100},
    {"TimesheetPageProperties", "OdbObject", 20, 0, true, 100},
    {"PrintingOptions", "OdbObject", 28, 3, true, 100},
    {"TodoListOptions", "OdbObject", 20, 0, false, 100},
    {"OrgStructViewState", "OdbObject", 42, 0, false, 100},
    {"ClientDatabaseRoot", "DatabaseRoot", 52, 2, true, 98},
    {"ExternProject", "OdbObject", 28, 0, false, 100},
    {"ExternTaskTemplate", "OdbObject", 28, 0, false, 100},
};
// The loops below run to kClientDatabaseClassCount and index this table with it. A class added
// without a row would make them read past its end, so the build stops here instead.
static_assert(std::size(kProfileClasses) == kClientDatabaseClassCount);

// Compares one descriptor with its row. Some rules hold for every class and so have no column in
// Row: no upgrade hook and no flags.
void expectRow(const Vexil::Odb::OdbClassDescriptor& d, const Row& row) {
  SCOPED_TRACE(row.name);
  EXPECT_STREQ(d.name, row.name);
  EXPECT_STREQ(d.parentName, row.parent);
  // Rows hold the stored image's size, so LocalProjectList with 21 must register as 25.
  EXPECT_EQ(d.size, row.size + 4);
  EXPECT_EQ(d.classVersion, row.version);
  EXPECT_EQ(d.postUpgradeHook != nullptr, row.hook);
  EXPECT_EQ(d.upgradeHook, nullptr);
  EXPECT_EQ(d.postUpgradeOrder, row.order);
  EXPECT_EQ(d.flags, 0u);
  // Compares addresses, so a lookup by name must lead to this very descriptor and not to another
  // one with equal contents.
  EXPECT_EQ(&d, Vexil::Odb::findClassDescriptor(row.name));
}

// Checks the contents first and then the numbering: each class id must be one more than the id
// before it. Registering another class in between, or swapping two, breaks the second loop or the
// row comparison.
TEST(SettingsRegistry, ProfileClassesRegisterInTheirOrder) {
  const Vexil::Odb::OdbClassDescriptor* const* classes = clientDatabaseClasses();
  for (std::size_t i = 0; i < kClientDatabaseClassCount; ++i) expectRow(*classes[i], kProfileClasses[i]);
  // Registered one after the other, in the table's order.
  for (std::size_t i = 1; i < kClientDatabaseClassCount; ++i)
    EXPECT_EQ(classes[i]->classId(), classes[i - 1]->classId() + 1) << classes[i]->name;
}

// These three are reached through their own static descriptors and not through
// clientDatabaseClasses(), so neither their position nor their class ids are checked. The added 4
// applies here too: AppOptions with 50 must register as 54.
TEST(SettingsRegistry, OptionClassesRegisterTheirImages) {
  expectRow(AppOptions::classDescriptor, {"AppOptions", "OdbObject", 50, 2, true, 100});
  expectRow(NetworkOptions::classDescriptor, {"NetworkOptions", "OdbObject", 76, 0, false, 100});
  expectRow(UserProfile::classDescriptor, {"UserProfile", "OdbObject", 24, 0, false, 100});
}

}  // namespace
