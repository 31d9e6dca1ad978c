// The column page of the table report designer without its widgets: the
// selected columns in report order, the fields the row levels offer, the
// timesheet values not chosen, the calculated columns and the time frame
// with its rules (a timesheet column needs a time frame; "All" has no
// totals).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReportFieldNames.h"
#include "ReportFieldTypes.h"

class BaseRepIter;
class IterReportDesignColumn;
class IterReportDesignColumns;

namespace ReportDesignDialogs {

// One column as the designer's lists carry it.
struct ColAtr {
  IterRepAttrib kind = 0;
  std::int32_t width = 64;
  // Timesheet value: its code; a detail: its id; a plain field: -1; calculated: 0.
  std::int32_t index = -1;
  // 0 "Hours:Minutes", 1 "Decimal Hours", 2 "Decimal Days".
  std::int32_t format = 0;
  bool total = false;
  bool usesTimesheet = false;
  std::string caption;
  std::string formula;  // stored form
  std::string identifier;
  friend bool operator==(const ColAtr&, const ColAtr&) = default;
};

enum TimeFrame : int { tfNone = 0, tfDaily = 1, tfWeekly = 2, tfMonthly = 3, tfQuarterly = 4, tfYearly = 5, tfAll = 6 };

// The text trimmed, inner blanks as '_'.
std::string identifierOfText(const std::string& text);
// A stored column's identifier; empty when its descriptor is gone or its formula empty.
std::string identifierOfStoredColumn(const ReportFieldNames& names, const IterReportDesignColumn& column);
// 128 for "Name", 64 for the others.
std::int32_t defaultWidth(IterRepAttrib kind);
// The width typed for a calculated column; throws the conversion error,
// naming the field, when the text is no integer or no stored width (16 bits).
std::int32_t columnWidthOf(const std::string& text);

// Where "Selected Column Out" put the columns: their rows in the available
// fields and in the timesheet values.
struct TakenOut {
  std::vector<int> available;
  std::vector<int> values;
  bool empty() const { return available.empty() && values.empty(); }
};

class ColumnsModel {
public:
  explicit ColumnsModel(ReportFieldNames names = {}) : fNames(std::move(names)) {}

  const ReportFieldNames& names() const { return fNames; }
  std::vector<ColAtr> selected;   // ColLV
  std::vector<ColAtr> available;  // ZipColLV
  std::vector<ColAtr> values;     // ValueLV, by caption

  int timeFrame() const { return fTimeFrame; }

  // The design's columns; those whose identifier is empty are left out.
  void load(const IterReportDesignColumns& columns, std::uint8_t timeFrame);
  // Writes the selected columns into the design's fresh column objects.
  static void store(const ColAtr& from, IterReportDesignColumn& to);

  // The fields the levels offer and are not selected (a field once), then
  // the timesheet values not selected.
  void rebuildAvailable(const std::vector<const BaseRepIter*>& classes);
  // Every timesheet value (the tree became empty).
  void fillValues();
  // "Name" when it is the first level and nothing is selected yet.
  void addDefaultName();
  // After a level went: without levels both lists empty; fields that no
  // level left offers go (timesheet values and calculated columns stay).
  void prune(const std::vector<const BaseRepIter*>& classes, bool treeEmpty);

  // Moves between the lists; each answers the new row in the target list.
  int addAvailable(int row);
  int addTimesheetValue(int row);
  // Calculated columns stay; answers false then.
  bool takeOut(int row);
  // The same for every chosen row, in list order; each answers the rows the
  // moved columns took in the target list (empty when none moved).
  std::vector<int> addAvailable(const std::vector<int>& rows);
  std::vector<int> addTimesheetValues(const std::vector<int>& rows);
  TakenOut takeOut(const std::vector<int>& rows);
  void move(int from, int to);
  // The chosen selected columns one place up (down), in order; a column
  // stops at the top (bottom) or under (over) a chosen one that stopped.
  // Each answers the rows they now take.
  std::vector<int> moveUp(const std::vector<int>& rows);
  std::vector<int> moveDown(const std::vector<int>& rows);
  // The chosen selected columns as a block, in order, before the column at
  // `target` (after it when it stands below the first of them; the end for
  // -1); nothing moves when `target` is one of them. Answers their rows.
  std::vector<int> moveTo(const std::vector<int>& rows, int target);

  // Calculated columns from the formula dialog's texts; a width that is no
  // integer throws the conversion error and changes nothing.
  void addCalculated(const std::string& caption, const std::string& width, const std::string& formulaText);
  void editCalculated(int row, const std::string& caption, const std::string& width, const std::string& formulaText);
  void removeCalculated(int row);

  // A click on the time frame; answers the index as it now stands (None is
  // refused while a timesheet column is selected; All clears the totals).
  int chooseTimeFrame(int index);
  // None when no timesheet column is left. Saving stores the frame as it
  // stands: a frame chosen without timesheet columns still aligns the run
  // dialog's dates.
  void resetTimeFrame();

  bool timesheetSelected() const;
  bool calculatedUsesTimesheet() const;
  // The format choice is offered for the selected row.
  bool formatVisible(int row) const;
  // The total check box is offered for the selected row.
  bool totalVisible(int row) const;
  void setTotal(int row, bool on);

private:
  ColAtr calculatedColumn(const std::string& caption, const std::string& width, const std::string& formulaText) const;
  bool holdsKind(IterRepAttrib kind, std::int32_t index, bool anyIndex) const;

  ReportFieldNames fNames;
  int fTimeFrame = tfNone;
  int fPrevTimeFrame = tfNone;
};

}  // namespace ReportDesignDialogs
