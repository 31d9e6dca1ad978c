// The server build's upgrades of a master database: a to-do's day list
// rebuilt from every walked day with a value, legacy to-do views keeping
// their names and columns, report formulas converted only where a reference
// is well formed.
#include "ServerModelFixture.h"

#include "DbReport.h"
#include "DbTimesheet.h"
#include "DbTodoUpgrade.h"
#include "ProjectViews.h"

using namespace ServerModelTest;
using Vexil::DateTime::GDateTime;

namespace {

class ServerUpgrade : public MasterStoreTest {};

TEST_F(ServerUpgrade, ToDoDayListHoldsEveryWalkedDayWithAValue) {
  TaskTimesheet* sheet = nullptr;
  const std::int32_t d = GDateTime(2024, 3, 4).dayNumber();
  change([&] {
    sheet = new (storage.get()) TaskTimesheet(common()->groupId());
    // Values on the 1st, 3rd and 6th day; the 4th stays empty.
    for (std::int32_t day : {d, d + 2, d + 5}) sheet->setRecordNo(GDateTime::fromParts(day, 0), 1);
    sheet->setRecordNo(GDateTime::fromParts(d + 3, 0), 0);
  });
  ASSERT_GE(sheet->dayCount(), 6u);
  const std::int32_t first = sheet->startTime().dayNumber();
  ASSERT_LE(first, d);
  EXPECT_EQ(timesheetDaysWithValues(*sheet, first), (std::vector<std::int32_t>{d, d + 2, d + 5}));
  // A version-4 to-do starts the day after its old date.
  EXPECT_EQ(timesheetDaysWithValues(*sheet, d + 1), (std::vector<std::int32_t>{d + 2, d + 5}));
  EXPECT_TRUE(timesheetDaysWithValues(*sheet, d + 6).empty());
}

TEST_F(ServerUpgrade, LegacyToDoViewsKeepTheirNamesAndColumns) {
  change([&] {
    auto* legacy = new (storage.get()) ProjectView();
    legacy->setViewType(ProjectView::vtTodo);
    legacy->setName("My open work");
    auto* column = new (storage.get()) DBTGColumnDescr();
    legacy->addColumn(column);
    common()->customViews()->append(legacy, true);
    auto* plain = new (storage.get()) ProjectView();
    plain->setName("Gantt");
    common()->customViews()->append(plain, true);
    CommonRoot::postUpgrade(common(), 11);
  });
  TodoCustomViewList* views = common()->todoCustomViews();
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(views->size(), 1u);
  EXPECT_EQ(text(views->at(0)->getName()), "My open work");
  EXPECT_EQ(views->at(0)->columnCount(), 1u);
  ASSERT_EQ(common()->customViews()->size(), 1u);
  EXPECT_EQ(text(common()->customViews()->at(0)->getName()), "Gantt");
}

TEST(ServerReportUpgrade, OnlyWellFormedReferencesAreConverted) {
  // Kind 0x19 (an account detail) with object id 5 becomes detail 7; an
  // unknown object fails the formula.
  const auto map = [](std::uint32_t kind, std::uint32_t index) -> std::optional<std::uint32_t> {
    if (kind != 0x19) return index;
    if (index == 5) return 7;
    return std::nullopt;
  };
  struct Case {
    const char* formula;
    std::optional<std::string> converted;
  };
  const Case cases[] = {
      {"#[19,5]+1", std::string("#[19,7]+1")},
      {"#[3,2]", std::string("#[3,2]")},
      {"50 # of tasks", std::string("50 # of tasks")},
      {"#[19,5", std::string("#[19,5")},
      {"#x#[19,5]", std::string("#x#[19,7]")},
      {"#", std::string("#")},
      {"#[19,9]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(convertFormulaReferences(c.formula, map), c.converted) << c.formula;
}

}  // namespace
