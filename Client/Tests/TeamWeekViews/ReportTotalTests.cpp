// A table report's totals row adds up the rows the report prints: rows its
// filter drops are left out of the total.
#include "ReportDesigns.h"
#include "ReportFixtureTest.h"

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;
namespace A = ReportAttrib;
using Vexil::DateTime::GTimeDuration;

class ReportTotal : public ReportFixtureTest {
protected:
  IterReportDesign* projectEfforts() {
    IterReportDesign* d = nullptr;
    inBlock([&] {
      IterReportDesignNode* tasks = designLevel(storage.get(), I::TaskIter);
      d = makeDesign(storage.get(), designLevel(storage.get(), I::AllProjectIter, {tasks}),
                     {{A::Name, "Name"}, {A::PlannedEffort, "Planned"}});
    });
    return d;
  }
  ReportObjectList projects, accounts, nodes;
  ReportParams params = allProjects();

private:
  ReportParams allProjects() {
    ReportParams p;
    p.manualProjects = &projects;
    p.manualAccounts = &accounts;
    p.manualOrgStructs = &nodes;
    p.from = p.to = ReportFixture::day(0);
    return p;
  }
};

TEST_F(ReportTotal, TheTotalAddsUpThePrintedTopLevelRows) {
  struct Case {
    const char* filter;
    std::size_t printed;  // rows above the totals row
    const char* total;
  };
  // Planned: Alpha 28 h, Beta 9 h, Gamma and Org Plan none; 10 tasks.
  const Case cases[] = {
      {"", 14, "37:00"},
      {"Name <> \"Alpha\"", 13, "9:00"},          // Alpha's row goes, its tasks stay
      {"Planned_Effort < \"10h\"", 12, "9:00"},   // Alpha and a task of 10 h or more go
      {"0", 0, ""},                               // an empty table totals nothing
  };
  IterReportDesign* d = projectEfforts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    DesignTable table(*d, params, c.filter);
    const std::vector<PassRow> rows = readPass(*table.provider);
    ASSERT_EQ(rows.size(), c.printed + 1);
    GTimeDuration printed;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
      if (rows[i].indent == 0 && rows[i].cells[1].fValue.getType() == Vexil::Containers::PolyVarType::Duration)
        printed = printed + rows[i].cells[1].fValue.toGTimeDuration();
    EXPECT_EQ(rows.back().texts, (std::vector<std::string>{"Total: ", c.total}));
    if (*c.total) {
      EXPECT_EQ(rows.back().cells[1].fValue.toGTimeDuration(), printed);
    }
  }
  EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace ReportTest
