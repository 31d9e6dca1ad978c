// The benchmark's table computed the way a person would with a SQL
// database: the plan's projects, tasks, to-dos and daily hours in plain
// in-memory SQLite tables, and one query that gives the report's rows (the
// same order, filter, planned effort, calculated column, weekly sums and
// total) with a totals row at the end.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace ReportBench {

// What the generator made, in creation order; efforts and hours in minutes,
// days counted from the report's first day.
struct PlanFacts {
  struct Task {
    int id = 0;
    int project = 0;
    int parent = -1;  // -1: a top task
    int position = 0;  // among its siblings
    std::string name;
  };
  struct Todo {
    int id = 0;
    int task = 0;
    int account = 0;
    std::int64_t planned = 0;
    std::int64_t toDate = 0;
  };
  struct Booking {
    int todo = 0;
    int day = 0;
    std::int64_t minutes = 0;
  };
  std::vector<std::string> projects;  // id = index
  std::vector<std::string> accounts;  // id = index
  std::vector<Task> tasks;
  std::vector<Todo> todos;
  std::vector<Booking> bookings;
};

class SqlReference {
public:
  // A row: the first cell's text and the other cells in minutes.
  struct Row {
    std::string name;
    std::vector<std::int64_t> minutes;
    auto operator<=>(const Row&) const = default;
  };

  // Loads the facts; the report runs over `weeks` weeks from day 0 and keeps
  // the rows whose planned effort is above `plannedAbove` minutes.
  SqlReference(const PlanFacts& facts, int weeks, std::int64_t plannedAbove);
  ~SqlReference();
  SqlReference(const SqlReference&) = delete;
  SqlReference& operator=(const SqlReference&) = delete;

  // The whole table, rows in report order or by planned effort from the
  // largest (the totals row last in both).
  std::vector<Row> rows(bool byPlannedEffort);
  // The same query with every cell read and nothing kept: the timed pass.
  std::size_t readOut(bool byPlannedEffort);
  // The most memory SQLite has held, in bytes.
  std::int64_t memoryHighWater() const;

private:
  template <class Sink>
  void query(bool byPlannedEffort, Sink&& sink);
  void exec(const std::string& sql);

  sqlite3* fDb = nullptr;
  std::string fQuery[2];
  int fColumns = 0;
};

}  // namespace ReportBench
