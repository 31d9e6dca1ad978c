// A table report run over the fixture, with a viewer that prints the report
// to PDF and exports it as CSV: the period cut to whole days, selections of
// one run only, the two-row header of time-frame columns, the tree and the
// sorted table read back from the PDF, the page set-up a profile without
// one prints with, and nothing left behind by a run, also a failed one.
#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "AllocationCounter.h"
#include "DbRoot.h"
#include "GanttPrintForm.h"
#include "ReportDesigns.h"
#include "ReportFixtureTest.h"
#include "TableReportRun.h"
#include "TableTextExport.h"
#include "_assert.h"

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;
namespace A = ReportAttrib;
using ReportFixture::day;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Shows nothing: hands the print form to the test's action.
class TestViewer final : public TableReportViewer {
public:
  void showReport(TGanttPrintForm& form, DBPageProperties* pageProperties) override {
    ++shown;
    page = pageProperties;
    form.reporter().fShowProgress = false;
    if (action) action(form);
  }
  std::function<void(TGanttPrintForm&)> action;
  int shown = 0;
  DBPageProperties* page = nullptr;
};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

bool havePoppler() { return !run("command -v pdftotext pdfinfo 2>/dev/null").empty(); }

std::string pdfPage(const std::string& pdf, int page) {
  return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>&1");
}

std::string pdfInfo(const std::string& pdf, const std::string& key) {
  std::istringstream lines(run("pdfinfo '" + pdf + "' 2>&1"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
  return {};
}

// "842 x 595 pts (A4)" (poppler rounds the points in some versions).
bool isA4Landscape(const std::string& pdf) {
  std::smatch m;
  const std::string size = pdfInfo(pdf, "Page size");
  if (!std::regex_search(size, m, std::regex("^([0-9.]+) x ([0-9.]+) pts"))) return false;
  const double width = std::stod(m[1]), height = std::stod(m[2]);
  return std::abs(width - 841.89) < 1 && std::abs(height - 595.28) < 1;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line of the text that holds the word (as a whole word), from `from` on.
std::size_t lineWith(const std::vector<std::string>& lines, const std::string& word, std::size_t from = 0) {
  const std::regex pattern("(^|\\s)" + word + "(\\s|$)");
  for (std::size_t i = from; i < lines.size(); ++i)
    if (std::regex_search(lines[i], pattern)) return i;
  return std::string::npos;
}

std::string keep(const std::string& name) {
#ifdef TOLM_TEST_OUTPUT_DIR
  return (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name;
#else
  return name;
#endif
}

void printAndExport(TGanttPrintForm& form, const std::string& pdf, const std::string& csv) {
  form.printToPdf(QString::fromStdString(pdf));
  ASSERT_NE(form.exportProvider, nullptr);
  const int fd = ::open(csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writeTableText(*form.exportProvider, fd, ','));
  ::close(fd);
}

// The left edge of the first word `word` at or after `after` on a page.
double wordLeft(const std::string& pdf, const std::string& word, double& after) {
  const std::string html = run("pdftotext -bbox -f 1 -l 1 '" + pdf + "' - 2>&1");
  const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it) {
    const double y = std::stod((*it)[2]);
    if (y <= after) continue;
    after = y;
    return std::stod((*it)[1]);
  }
  return -1;
}

std::string readText(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string text;
  if (!file) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

class ReportRun : public ReportFixtureTest {
protected:
  // The rows the run's table gives (read once the viewer is shown).
  std::vector<PassRow> rowsOf(IterReportDesign* design) {
    std::vector<PassRow> rows;
    viewer.action = [&](TGanttPrintForm& form) {
      form.printToPdf(QString::fromStdString(dir.path("rows.pdf")));
      rows = readPass(*form.exportProvider);
    };
    buildTableReport(design, params, viewer);
    viewer.action = nullptr;
    return rows;
  }
  std::uint32_t storedObjects() {
    std::uint32_t n = 0;
    for (std::uint32_t id = 1; id < 20000; ++id) n += storage->isAllocated(id);
    return n;
  }

  ReportObjectList projects, accounts, nodes;
  std::vector<SortColumnDescr> sortColumns;
  ReportParams params{&projects, &accounts, &nodes, day(0), day(13), 0, &sortColumns};
  TestViewer viewer;
};

TEST_F(ReportRun, ThePeriodIsCutToWholeDays) {
  params.from = day(0) + GTimeDuration::minutes(13 * 60 + 30);
  params.to = day(7) + GTimeDuration::hours(17);
  params.timeFrame = IterReportDesign::tfWeekly;
  std::vector<PassRow> rows = rowsOf(f.effortByWeek);
  EXPECT_EQ(params.from, day(0));
  EXPECT_EQ(params.to, day(7));
  // The frames start at the cut: amy's week holds her Monday.
  bool seen = false;
  for (const PassRow& r : rows)
    if (r.texts[0] == "amy" && r.texts[3] == "14:00") seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(ReportRun, ASecondRunSeesOnlyItsOwnSelection) {
  IterReportDesign* design = nullptr;
  inBlock([&] {
    design = makeDesign(storage.get(), designLevel(storage.get(), I::AllProjectIter), {{A::Name, "Name"}});
  });
  projects = {f.alpha};
  EXPECT_EQ(firstCells(rowsOf(design)), (std::vector<std::string>{"Alpha", "Total: "}));
  projects = {f.beta};
  EXPECT_EQ(firstCells(rowsOf(design)), (std::vector<std::string>{"Beta", "Total: "}));
  EXPECT_EQ(reportSelections().projects, (ReportSelection{f.beta}));
  // Lists that exist but hold nothing restrict nothing.
  projects.clear();
  EXPECT_EQ(firstCells(rowsOf(design)), (std::vector<std::string>{"Org Plan", "Alpha", "Beta", "Gamma", "Total: "}));
}

TEST_F(ReportRun, TwoTimesheetColumnsShareTheirWeeksInTheHeader) {
  IterReportDesign* design = nullptr;
  inBlock([&] {
    design = makeDesign(storage.get(), designLevel(storage.get(), I::AllProjectIter),
                        {{A::Name, "Name"},
                         {A::TimesheetValue, "A", IterReportDesignColumn::kTotalColumn, f.standardHours},
                         {A::TimesheetValue, "B", IterReportDesignColumn::kTotalColumn, f.overtime}},
                        IterReportDesign::tfWeekly);
  });
  params.from = day(0);
  params.to = day(7);
  params.timeFrame = IterReportDesign::tfWeekly;
  TableHeader header;
  viewer.action = [&](TGanttPrintForm& form) {
    form.printToPdf(QString::fromStdString(dir.path("header.pdf")));
    form.exportProvider->reset();
    form.exportProvider->getHeader(header);
  };
  buildTableReport(design, params, viewer);
  ASSERT_EQ(header.rowCount(), 2u);
  ASSERT_EQ(header.columnCount(), 7u);
  const std::string week1 = ReportFixture::dateText(day(0)) + "- " + ReportFixture::dateText(day(6));
  const std::string week2 = ReportFixture::dateText(day(7)) + "- " + ReportFixture::dateText(day(13));
  // The visible cells: each week's caption over its two columns, one
  // "Total" over the two totals, the plain column over both rows.
  struct Cell {
    std::size_t row, column;
    std::string text;
  };
  const Cell visible[] = {{1, 0, "Name"}, {0, 2, week1}, {0, 4, week2}, {0, 6, "Total"}, {1, 1, "A"},
                          {1, 2, "B"},    {1, 3, "A"},   {1, 4, "B"},   {1, 5, "A"},     {1, 6, "B"}};
  int shown = 0;
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t c = 0; c < 7; ++c) shown += !header.cell(r, c).fHidden;
  EXPECT_EQ(shown, int(std::size(visible)));
  for (const Cell& v : visible) {
    SCOPED_TRACE(v.text);
    EXPECT_FALSE(header.cell(v.row, v.column).fHidden);
    EXPECT_EQ(header.cell(v.row, v.column).fText, v.text);
    EXPECT_EQ(header.cell(v.row, v.column).fWordWrap, 1);
    EXPECT_NE(header.cell(v.row, v.column).font(), nullptr);
  }
  EXPECT_EQ(header.cell(0, 1).fSpanCol, 2);  // the week's two columns
  EXPECT_EQ(header.cell(0, 5).fSpanCol, 6);
  EXPECT_EQ(header.cell(0, 0).fSpanRow, 1);  // Name over both rows
}

TEST_F(ReportRun, TheTreeAndTheSortedTableInPdfAndCsv) {
  if (!havePoppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
  // Twelve weeks of Standard Hours do not fit one page's width.
  params.from = day(0);
  params.to = day(77);
  params.timeFrame = IterReportDesign::tfWeekly;
  const std::string tree = keep("report_tree.pdf"), sorted = keep("report_sorted.pdf");
  const std::string treeCsv = dir.path("report_tree.csv"), sortedCsv = dir.path("report_sorted.csv");
  viewer.action = [&](TGanttPrintForm& form) { printAndExport(form, tree, treeCsv); };
  buildTableReport(f.effortByWeek, params, viewer);
  sortColumns = {{1, 0}};  // Planned Effort, falling
  viewer.action = [&](TGanttPrintForm& form) { printAndExport(form, sorted, sortedCsv); };
  buildTableReport(f.effortByWeek, params, viewer);
  EXPECT_EQ(viewer.shown, 2);

  // A4 landscape, and the weeks past the first page's width on the next.
  EXPECT_TRUE(isA4Landscape(tree)) << pdfInfo(tree, "Page size");
  EXPECT_GE(std::stoi("0" + pdfInfo(tree, "Pages")), 2);
  const std::vector<std::string> first = linesOf(pdfPage(tree, 1));
  const std::string second = pdfPage(tree, 2);
  EXPECT_NE(lineWith(first, "Left"), std::string::npos);
  EXPECT_EQ(lineWith(first, "Total"), std::string::npos);
  EXPECT_NE(second.find("Total"), std::string::npos) << second;
  // To-dos indented under their tasks, tasks under their projects.
  double y = 0;
  const double alpha = wordLeft(tree, "Alpha", y), design = wordLeft(tree, "Design", y), amy = wordLeft(tree, "amy", y);
  const double sketch = wordLeft(tree, "Sketch", y), underSketch = wordLeft(tree, "amy", y);
  ASSERT_GT(alpha, 0) << pdfPage(tree, 1);
  EXPECT_LT(alpha, design);
  EXPECT_LT(design, amy);
  EXPECT_LT(design, sketch);  // a sub-task
  EXPECT_LT(amy, underSketch);
  // "Total: " after the last row.
  const std::size_t total = lineWith(first, "Total:");
  ASSERT_NE(total, std::string::npos);
  EXPECT_GT(total, lineWith(first, "Labels"));
  const std::string csv = readText(treeCsv);
  const std::size_t lastLine = csv.rfind("\r\n", csv.size() - 3);
  EXPECT_EQ(csv.compare(lastLine + 2, 8, "\"Total: "), 0) << csv.substr(lastLine + 2);

  // Sorted: falling planned efforts, the totals row still last.
  const std::vector<std::string> sortedPage = linesOf(pdfPage(sorted, 1));
  std::size_t at = 0;
  for (const char* name : {"Alpha", "Design", "amy", "Sketch", "Beta", "Survey", "bob", "Gamma", "Org Plan", "Total:"}) {
    const std::size_t line = lineWith(sortedPage, name, at);
    ASSERT_NE(line, std::string::npos) << name << "\n" << pdfPage(sorted, 1);
    at = line;
  }
  std::istringstream rows(readText(sortedCsv));
  std::vector<long> efforts;
  for (std::string line; std::getline(rows, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^\"[^\"]*\",\"(-?[0-9]+):([0-9]+)\"")) && line.rfind("\"Total", 0) != 0)
      efforts.push_back(std::stol(m[1]) * 60 + std::stol(m[2]));
  }
  ASSERT_EQ(efforts.size(), 20u);
  EXPECT_TRUE(std::is_sorted(efforts.rbegin(), efforts.rend()));
  EXPECT_EQ(efforts.front(), 28 * 60);
}

TEST_F(ReportRun, AProfileWithoutAPageSetUpPrintsA4LandscapeAndStoresNothing) {
  if (!havePoppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
  // The same database under a root that keeps no profile options.
  inBlock([&] {
    auto* plain = new (storage.get()) DatabaseRoot();
    plain->setCommon(root->common());
    storage->setRoot(plain);
  });
  const std::uint32_t before = storedObjects();
  const std::string pdf = dir.path("plain.pdf");
  viewer.action = [&](TGanttPrintForm& form) { form.printToPdf(QString::fromStdString(pdf)); };
  buildTableReport(f.teamTodos, params, viewer);
  EXPECT_EQ(viewer.page, nullptr);
  EXPECT_EQ(storedObjects(), before);
  EXPECT_TRUE(isA4Landscape(pdf)) << pdfInfo(pdf, "Page size");
  const std::string text = pdfPage(pdf, 1);
  EXPECT_NE(text.find("Printed by Admin at"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
  inBlock([&] { storage->setRoot(root); });
}

TEST_F(ReportRun, NothingIsLeftBehindAlsoAfterAFailure) {
  if (!allocationsCounted()) GTEST_SKIP() << "a sanitizer build counts its own";
  params.timeFrame = IterReportDesign::tfWeekly;
  const auto readTable = [&](TGanttPrintForm& form) {
    form.printToPdf(QString::fromStdString(dir.path("left.pdf")));
    readPass(*form.exportProvider);
  };
  // Each way once to fill what lives on (fonts, images, transient fields,
  // the trace's breadcrumbs), then again: the second leaves as much as it
  // found.
  const auto leavesNothing = [&](const char* what, const std::function<void()>& attempt) {
    SCOPED_TRACE(what);
    attempt();
    const long live = liveAllocations();
    attempt();
    EXPECT_EQ(liveAllocations(), live);
  };
  const std::uint32_t objects = storedObjects();
  viewer.action = readTable;
  leavesNothing("a run", [&] { buildTableReport(f.effortByWeek, params, viewer); });
  viewer.action = [&](TGanttPrintForm& form) {
    readTable(form);
    throw std::runtime_error("the preview failed");
  };
  leavesNothing("a viewer failing after the table was read", [&] {
    EXPECT_THROW(buildTableReport(f.effortByWeek, params, viewer), std::runtime_error);
  });
  viewer.action = [&](TGanttPrintForm&) { throw std::runtime_error("the preview failed"); };
  leavesNothing("a viewer failing at once", [&] {
    EXPECT_THROW(buildTableReport(f.effortByWeek, params, viewer), std::runtime_error);
  });
  // A design the column builder refuses: timesheet columns without a frame.
  params.timeFrame = IterReportDesign::tfNone;
  leavesNothing("the columns refused", [&] {
    EXPECT_THROW(buildTableReport(f.effortByWeek, params, viewer), Vexil::Debug::ExAssertFailed);
  });
  EXPECT_EQ(storedObjects(), objects);
}

TEST_F(ReportRun, ARunNeedsADesignAndItsLists) {
  ReportParams missing{&projects, nullptr, &nodes};
  EXPECT_THROW(buildTableReport(f.effortByWeek, missing, viewer), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(buildTableReport(nullptr, params, viewer), Vexil::Debug::ExAssertFailed);
  IterReportDesign* empty = nullptr;
  inBlock([&] { empty = makeDesign(storage.get(), nullptr, {{A::Name, "Name"}}); });
  try {
    buildTableReport(empty, params, viewer);
    ADD_FAILURE() << "ran";
  } catch (const Vexil::Exceptions::UserException& e) {
    EXPECT_STREQ(e.what(), "The report design is invalid");
  }
  EXPECT_EQ(viewer.shown, 0);
}

}  // namespace
}  // namespace ReportTest
