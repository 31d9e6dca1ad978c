// A table report over a generated database: 200 projects of 50 tasks each
// (10,000 tasks, ten top tasks with four sub-tasks), one to-do per task for
// 50 accounts in turn, and a year of daily Standard Hours (every account
// books 8 hours on one of its to-dos each working day of 2023). The report
// is Projects ▸ Tasks ▸ To-dos with the name, planned effort, a calculated
// column, weekly hours over the year with their total, and a filter.
// Measured: the time to the table's last row, to the last row sorted by
// planned effort, and to the whole report printed as PDF; peak memory is
// reported beside them. The aim is a few seconds. The same table from an
// in-memory SQLite database holding the same plan is timed beside each pass
// (ratio_sqlite: our time over SQLite's), after a check that both give the
// same rows; SQLite's own peak (sqlite_MiB) is part of peak_MiB. The PDF is
// measured against a painting floor: the same pages drawn straight onto a
// PDF writer (ratio_paint, ratio_size). REPORT_BENCH_KEEP_PDF=<file> keeps a
// copy of our PDF, and of the floor's beside it, to look at.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DurationValue.h"
#include "GanttPrintForm.h"
#include "IconsEditor.h"
#include "ModelHost.h"
#include "PaintFloor.h"
#include "ProjectModel.h"
#include "ReportColumns.h"
#include "ReportDesigns.h"
#include "ReportLevels.h"
#include "SharedLists.h"
#include "SortedTableProvider.h"
#include "SqlReference.h"
#include "TableReportRun.h"
#include "Tests/Support/TempDir.h"
#include "TimesheetAccessManager.h"
#include "TimesheetModelAccess.h"
#include "Ui/Application.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace I = ReportIterIndex;

constexpr int kProjects = 200;
constexpr int kTopTasks = 10;
constexpr int kSubTasks = 4;
constexpr int kAccounts = 50;
constexpr int kWeeks = 52;
const GDateTime kYearStart(2023, 1, 2);  // a Monday
constexpr std::int64_t kFilterMinutes = 20 * 60;  // the filter below

Vexil::Debug::DbgGroupRegister& group() {
  static Vexil::Debug::DbgGroupRegister g("ReportBench.cpp", 0);
  return g;
}

class Host final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::string userName() const override { return "Admin"; }
  std::uint32_t account = 0;
};

// The profile with the generated database, made once for every benchmark.
class GeneratedDatabase {
public:
  static GeneratedDatabase& instance() {
    static GeneratedDatabase* world = [] {
      auto* w = new GeneratedDatabase();
      w->build();
      return w;
    }();
    return *world;
  }

  IterReportDesign* design = nullptr;
  ReportObjectList projects, accounts, nodes;
  std::vector<SortColumnDescr> noSort, byPlannedEffort{{1, 0}};
  ReportParams params{&projects, &accounts, &nodes, kYearStart, kYearStart + GTimeDuration::days(363),
                      IterReportDesign::tfWeekly, &noSort, nullptr, {}, 0, {}};
  const std::string filter = "Planned_Effort > \"20h\"";
  Vexil::Testing::TempDir dir{"reportbench"};
  double buildSeconds = 0;
  // The same plan as plain records, for the SQL reference.
  ReportBench::PlanFacts facts;

private:
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }

  void build() {
    const auto started = std::chrono::steady_clock::now();
    Ui::ensureApplication();
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    IconsEdit = new TIconsEdit();
    IconsEdit->applyLevelColours(static_cast<const DisplayOptions*>(nullptr));
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 1u << 30,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    if (!storage->open()) {
      std::fprintf(stderr, "cannot open the storage in %s\n", dir.path("store").c_str());
      std::exit(1);
    }
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    Accounts* directory = dynamic_cast<Accounts*>(root->common()->accounts());
    Account* admin = nullptr;
    inBlock([&] {
      admin = Account::create(directory, "Admin");
      directory->addAccount(admin);
      admin->setCanManageProjects(Account::rsYes);
    });
    host.account = admin->getId();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(host.account);
    std::vector<Account*> people;
    inBlock([&] {
      for (int a = 0; a < kAccounts; ++a) {
        Account* account = Account::create(directory, ("user" + std::to_string(a)).c_str());
        directory->addAccount(account);
        people.push_back(account);
        facts.accounts.push_back("user" + std::to_string(a));
      }
    });
    // Each account's to-dos, to book on in turn (with their record ids).
    std::vector<std::vector<TodoElem*>> todosOf(kAccounts);
    std::vector<std::vector<int>> todoFactsOf(kAccounts);
    ProjectFolder* folder = dynamic_cast<OrgStructNode*>(root->common()->orgStructRoot())->getProjectFolder();
    int n = 0;
    for (int p = 0; p < kProjects; ++p) {
      inBlock([&] {
        auto* project = new (storage.get()) Project(folder->groupId());
        project->setName(("Project " + std::to_string(p)).c_str());
        facts.projects.push_back("Project " + std::to_string(p));
        folder->addProject(project);
        project->options()->setWorkingDayDuration(GTimeDuration::hours(8));
        const auto task = [&](TaskTreeNode* parent, int parentFact, int position, const std::string& name) {
          auto* t = new (storage.get()) TaskTreeNode();
          parent->addSubNode(t);
          t->setName(name.c_str());
          t->setPlannedDates(kYearStart, kYearStart + GTimeDuration::days(360));
          TaskTreeNodeExtra* extra = t->getExtra();
          extra->beginModify();
          extra->setUpgradedState(2, kYearStart, {});
          extra->markModified();
          const int who = n++ % kAccounts;
          auto* todo = new (storage.get()) TodoElem(people[std::size_t(who)], t, 0, admin);
          people[std::size_t(who)]->addTodo(todo);
          todo->setPlannedEffort(DurationValue(GTimeDuration::hours(n % 40 + 1), 1));
          todo->setToDateEffort(DurationValue(GTimeDuration::hours(n % 7), 1));
          todosOf[std::size_t(who)].push_back(todo);
          const int id = int(facts.tasks.size());
          facts.tasks.push_back({id, p, parentFact, position, name});
          facts.todos.push_back({id, id, who, (n % 40 + 1) * 60, (n % 7) * 60});
          todoFactsOf[std::size_t(who)].push_back(id);
          return std::pair(t, id);
        };
        for (int t = 0; t < kTopTasks; ++t) {
          const auto [top, topFact] = task(project->taskTreeRoot(), -1, t, "Task " + std::to_string(t));
          for (int s = 0; s < kSubTasks; ++s)
            task(top, topFact, s, "Step " + std::to_string(t) + "." + std::to_string(s));
        }
      });
    }
    // A year of working days, one account's bookings per transaction.
    for (int a = 0; a < kAccounts; ++a) {
      inBlock([&] {
        AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(people[std::size_t(a)]);
        for (int d = 0; d < 364; ++d) {
          if (d % 7 >= 5) continue;
          const std::vector<TodoElem*>& mine = todosOf[std::size_t(a)];
          manager->setValue(mine[std::size_t(d) % mine.size()], kYearStart + GTimeDuration::days(d),
                            TimesheetValueDescrList::kStandardHoursId, PolyVar(GTimeDuration::hours(8)));
          facts.bookings.push_back({todoFactsOf[std::size_t(a)][std::size_t(d) % mine.size()], d, 8 * 60});
        }
        AppLogic::TimesheetAccessManager::release(manager);
      });
    }
    inBlock([&] {
      using ReportTest::designLevel;
      design = ReportTest::makeDesign(
          storage.get(),
          designLevel(storage.get(), I::AllProjectIter,
                      {designLevel(storage.get(), I::TaskIter, {designLevel(storage.get(), I::TodosByTaskIter)})}),
          {{ReportAttrib::Name, "Name"},
           {ReportAttrib::PlannedEffort, "Planned Effort"},
           {ReportAttrib::Calculated, "Left", 0, 0, "#[C,0]-#[D,0]"},
           {ReportAttrib::TimesheetValue, "Hours", IterReportDesignColumn::kTotalColumn,
            TimesheetValueDescrList::kStandardHoursId}},
          IterReportDesign::tfWeekly);
    });
    storage->commit();
    AppLogic::TimesheetAccessManager::clearSuspended();
    registerReportLevels();
    buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "generated %d tasks in %d projects for %d accounts in %.1f s\n", n, kProjects, kAccounts,
                 buildSeconds);
  }

  Host host;
  AppLogic::TimesheetModelAccess timesheet;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  ClientDatabaseRoot* root = nullptr;
};

void reportMemory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

// The table as a run builds it, read to its last row (sorted or not); every
// row goes to the sink before its cells are cleared.
template <class Sink>
std::size_t readPass(GeneratedDatabase& db, bool sorted, Sink&& sink) {
  reportStorage() = db.design->storage();
  reportSelections().clear();
  ReportTest::DesignTable table(*db.design, db.params, db.filter);
  std::unique_ptr<SortedTableReporterDataProvider> sorter;
  if (sorted) {
    table.columns[1].fSortIndex = 0;
    table.columns[1].fSortFlag = 0;
    sorter = std::make_unique<SortedTableReporterDataProvider>(*table.provider);
  }
  TableReporterDataProvider& provider = sorter ? static_cast<TableReporterDataProvider&>(*sorter) : *table.provider;
  provider.reset();
  TableRow row;
  std::size_t rows = 0;
  while (provider.nextRow(row)) {
    ++rows;
    sink(row);
    for (TblCellValue& cell : row) cell.clear();
  }
  AppLogic::TimesheetAccessManager::clearSuspended();
  return rows;
}

using ReportBench::SqlReference;
constexpr std::int64_t kEmptyCell = INT64_MIN;

// The SQL reference over the generated plan, loaded once before any timing.
SqlReference& sqlReference() {
  static SqlReference* reference = new SqlReference(GeneratedDatabase::instance().facts, kWeeks, kFilterMinutes);
  return *reference;
}

// One of our rows as the reference gives it.
SqlReference::Row referenceRow(const TableRow& row) {
  SqlReference::Row r;
  r.name = row.empty() ? std::string() : row[0].fText;
  for (std::size_t c = 1; c < row.size(); ++c) {
    const PolyVar& value = row[c].fValue;
    r.minutes.push_back(value.getType() == Vexil::Containers::PolyVarType::Duration
                            ? value.toGTimeDuration().toMilliseconds() / 60000
                            : kEmptyCell);
  }
  return r;
}

// Our table against the reference's, once per kind of pass. Sorted, rows of
// equal planned effort may come in any order, so the planned efforts are
// compared in order and the rows as a whole regardless of it.
void checkAgainstReference(GeneratedDatabase& db, bool sorted) {
  std::vector<SqlReference::Row> ours;
  readPass(db, sorted, [&](const TableRow& row) { ours.push_back(referenceRow(row)); });
  std::vector<SqlReference::Row> theirs = sqlReference().rows(sorted);
  bool same = ours.size() == theirs.size();
  for (std::size_t i = 0; same && i < ours.size(); ++i)
    same = sorted ? ours[i].minutes.at(0) == theirs[i].minutes.at(0) : ours[i] == theirs[i];
  if (same && sorted) {
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    same = ours == theirs;
  }
  if (same) return;
  std::fprintf(stderr, "the report and the SQL reference differ (%zu rows against %zu)\n", ours.size(), theirs.size());
  for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
    if (ours[i] == theirs[i]) continue;
    std::fprintf(stderr, "first at row %zu: %s against %s\n", i, ours[i].name.c_str(), theirs[i].name.c_str());
    for (std::size_t c = 0; c < std::min(ours[i].minutes.size(), theirs[i].minutes.size()); ++c)
      if (ours[i].minutes[c] != theirs[i].minutes[c])
        std::fprintf(stderr, "  cell %zu: %lld against %lld\n", c + 1, static_cast<long long>(ours[i].minutes[c]),
                     static_cast<long long>(theirs[i].minutes[c]));
    break;
  }
  std::exit(1);
}

void readTable(benchmark::State& state, bool sorted) {
  GeneratedDatabase& db = GeneratedDatabase::instance();
  checkAgainstReference(db, sorted);
  std::size_t rows = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    rows = readPass(db, sorted, [](const TableRow&) {});
    benchmark::DoNotOptimize(rows);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  // The reference's passes, outside the timed loop, as many as ours.
  double theirs = 0;
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sqlReference().readOut(sorted));
    theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  state.counters["rows"] = double(rows);
  state.counters["sqlite_ms"] = 1000.0 * theirs / double(state.iterations());
  state.counters["ratio_sqlite"] = ours / theirs;
  state.counters["sqlite_MiB"] = double(sqlReference().memoryHighWater()) / (1024.0 * 1024.0);
  reportMemory(state);
}

void BM_TableToLastRow(benchmark::State& state) { readTable(state, false); }
void BM_SortedTableToLastRow(benchmark::State& state) { readTable(state, true); }

// Writes the report's pages to a printer of the viewer's: a PDF file or the
// floor's recording.
class PrintingViewer final : public TableReportViewer {
public:
  explicit PrintingViewer(std::function<void(TGanttPrintForm&)> print) : fPrint(std::move(print)) {}
  void showReport(TGanttPrintForm& form, DBPageProperties*) override {
    form.reporter().fShowProgress = false;
    fPrint(form);
  }

private:
  std::function<void(TGanttPrintForm&)> fPrint;
};

// The whole run: levels, columns, rows sorted by planned effort, every page
// printed into a PDF file. Then the painting floor: the same pages recorded
// once and drawn straight (ratio_paint: our time over the floor's,
// ratio_size: our file's bytes over the floor's). Each of our runs is
// followed by a floor's, and the quickest of each are compared, so that a
// machine busy with other work for a while weighs on both alike. Our peak
// memory is taken after our first run, before the recording.
void BM_SortedReportToPdf(benchmark::State& state) {
  GeneratedDatabase& db = GeneratedDatabase::instance();
  const std::string ours = db.dir.path("report.pdf");
  const std::string floorPath = db.dir.path("floor.pdf");
  PrintingViewer viewer([&](TGanttPrintForm& form) { form.printToPdf(QString::fromStdString(ours)); });
  ReportParams params = db.params;
  params.sortColumns = &db.byPlannedEffort;
  params.filter = db.filter;
  PrintBench::PageRecording recording;
  ReportPage sheet;
  PrintingViewer recorder([&](TGanttPrintForm& form) {
    sheet = form.page;
    PrintBench::RecordingPrinter printer(recording, form.page, kPdfDpi);
    form.printJob(printer, 1);
  });
  double quickest = 0, quickestFloor = 0;
  PrintBench::PageRecording::Drawn floor;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    buildTableReport(db.design, params, viewer);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    if (quickest == 0 || seconds < quickest) quickest = seconds;
    if (recording.pages() == 0) {
      reportMemory(state);
      buildTableReport(db.design, params, recorder);
    }
    floor = recording.drawOnto(QString::fromStdString(floorPath), sheet, kPdfDpi);
    if (quickestFloor == 0 || floor.seconds < quickestFloor) quickestFloor = floor.seconds;
    std::fprintf(stderr, "ours %.0f ms, floor %.0f ms\n", 1000 * seconds, 1000 * floor.seconds);
  }
  const auto bytes = std::filesystem::file_size(ours);
  const int ourPages = PrintBench::pdfPageCount(ours);
  const int floorPages = PrintBench::pdfPageCount(floorPath);
  if (ourPages != recording.pages() || floorPages != ourPages || recording.transformed() > 0) {
    std::fprintf(stderr, "the floor differs: %d pages recorded, %d in the floor, %d in ours; %zu drawn transformed\n",
                 recording.pages(), floorPages, ourPages, recording.transformed());
    std::exit(1);
  }
  if (const char* keep = std::getenv("REPORT_BENCH_KEEP_PDF")) {
    std::filesystem::copy_file(ours, keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(floorPath, std::string(keep) + ".floor.pdf",
                               std::filesystem::copy_options::overwrite_existing);
  }
  state.counters["pages"] = ourPages;
  state.counters["pdf_KiB"] = double(bytes) / 1024.0;
  state.counters["quickest_ms"] = 1000.0 * quickest;
  state.counters["floor_ms"] = 1000.0 * quickestFloor;
  state.counters["floor_KiB"] = double(floor.bytes) / 1024.0;
  state.counters["ratio_paint"] = quickest / quickestFloor;
  state.counters["ratio_size"] = double(bytes) / double(floor.bytes);
}

}  // namespace

BENCHMARK(BM_TableToLastRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedTableToLastRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
