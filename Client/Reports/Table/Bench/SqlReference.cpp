/*
 * Loads the plan facts once, in the constructor, into five SQLite tables and builds the report's
 * SQL there for both row orders. rows() and readOut() then each run one of the two texts through
 * query(), which prepares it, checks the column count against fColumns and hands the rows to a
 * small callback. The result layout is fixed by the SQL: name, planned, planned minus to-date, one
 * column per week, total. A failed open, prepare or step aborts the process, so no caller sees a
 * partial table.
 */
#include "SqlReference.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace ReportBench {

namespace {

// The handle can be null when sqlite3_open() could not allocate it, hence the test. Nothing is
// finalized or closed on this path, as the process ends here.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
  std::abort();
}

// "<prefix>0<suffix>, <prefix>1<suffix>, ..." over the weeks.
std::string perWeek(int weeks, const std::string& prefix, const std::string& suffix) {
  // With 2 weeks, prefix "SUM(w" and suffix ")" the result is "SUM(w0), SUM(w1)". The weeks must
  // be at least 1: an empty list would leave two commas in a row in the SQL around it.
  std::string text;
  for (int w = 0; w < weeks; ++w) {
    if (w) text += ", ";
    text += prefix + std::to_string(w) + suffix;
  }
  return text;
}

// The common table expressions build on each other up to reportRow, which unites project (kind 0),
// task (kind 1) and to-do rows (kind 2). A to-do has its task's path, so kind puts it after the
// task and before the child tasks, whose paths are longer. Positions are padded to six digits to
// make text order match number order: child 2 of task 1 has the path 000001000002. Tasks and
// projects without a to-do below them drop out through the inner joins.
std::string reportQuery(int weeks, std::int64_t plannedAbove, bool byPlannedEffort) {
  // Days count from 0, so 4 weeks end on day 27. Bookings outside the range count neither in a
  // week nor in the total.
  const std::string lastDay = std::to_string(weeks * 7 - 1);
  std::string weekSums;
  // Integer division picks the week: day 13 is in week 1, as 13 / 7 = 1. Day -3 would give 0 too,
  // so the query's lower day bound is needed to keep earlier bookings out of week 0.
  for (int w = 0; w < weeks; ++w)
    weekSums += "SUM(CASE WHEN day / 7 = " + std::to_string(w) + " THEN minutes ELSE 0 END), ";
  // Tasks in tree order (a path of sibling positions), every task with the
  // tasks below it, each to-do's weeks, then one row per project, task and
  // to-do; the filter keeps rows, the totals add the project rows.
  return "WITH RECURSIVE "
         "tree(id, project, path) AS ("
         " SELECT id, project, printf('%06d', position) FROM task WHERE parent IS NULL"
         " UNION ALL SELECT t.id, t.project, tree.path || printf('%06d', t.position)"
         " FROM task t JOIN tree ON t.parent = tree.id),"
         "below(top, id) AS (SELECT id, id FROM task"
         " UNION ALL SELECT below.top, t.id FROM below JOIN task t ON t.parent = below.id),"
         "todoWeeks(todo, " + perWeek(weeks, "w", "") + ", total) AS ("
         " SELECT todo, " + weekSums + "SUM(minutes) FROM booking WHERE day BETWEEN 0 AND " + lastDay +
         " GROUP BY todo),"
         "todoRow(todo, task, name, planned, toDate, " + perWeek(weeks, "w", "") + ", total) AS ("
         " SELECT d.id, d.task, a.name, d.planned, d.toDate, " + perWeek(weeks, "COALESCE(w.w", ", 0)") +
         ", COALESCE(w.total, 0) FROM todo d JOIN account a ON a.id = d.account"
         " LEFT JOIN todoWeeks w ON w.todo = d.id),"
         "taskOwn(task, " + perWeek(weeks, "w", "") + ", total) AS ("
         " SELECT task, " + perWeek(weeks, "SUM(w", ")") + ", SUM(total) FROM todoRow GROUP BY task),"
         "taskBelow(task, planned, toDate) AS ("
         " SELECT b.top, SUM(r.planned), SUM(r.toDate) FROM below b JOIN todoRow r ON r.task = b.id GROUP BY b.top),"
         "reportRow(project, path, kind, ord, name, planned, toDate, " + perWeek(weeks, "w", "") + ", total) AS ("
         " SELECT p.id, '', 0, 0, p.name, SUM(r.planned), SUM(r.toDate), " + perWeek(weeks, "SUM(r.w", ")") +
         ", SUM(r.total) FROM project p JOIN task t ON t.project = p.id JOIN todoRow r ON r.task = t.id"
         " GROUP BY p.id"
         " UNION ALL SELECT tr.project, tr.path, 1, 0, t.name, s.planned, s.toDate, " +
         perWeek(weeks, "COALESCE(o.w", ", 0)") + ", COALESCE(o.total, 0)"
         " FROM tree tr JOIN task t ON t.id = tr.id JOIN taskBelow s ON s.task = tr.id"
         " LEFT JOIN taskOwn o ON o.task = tr.id"
         " UNION ALL SELECT tr.project, tr.path, 2, r.todo, r.name, r.planned, r.toDate, " +
         perWeek(weeks, "r.w", "") + ", r.total FROM todoRow r JOIN tree tr ON tr.id = r.task)"
         "SELECT name, planned, planned - toDate, " + perWeek(weeks, "w", "") + ", total FROM ("
         " SELECT 0 AS last, project, path, kind, ord, name, planned, toDate, " + perWeek(weeks, "w", "") +
         ", total FROM reportRow WHERE planned > " + std::to_string(plannedAbove) +
         " UNION ALL SELECT 1, 0, '', 0, 0, 'Total: ', SUM(planned), SUM(toDate), " + perWeek(weeks, "SUM(w", ")") +
         ", SUM(total) FROM reportRow WHERE kind = 0) ORDER BY " +
         (byPlannedEffort ? "last, planned DESC" : "last, project, path, kind, ord");
}

}  // namespace

// The 4 extra columns are name, planned, the difference and total, so 4 weeks give 8. The facts
// are copied into the tables and are not needed after the constructor.
SqlReference::SqlReference(const PlanFacts& facts, int weeks, std::int64_t plannedAbove) : fColumns(weeks + 4) {
  if (sqlite3_open(":memory:", &fDb) != SQLITE_OK) fail(fDb, "open");
  exec("CREATE TABLE project(id INTEGER PRIMARY KEY, name TEXT);"
       "CREATE TABLE account(id INTEGER PRIMARY KEY, name TEXT);"
       "CREATE TABLE task(id INTEGER PRIMARY KEY, project INTEGER, parent INTEGER, position INTEGER, name TEXT);"
       "CREATE TABLE todo(id INTEGER PRIMARY KEY, task INTEGER, account INTEGER, planned INTEGER, toDate INTEGER);"
       "CREATE TABLE booking(todo INTEGER, day INTEGER, minutes INTEGER);");
  // One transaction around all inserts; without it SQLite would commit after every row.
  exec("BEGIN");
  // Runs one prepared INSERT count times. sqlite3_reset() keeps the old bindings, so bind has to
  // set every parameter for every row.
  const auto insert = [this](const char* sql, auto&& bind, std::size_t count) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fDb, sql, -1, &statement, nullptr) != SQLITE_OK) fail(fDb, sql);
    for (std::size_t i = 0; i < count; ++i) {
      bind(statement, i);
      if (sqlite3_step(statement) != SQLITE_DONE) fail(fDb, sql);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  };
  insert("INSERT INTO project VALUES(?1, ?2)", [&](sqlite3_stmt* s, std::size_t i) {
    sqlite3_bind_int64(s, 1, std::int64_t(i));
    // With SQLITE_STATIC SQLite keeps only the pointer, so the string must stay unchanged until
    // the row has been stepped.
    sqlite3_bind_text(s, 2, facts.projects[i].c_str(), -1, SQLITE_STATIC);
  }, facts.projects.size());
  insert("INSERT INTO account VALUES(?1, ?2)", [&](sqlite3_stmt* s, std::size_t i) {
    sqlite3_bind_int64(s, 1, std::int64_t(i));
    sqlite3_bind_text(s, 2, facts.accounts[i].c_str(), -1, SQLITE_STATIC);
  }, facts.accounts.size());
  insert("INSERT INTO task VALUES(?1, ?2, ?3, ?4, ?5)", [&](sqlite3_stmt* s, std::size_t i) {
    const PlanFacts::Task& t = facts.tasks[i];
    sqlite3_bind_int(s, 1, t.id);
    sqlite3_bind_int(s, 2, t.project);
    // The NULL is bound explicitly, or the parent of the row before would remain. The query finds
    // top tasks by "parent IS NULL".
    if (t.parent < 0)
      sqlite3_bind_null(s, 3);
    else
      sqlite3_bind_int(s, 3, t.parent);
    sqlite3_bind_int(s, 4, t.position);
    sqlite3_bind_text(s, 5, t.name.c_str(), -1, SQLITE_STATIC);
  }, facts.tasks.size());
  insert("INSERT INTO todo VALUES(?1, ?2, ?3, ?4, ?5)", [&](sqlite3_stmt* s, std::size_t i) {
    const PlanFacts::Todo& t = facts.todos[i];
    sqlite3_bind_int(s, 1, t.id);
    sqlite3_bind_int(s, 2, t.task);
    sqlite3_bind_int(s, 3, t.account);
    sqlite3_bind_int64(s, 4, t.planned);
    sqlite3_bind_int64(s, 5, t.toDate);
  }, facts.todos.size());
  insert("INSERT INTO booking VALUES(?1, ?2, ?3)", [&](sqlite3_stmt* s, std::size_t i) {
    const PlanFacts::Booking& b = facts.bookings[i];
    sqlite3_bind_int(s, 1, b.todo);
    sqlite3_bind_int(s, 2, b.day);
    sqlite3_bind_int64(s, 3, b.minutes);
  }, facts.bookings.size());
  // The indexes follow the load, so the inserts need not maintain them, and ANALYZE comes last to
  // see the full tables.
  exec("COMMIT");
  // The indexes a person would add for these joins.
  exec("CREATE INDEX taskParent ON task(parent); CREATE INDEX taskProject ON task(project);"
       "CREATE INDEX todoTask ON todo(task); CREATE INDEX bookingTodoDay ON booking(todo, day); ANALYZE;");
  // query() uses the same two indexes. In the second text, rows of equal planned effort have no
  // defined order.
  fQuery[0] = reportQuery(weeks, plannedAbove, false);
  fQuery[1] = reportQuery(weeks, plannedAbove, true);
}

SqlReference::~SqlReference() { sqlite3_close(fDb); }

void SqlReference::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(fDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    std::abort();
  }
}

// Prepares the statement anew on each call, so a timed pass includes parsing and planning. Column
// pointers last only until the next step; a sink must copy what it keeps.
template <class Sink>
void SqlReference::query(bool byPlannedEffort, Sink&& sink) {
  sqlite3_stmt* statement = nullptr;
  const std::string& sql = fQuery[byPlannedEffort ? 1 : 0];
  if (sqlite3_prepare_v2(fDb, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) fail(fDb, "query");
  // The sinks read cells by number up to fColumns, so a changed SELECT list has to be matched
  // there.
  if (sqlite3_column_count(statement) != fColumns) fail(fDb, "column count");
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) sink(statement);
  // The loop also ends on an error; only SQLITE_DONE means that all rows were read.
  if (step != SQLITE_DONE) fail(fDb, "step");
  sqlite3_finalize(statement);
}

std::vector<SqlReference::Row> SqlReference::rows(bool byPlannedEffort) {
  std::vector<Row> rows;
  query(byPlannedEffort, [&](sqlite3_stmt* s) {
    Row& row = rows.emplace_back();
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // Column 0 is the text, so minutes[0] is planned, minutes[1] the difference, minutes[2 + w]
    // week w, and the last one the total.
    for (int c = 1; c < fColumns; ++c) row.minutes.push_back(sqlite3_column_int64(s, c));
  });
  return rows;
}

// The count includes the totals row, which the query yields even when the filter keeps nothing, so
// an empty report gives 1.
std::size_t SqlReference::readOut(bool byPlannedEffort) {
  std::size_t count = 0;
  query(byPlannedEffort, [&](sqlite3_stmt* s) {
    ++count;
    sqlite3_column_text(s, 0);
    for (int c = 1; c < fColumns; ++c) sqlite3_column_int64(s, c);
  });
  return count;
}

// The 0 leaves the recorded peak as it is. SQLite counts for the whole process, not for this
// connection alone.
std::int64_t SqlReference::memoryHighWater() const { return sqlite3_memory_highwater(0); }

}  // namespace ReportBench
