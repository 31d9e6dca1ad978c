// A table report's totals row adds up the rows the report prints: rows its
// filter drops are left out of the total, and the printed rows under them
// count in their place.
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

TEST_F(ReportTotal, TheTotalAddsUpTheOutermostPrintedRows) {
  struct Case {
    const char* filter;
    std::size_t printed;  // rows above the totals row
    const char* total;
  };
  // Planned: Alpha 28 h, Beta 8 h, Gamma 1 h, Org Plan none; 10 tasks.
  const Case cases[] = {
      {"", 14, "37:00"},
      {"Name <> \"Alpha\"", 13, "37:00"},         // Alpha's row goes, its tasks count instead
      {"Planned_Effort < \"10h\"", 12, "17:00"},  // Alpha and Design go, Sketch and Build count
      {"0", 0, ""},                               // an empty table totals nothing
  };
  IterReportDesign* d = projectEfforts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    DesignTable table(*d, params, c.filter);
    const std::vector<PassRow> rows = readPass(*table.provider);
    ASSERT_EQ(rows.size(), c.printed + 1);
    std::string listed;
    for (const PassRow& r : rows) listed += std::to_string(r.indent) + " " + r.texts[0] + " " + r.texts[1] + "\n";
    SCOPED_TRACE(listed);
    EXPECT_EQ(rows.back().texts, (std::vector<std::string>{"Total: ", c.total}));
  }
  EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace ReportTest
