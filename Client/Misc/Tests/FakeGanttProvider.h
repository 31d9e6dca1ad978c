// A Gantt provider over a plain list of lines for the chart's tests and
// benchmark. Rows are 18 pixels high with a 1-pixel grid line between them;
// the calendar works Monday to Friday, 8:00 to 16:00, unless told it has no
// working time at all, when it throws as a real calendar does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CalendarGraphDataProvider.h"
#include "_exceptions.h"

// Feeds a chart from an in-memory list of lines and records the edits the chart asks for instead
// of applying them, so a test sets up lines, drives the chart and then reads calls. The per-line
// getters go through at(), which logs the index in linesRead before the lookup; lineObject and
// rowHeights bypass that log. The calendar half works out intervals and durations from fixed daily
// hours. With noWorkingTime set, findWorkingInterval throws this exception while workingTime
// returns an empty duration.
class FakeNoWorkingTime : public Vexil::Exceptions::UserException {
public:
  FakeNoWorkingTime() : Vexil::Exceptions::UserException("no working time") {}
};

class FakeGanttProvider final : public CalendarGraphDataProvider {
public:
  struct Link {
    int line = 0;
    int type = 2;
    Ui::Color color = 0xFF0000;
  };
  struct Line {
    GDateTime start, end;
    GDateTime actualStart, actualEnd, estimate;
    int summary = 0;
    int milestone = 0;
    int state = 0;
    int progress = 0;
    bool task = true;
    std::string label;
    std::string name;
    std::vector<Link> preds;
    int height = 18;
  };
  // setStart fills line, date and move, and setEnd fills line and date. For addLink, line is the
  // successor and other the predecessor.
  struct Call {
    std::string what;
    int line = 0;
    GDateTime date;
    bool move = false;
    int other = 0;
    int type = 0;
  };

  std::vector<Line> lines;
  std::vector<Call> calls;
  GDateTime projStart, projEnd;
  bool noWorkingTime = false;
  bool defaultState = false;  // barState left at the interface's default
  std::uint64_t revision = 0;  // linkRevision; 0 keeps the interface's default
  std::vector<int> linesRead;  // every per-line call, by line
  CalendarGraph* graph = nullptr;

  // The returned reference lasts until the next add(), because push_back may reallocate the
  // vector. The estimate starts out equal to the end.
  Line& add(GDateTime start, GDateTime end, std::string name = "Task") {
    Line l;
    l.start = start;
    l.end = end;
    l.estimate = end;
    l.name = std::move(name);
    lines.push_back(l);
    return lines.back();
  }

  int lineCount() override { return static_cast<int>(lines.size()); }
  GDateTime plannedStart(int line) override { return at(line).start; }
  GDateTime plannedEnd(int line) override { return at(line).end; }
  // The line itself keeps its dates, so bar positions computed from it stay the same after an
  // edit.
  bool setStart(int line, GDateTime start, bool move) override {
    calls.push_back({"setStart", line, start, move});
    return true;
  }
  bool setEnd(int line, GDateTime end) override {
    calls.push_back({"setEnd", line, end});
    return true;
  }
  GDateTime actualStart(int line) override { return at(line).actualStart; }
  GDateTime actualEnd(int line) override { return at(line).actualEnd; }
  GDateTime completionEstimate(int line) override { return at(line).estimate; }
  int isSummary(int line) override { return at(line).summary; }
  int milestoneKind(int line) override { return at(line).milestone; }
  int barState(int line) override {
    return defaultState ? CalendarGraphDataProvider::barState(line) : at(line).state;
  }
  int progress(int line) override { return at(line).progress; }
  int predecessorCount(int line) override { return static_cast<int>(at(line).preds.size()); }
  int successorCount(int) override { return 0; }
  // The line index is checked by at(), but k is not: it must lie between 0 and
  // predecessorCount(line) - 1.
  int predecessorLine(int line, int k) override { return at(line).preds[static_cast<size_t>(k)].line; }
  int linkType(int line, int k) override { return at(line).preds[static_cast<size_t>(k)].type; }
  Ui::Color linkColor(int line, int k) override { return at(line).preds[static_cast<size_t>(k)].color; }
  void addLink(int successorLine, int predecessorLine, int type) override {
    calls.push_back({"addLink", successorLine, {}, false, predecessorLine, type});
  }
  void setGraph(CalendarGraph* g) override { graph = g; }
  bool isTaskLine(int line) override { return at(line).task; }
  Vexil::String::String labelText(int line, bool nameOnly) override {
    return Vexil::String::String(nameOnly ? at(line).name : at(line).label);
  }
  GDateTime projectStart() override { return projStart; }
  GDateTime projectEnd() override { return projEnd; }

  static bool workingDay(int dayNumber) { return dayNumber % 7 < 5; }  // day 0 is a Monday
  static constexpr int kFrom = 8 * 3600000, kTo = 16 * 3600000;

  // Walks day by day from the given moment, which hides the member at() inside this method.
  // Forward from Friday 17:00, Friday's end is already past and the weekend is skipped, giving
  // Monday 8:00 to 16:00.
  void findWorkingInterval(GDateTime at, GDateTime& start, GDateTime& end, bool forward) override {
    if (noWorkingTime) throw FakeNoWorkingTime();
    int day = at.dayNumber();
    for (int n = 0; n < 400; ++n, day += forward ? 1 : -1) {
      if (!workingDay(day)) continue;
      GDateTime s = GDateTime::fromParts(day, kFrom), e = GDateTime::fromParts(day, kTo);
      // Both comparisons are strict: forward from exactly 16:00 moves on to the next working day,
      // and backward from exactly 8:00 to the previous one.
      if (forward ? e > at : s < at) {
        start = s;
        end = e;
        return;
      }
    }
    throw FakeNoWorkingTime();
  }
  // Adds up the overlap of the range with the hours of the working days it touches. Friday 14:00
  // to Monday 10:00 gives 2 + 2 = 4 hours; a reversed range gives zero.
  GTimeDuration workingTime(GDateTime from, GDateTime to) override {
    if (noWorkingTime) return {};
    std::int64_t ms = 0;
    for (int day = from.dayNumber(); day <= to.dayNumber(); ++day) {
      if (!workingDay(day)) continue;
      // The day is widened before multiplying, as day 25 times 86400000 already exceeds a 32-bit
      // int.
      std::int64_t s = std::int64_t(day) * 86400000 + kFrom, e = std::int64_t(day) * 86400000 + kTo;
      s = std::max(s, from.toMilliseconds());
      e = std::min(e, to.toMilliseconds());
      if (e > s) ms += e - s;
    }
    return GTimeDuration::milliseconds(ms);
  }
  Vexil::Odb::OdbObject* lineObject(int line) override {
    return objects ? reinterpret_cast<Vexil::Odb::OdbObject*>(std::uintptr_t(0x10000 + 16 * line)) : nullptr;
  }
  bool objects = true;
  std::uint64_t linkRevision() override {
    return revision ? revision : CalendarGraphDataProvider::linkRevision();
  }
  void rowHeights(IntVector& heights, IntVector& tops) override {
    heights.resize(static_cast<unsigned>(lines.size()));
    tops.resize(static_cast<unsigned>(lines.size()));
    // Tops count from the first line, with one pixel added per row for the grid line: heights of
    // 18 give 0, 19, 38.
    int top = 0;
    for (unsigned i = 0; i < lines.size(); ++i) {
      heights[i] = lines[i].height;
      tops[i] = top;
      top += lines[i].height + 1;
    }
  }

private:
  // Logging comes before the bounds check, so a bad index is still found in linesRead after
  // std::out_of_range is thrown. A negative index becomes a huge size_t and throws too.
  Line& at(int line) {
    linesRead.push_back(line);
    return lines.at(static_cast<size_t>(line));
  }
};
