// The small rules of the design and run dialogs: the formula dialog's token
// steps, the level picker's entries, the run dialog's filter formula and
// sort list moves.
#pragma once

#include <string>
#include <vector>

#include "DesignerModel.h"

namespace ReportDesignDialogs {

// The formula dialog's delete button: a trailing operator alone, else the
// trailing operand back to the last operator (all of it without one).
std::string deleteLastToken(const std::string& formula);

// The level picker: under a parent level its sub-levels, checked when the
// parent already holds them; without one the root-capable levels in table
// order, unchecked.
std::vector<PickedLevel> pickerEntries(const LevelNode* parent);
// On the top level at most one entry is checked.
void checkPickerEntry(std::vector<PickedLevel>& entries, std::size_t entry, bool checked, bool topLevel);

// One condition row of the filter page.
struct FilterCondition {
  std::string variable;
  std::string op;
  std::string value;
};

// Variable, operator and the value in double quotes, no blanks. A row
// joined by "xor" is written ((A) or (B)) and not ((A) and (B)), A the text
// so far: the formula language has no xor.
std::string filterFormula(bool useConditions, const FilterCondition rows[3], bool row2, const std::string& logic1,
                          bool row3, const std::string& logic2);

// An item of the sort page's lists: the design column and its direction.
struct SortItem {
  std::string caption;
  std::int32_t column = 0;
  bool ascending = false;  // new items sort descending
  friend bool operator==(const SortItem&, const SortItem&) = default;
};

// The item at from moves to before the item at to (to == size: last): it
// ends at to when to <= from, else at to - 1. Answers where it ended.
int moveSortItem(std::vector<SortItem>& list, int from, int to);

}  // namespace ReportDesignDialogs
