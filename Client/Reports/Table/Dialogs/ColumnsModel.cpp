/*
 * Holds the lists behind the column page and moves columns between them: fields and timesheet
 * values go into selected and back, while calculated columns are made, replaced and dropped in
 * selected itself. load fills selected from a stored design and leaves the other two lists empty
 * until rebuildAvailable derives them from the row levels. The methods that add or remove
 * timesheet columns also adjust the time frame, so callers should read timeFrame() again after
 * such a change. Rows are plain vector positions, and each insertion or removal may shift those
 * held by a caller.
 */
#include "ColumnsModel.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "ReportIterator.h"
#include "SharedLists.h"
#include "DbReport.h"
#include "_exceptions.h"

namespace ReportDesignDialogs {

namespace {

bool isDetailKind(IterRepAttrib kind) {
  return kind == ReportAttrib::AccountDetail || kind == ReportAttrib::ProjectDetail ||
         kind == ReportAttrib::TaskDetail;
}

// Every kind that is not an account or project detail ends at the task details, so callers test
// isDetailKind first.
const std::vector<ReportFieldDescriptor>& detailsOf(const ReportFieldNames& names, IterRepAttrib kind) {
  if (kind == ReportAttrib::AccountDetail) return names.accountDetails;
  if (kind == ReportAttrib::ProjectDetail) return names.projectDetails;
  return names.taskDetails;
}

ColAtr plainColumn(IterRepAttrib kind, std::int32_t index, const std::string& caption) {
  ColAtr c;
  c.kind = kind;
  c.width = defaultWidth(kind);
  c.index = index;
  c.caption = caption;
  c.identifier = identifierOfText(caption);
  return c;
}

// One set is handed through all the levels, so the result is the union of what they offer.
std::set<IterRepAttrib> offeredKinds(const std::vector<const BaseRepIter*>& classes) {
  std::set<IterRepAttrib> kinds;
  for (const BaseRepIter* c : classes) c->getAvailableFields(kinds);
  return kinds;
}

void sortByCaption(std::vector<ColAtr>& list) {
  // Captions compare by character code, so "Zone" comes before "area". The stable sort keeps equal
  // captions in the order they had.
  std::stable_sort(list.begin(), list.end(), [](const ColAtr& a, const ColAtr& b) { return a.caption < b.caption; });
}

}  // namespace

std::string identifierOfText(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // The length runs from the first to the last non-blank, so " Total Hours " gives "Total_Hours".
  // Two blanks inside become two underscores.
  std::string out = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

std::int32_t defaultWidth(IterRepAttrib kind) { return kind == ReportAttrib::Name ? 128 : 64; }

std::int32_t columnWidthOf(const std::string& text) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  // from_chars stops at the first character it can't use and reports overflow as an error. For
  // "12px" it reads 12 but end is not last, so the text is refused; "-5" is read whole and fails
  // at the range check further down.
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last)
    throw Vexil::Exceptions::UserException(("Width: '" + text + "' is not a valid integer value").c_str());
  // The design keeps a width in 16 bits: more, or less than none, would
  // come back as another width.
  if (value < 0 || value > 0xFFFF)
    throw Vexil::Exceptions::UserException(("Width: " + std::to_string(value) + " is not between 0 and 65535").c_str());
  return value;
}

std::string identifierOfStoredColumn(const ReportFieldNames& names, const IterReportDesignColumn& column) {
  const IterRepAttrib kind = static_cast<IterRepAttrib>(column.kind());
  std::string text;
  if (kind == ReportAttrib::TimesheetValue || isDetailKind(kind)) {
    const ReportFieldDescriptor* d = names.find(kind, static_cast<std::uint32_t>(column.fieldIndex()));
    // The empty result makes load leave the column out, so a column whose field no longer exists
    // disappears from the design when it is loaded.
    if (!d) return {};
    text = d->name;
  } else if (kind == ReportAttrib::Calculated) {
    text = displayFormula(names, column.formula().c_str());
  } else {
    text = std::string(ReportAttrib::builtInName(kind));
  }
  return identifierOfText(text);
}

void ColumnsModel::load(const IterReportDesignColumns& columns, std::uint8_t timeFrame) {
  selected.clear();
  available.clear();
  values.clear();
  for (std::uint32_t i = 0; i < columns.size(); ++i) {
    const IterReportDesignColumn* column = columns.at(i);
    if (!column) continue;
    ColAtr c;
    c.kind = static_cast<IterRepAttrib>(column->kind());
    c.width = column->width();
    c.index = column->fieldIndex();
    c.format = static_cast<std::int32_t>(column->durationFormat());
    // Bit 0 is the total mark and bit 1 the timesheet mark, the same bits that store writes.
    c.total = (column->flags() & 0x01) != 0;
    c.usesTimesheet = (column->flags() & 0x02) != 0;
    c.caption = column->caption().c_str();
    c.formula = column->formula().c_str();
    c.identifier = identifierOfStoredColumn(fNames, *column);
    if (!c.identifier.empty()) selected.push_back(std::move(c));
  }
  fTimeFrame = timeFrame;
  // A calculated column on timesheet data can't stand without a time frame, so a design stored
  // with None opens as Daily.
  if (calculatedUsesTimesheet() && fTimeFrame == tfNone) fTimeFrame = tfDaily;
  fPrevTimeFrame = fTimeFrame;
}

void ColumnsModel::store(const ColAtr& from, IterReportDesignColumn& to) {
  // The format takes bits 2 to 4 and a negative one counts as 0. Format 2 gives 8; with the total
  // mark it is 9, and with the timesheet mark as well 11.
  std::uint8_t flags = static_cast<std::uint8_t>((std::max(from.format, 0) & 7) << 2);
  // A total mark on any other kind is dropped here, whatever the list holds.
  if (from.total && (from.kind == ReportAttrib::TimesheetValue || from.kind == ReportAttrib::Calculated)) flags |= 0x01;
  if (from.usesTimesheet) flags |= 0x02;
  // The cast keeps only the low 16 bits of the width; columnWidthOf holds typed widths inside that
  // range beforehand.
  to.set(from.kind, from.caption.c_str(), static_cast<std::uint16_t>(from.width), flags, from.index,
         from.formula.c_str());
}

// Looks in available as well as selected. rebuildAvailable appends to available while it asks, so
// this is what keeps a field offered by two levels from being listed twice.
bool ColumnsModel::holdsKind(IterRepAttrib kind, std::int32_t index, bool anyIndex) const {
  for (const auto* list : {&selected, &available})
    for (const ColAtr& c : *list)
      if (c.kind == kind && (anyIndex || c.index == index)) return true;
  return false;
}

void ColumnsModel::rebuildAvailable(const std::vector<const BaseRepIter*>& classes) {
  available.clear();
  for (const BaseRepIter* level : classes) {
    std::set<IterRepAttrib> kinds;
    level->getAvailableFields(kinds);
    for (IterRepAttrib kind : kinds) {
      if (isDetailKind(kind)) {
        // One detail kind stands for many fields, so details are matched by kind and id. A plain
        // field is matched by its kind alone.
        for (const ReportFieldDescriptor& d : detailsOf(fNames, kind))
          if (!holdsKind(kind, static_cast<std::int32_t>(d.id), false))
            available.push_back(plainColumn(kind, static_cast<std::int32_t>(d.id), d.name));
      } else if (!holdsKind(kind, 0, true)) {
        available.push_back(plainColumn(kind, -1, std::string(ReportAttrib::builtInName(kind))));
      }
    }
  }
  values.clear();
  for (const ReportFieldDescriptor& d : fNames.timesheetValues) {
    // Values are compared with selected only, since the list was just cleared and each descriptor
    // is visited once.
    const bool chosen = std::any_of(selected.begin(), selected.end(), [&](const ColAtr& c) {
      return c.kind == ReportAttrib::TimesheetValue && c.index == static_cast<std::int32_t>(d.id);
    });
    if (!chosen) values.push_back(plainColumn(ReportAttrib::TimesheetValue, static_cast<std::int32_t>(d.id), d.name));
  }
  sortByCaption(values);
}

void ColumnsModel::fillValues() {
  values.clear();
  for (const ReportFieldDescriptor& d : fNames.timesheetValues)
    values.push_back(plainColumn(ReportAttrib::TimesheetValue, static_cast<std::int32_t>(d.id), d.name));
  sortByCaption(values);
}

void ColumnsModel::addDefaultName() {
  if (!selected.empty()) return;
  selected.push_back(plainColumn(ReportAttrib::Name, -1, std::string(ReportAttrib::builtInName(ReportAttrib::Name))));
}

// Filters both lists by kind: a detail field stays as long as some remaining level offers its
// kind. With treeEmpty the lists are emptied first, so the filtering below finds nothing to do,
// and all timesheet values are on offer again.
void ColumnsModel::prune(const std::vector<const BaseRepIter*>& classes, bool treeEmpty) {
  if (treeEmpty) {
    available.clear();
    selected.clear();
    fillValues();
  }
  const std::set<IterRepAttrib> kinds = offeredKinds(classes);
  const auto gone = [&](const ColAtr& c) {
    return c.kind != ReportAttrib::TimesheetValue && c.kind != ReportAttrib::Calculated && !kinds.count(c.kind);
  };
  std::erase_if(available, gone);
  std::erase_if(selected, gone);
}

// Answers -1 for a row outside the list and changes nothing. Otherwise the column goes to the end
// of selected, and the rows after it in available move up by one.
int ColumnsModel::addAvailable(int row) {
  if (row < 0 || row >= static_cast<int>(available.size())) return -1;
  selected.push_back(available[static_cast<std::size_t>(row)]);
  available.erase(available.begin() + row);
  return static_cast<int>(selected.size()) - 1;
}

int ColumnsModel::addTimesheetValue(int row) {
  if (row < 0 || row >= static_cast<int>(values.size())) return -1;
  selected.push_back(values[static_cast<std::size_t>(row)]);
  values.erase(values.begin() + row);
  // The first timesheet value needs a time frame, so None becomes Daily. fPrevTimeFrame follows,
  // because chooseTimeFrame falls back on it when None is refused.
  if (fTimeFrame == tfNone) fTimeFrame = fPrevTimeFrame = tfDaily;
  return static_cast<int>(selected.size()) - 1;
}

bool ColumnsModel::takeOut(int row) {
  if (row < 0 || row >= static_cast<int>(selected.size())) return false;
  // Copied before the erase, which would leave a reference pointing at the next column or past the
  // end.
  ColAtr c = selected[static_cast<std::size_t>(row)];
  if (c.kind == ReportAttrib::Calculated) return false;
  selected.erase(selected.begin() + row);
  if (c.kind == ReportAttrib::TimesheetValue) {
    values.push_back(std::move(c));
    sortByCaption(values);
  } else {
    // Unlike the values, the available fields are not sorted, so a returned field goes to the end.
    available.push_back(std::move(c));
  }
  // Must come after the erase, as it looks for timesheet columns still in selected.
  resetTimeFrame();
  return true;
}

namespace {

// The rows in list order, each once, inside 0..size-1.
std::vector<int> chosenRows(std::vector<int> rows, std::size_t size) {
  // With size 4, the rows {3, 1, 1, 7, -1} become {1, 3}. The sort has to come before unique,
  // which drops only neighbouring duplicates, and the callers' backward erasing relies on the
  // ascending order.
  std::erase_if(rows, [size](int r) { return r < 0 || r >= static_cast<int>(size); });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Appends the chosen rows of from to to, in order, and takes them out of
// from; answers their rows in to.
std::vector<int> moveRows(std::vector<ColAtr>& from, std::vector<ColAtr>& to, const std::vector<int>& rows) {
  std::vector<int> moved;
  const std::vector<int> chosen = chosenRows(rows, from.size());
  for (int r : chosen) {
    to.push_back(from[static_cast<std::size_t>(r)]);
    moved.push_back(static_cast<int>(to.size()) - 1);
  }
  // Erases from the highest row down, so the rows still to go keep their positions. Taking out 1
  // before 3 would shift the column at 3 to 2.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) from.erase(from.begin() + *it);
  return moved;
}

}  // namespace

std::vector<int> ColumnsModel::addAvailable(const std::vector<int>& rows) {
  return moveRows(available, selected, rows);
}

std::vector<int> ColumnsModel::addTimesheetValues(const std::vector<int>& rows) {
  std::vector<int> moved = moveRows(values, selected, rows);
  // Nothing moved means no timesheet column was added, so the time frame is left alone.
  if (!moved.empty() && fTimeFrame == tfNone) fTimeFrame = fPrevTimeFrame = tfDaily;
  return moved;
}

TakenOut ColumnsModel::takeOut(const std::vector<int>& rows) {
  // Calculated columns stay where they are.
  std::vector<int> chosen = chosenRows(rows, selected.size());
  // Filtered before anything is copied or erased, so both loops below work on the same rows.
  std::erase_if(chosen, [this](int r) { return selected[static_cast<std::size_t>(r)].kind == ReportAttrib::Calculated; });
  std::vector<ColAtr> out;
  for (int r : chosen) out.push_back(selected[static_cast<std::size_t>(r)]);
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) selected.erase(selected.begin() + *it);
  TakenOut taken;
  for (ColAtr& c : out) {
    if (c.kind == ReportAttrib::TimesheetValue) {
      values.push_back(std::move(c));
    } else {
      available.push_back(std::move(c));
      taken.available.push_back(static_cast<int>(available.size()) - 1);
    }
  }
  sortByCaption(values);
  // The values' rows once they are in caption order.
  for (const ColAtr& c : out)
    if (c.kind == ReportAttrib::TimesheetValue)
      taken.values.push_back(static_cast<int>(std::find(values.begin(), values.end(), c) - values.begin()));
  std::sort(taken.values.begin(), taken.values.end());
  // A call that took nothing out leaves the time frame as the user set it.
  if (!chosen.empty()) resetTimeFrame();
  return taken;
}

void ColumnsModel::move(int from, int to) {
  const int n = static_cast<int>(selected.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  ColAtr c = selected[static_cast<std::size_t>(from)];
  selected.erase(selected.begin() + from);
  // to is the row the column ends on, in either direction. In A B C D, moving 0 to 2 leaves B C D
  // after the erase and gives B C A D.
  selected.insert(selected.begin() + to, std::move(c));
}

std::vector<int> ColumnsModel::moveUp(const std::vector<int>& rows) {
  std::vector<int> moved;
  int free = 0;  // the first row a column may move into
  for (int r : chosenRows(rows, selected.size())) {
    // A chosen column already at the top blocks the next one instead of being swapped with it. For
    // rows 0, 1 and 3 of A B C D E the first two stay, D moves to 2, and the answer is {0, 1, 2}.
    const int to = r > free ? r - 1 : r;
    if (to != r) std::swap(selected[static_cast<std::size_t>(r)], selected[static_cast<std::size_t>(to)]);
    moved.push_back(to);
    free = to + 1;
  }
  return moved;
}

std::vector<int> ColumnsModel::moveDown(const std::vector<int>& rows) {
  std::vector<int> moved;
  const std::vector<int> chosen = chosenRows(rows, selected.size());
  int free = static_cast<int>(selected.size()) - 1;  // the last row a column may move into
  // Goes from the bottom up, so a column moves only after the chosen one below it has settled. For
  // rows 1 and 3 of four, 3 stays and 1 moves to 2.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const int r = *it;
    const int to = r < free ? r + 1 : r;
    if (to != r) std::swap(selected[static_cast<std::size_t>(r)], selected[static_cast<std::size_t>(to)]);
    // Inserted in front because the walk is backwards; the answer is then ascending like that of
    // moveUp.
    moved.insert(moved.begin(), to);
    free = to - 1;
  }
  return moved;
}

std::vector<int> ColumnsModel::moveTo(const std::vector<int>& rows, int target) {
  const std::vector<int> chosen = chosenRows(rows, selected.size());
  if (chosen.empty()) return {};
  const int n = static_cast<int>(selected.size());
  // A target past the end or inside the block moves nothing and answers the chosen rows as they
  // are. A negative target goes on and puts the block at the end.
  if (target >= n || std::find(chosen.begin(), chosen.end(), target) != chosen.end()) return chosen;
  std::vector<ColAtr> block;
  for (int r : chosen) block.push_back(selected[static_cast<std::size_t>(r)]);
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) selected.erase(selected.begin() + *it);
  int at = static_cast<int>(selected.size());
  if (target >= 0) {
    // The target's row once the block is out; a block moving down goes after it.
    at = target - static_cast<int>(std::count_if(chosen.begin(), chosen.end(), [target](int r) { return r < target; }));
    // In A B C D E with rows 0 and 1 dropped on 3, C D E remains and D is at 3 - 2 = 1. The block
    // goes after it, at 2, giving C D A B E. Row 3 dropped on 1 stays at 1 and gives A D B C E.
    if (target > chosen.front()) ++at;
  }
  selected.insert(selected.begin() + at, block.begin(), block.end());
  std::vector<int> moved;
  for (std::size_t i = 0; i < block.size(); ++i) moved.push_back(at + static_cast<int>(i));
  return moved;
}

// Builds the whole column before the callers touch selected. A bad width or formula throws from
// here, so an add or an edit that fails leaves the list as it was.
ColAtr ColumnsModel::calculatedColumn(const std::string& caption, const std::string& width,
                                      const std::string& formulaText) const {
  ColAtr c;
  c.kind = ReportAttrib::Calculated;
  c.width = columnWidthOf(width);
  c.index = 0;
  c.caption = caption;
  bool usesTimesheet = false, needsFormat = false;
  c.formula = storeFormula(fNames, formulaText, usesTimesheet, needsFormat);
  c.identifier = formulaText;
  // A formula whose result needs a format starts with "Decimal Hours".
  c.format = needsFormat ? 1 : 0;
  c.usesTimesheet = usesTimesheet;
  return c;
}

void ColumnsModel::addCalculated(const std::string& caption, const std::string& width, const std::string& formulaText) {
  selected.push_back(calculatedColumn(caption, width, formulaText));
  if (selected.back().usesTimesheet && fTimeFrame == tfNone) fTimeFrame = fPrevTimeFrame = tfDaily;
}

void ColumnsModel::editCalculated(int row, const std::string& caption, const std::string& width,
                                  const std::string& formulaText) {
  if (row < 0 || row >= static_cast<int>(selected.size())) return;
  // The entry is replaced as a whole, so the total mark and the format start again from the values
  // calculatedColumn gives.
  selected[static_cast<std::size_t>(row)] = calculatedColumn(caption, width, formulaText);
  if (selected[static_cast<std::size_t>(row)].usesTimesheet && fTimeFrame == tfNone)
    fTimeFrame = fPrevTimeFrame = tfDaily;
}

void ColumnsModel::removeCalculated(int row) {
  if (row < 0 || row >= static_cast<int>(selected.size())) return;
  // Other kinds have to leave through takeOut, which puts them back on offer; a column erased here
  // is gone.
  if (selected[static_cast<std::size_t>(row)].kind != ReportAttrib::Calculated) return;
  selected.erase(selected.begin() + row);
  resetTimeFrame();
}

bool ColumnsModel::timesheetSelected() const {
  return std::any_of(selected.begin(), selected.end(),
                     [](const ColAtr& c) { return c.kind == ReportAttrib::TimesheetValue; });
}

bool ColumnsModel::calculatedUsesTimesheet() const {
  return std::any_of(selected.begin(), selected.end(),
                     [](const ColAtr& c) { return c.kind == ReportAttrib::Calculated && c.usesTimesheet; });
}

int ColumnsModel::chooseTimeFrame(int index) {
  // None is refused while a timesheet column needs a frame. With Weekly set before, a click on
  // None answers 2, and the caller has to show that index instead of the clicked one.
  if (index == tfNone && (calculatedUsesTimesheet() || timesheetSelected())) index = fPrevTimeFrame;
  if (index == tfAll)
    for (ColAtr& c : selected) c.total = false;
  fTimeFrame = fPrevTimeFrame = index;
  return index;
}

// Called after columns have left selected. While a timesheet column remains, the frame is kept;
// otherwise the remembered frame goes back to None too.
void ColumnsModel::resetTimeFrame() {
  if (!calculatedUsesTimesheet() && !timesheetSelected()) fTimeFrame = fPrevTimeFrame = tfNone;
}

bool ColumnsModel::formatVisible(int row) const {
  if (row < 0 || row >= static_cast<int>(selected.size())) return false;
  const ColAtr& c = selected[static_cast<std::size_t>(row)];
  if (c.kind == ReportAttrib::TimesheetValue) {
    const ReportFieldDescriptor* d = fNames.find(c.kind, static_cast<std::uint32_t>(c.index));
    // A value whose descriptor is not found offers no format.
    return d && d->type == 0;
  }
  if (c.kind == ReportAttrib::Calculated) {
    bool usesTimesheet = false, needsFormat = false;
    try {
      // The column keeps the stored form, so it is turned back into display text and converted
      // once more just to learn needsFormat; the converted result is not used. A formula that no
      // longer converts offers no format instead of raising an error.
      storeFormula(fNames, displayFormula(fNames, c.formula), usesTimesheet, needsFormat);
    } catch (const Vexil::Exceptions::ExceptionBase&) {
      return false;
    }
    return needsFormat;
  }
  return ReportAttrib::isDurationKind(c.kind);
}

bool ColumnsModel::totalVisible(int row) const {
  if (row < 0 || row >= static_cast<int>(selected.size())) return false;
  const ColAtr& c = selected[static_cast<std::size_t>(row)];
  // A calculated column has a total only if its formula uses timesheet data.
  return c.kind == ReportAttrib::TimesheetValue || (c.kind == ReportAttrib::Calculated && c.usesTimesheet);
}

void ColumnsModel::setTotal(int row, bool on) {
  if (row < 0 || row >= static_cast<int>(selected.size())) return;
  // Sets the mark for any kind of column; store later drops it where the kind carries no total.
  selected[static_cast<std::size_t>(row)].total = on;
}

}  // namespace ReportDesignDialogs
