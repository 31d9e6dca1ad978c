/*
 * Works out what the design and run dialogs show or store from plain values, without touching a
 * widget: formula text, picker entries and list positions. checkPickerEntry and moveSortItem
 * change the list they are given; the other functions return a new value.
 */
#include "DesignDialogRules.h"

#include <algorithm>

#include "ReportIterator.h"

namespace ReportDesignDialogs {

namespace {
bool isOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
}  // namespace

// The operator in front of a removed operand stays: "A+B" becomes "A+", and the next call makes
// that "A".
std::string deleteLastToken(const std::string& formula) {
  if (formula.empty()) return formula;
  if (isOperator(formula.back())) return formula.substr(0, formula.size() - 1);
  std::size_t end = formula.size();
  while (end > 0 && !isOperator(formula[end - 1])) --end;
  return formula.substr(0, end);
}

std::vector<PickedLevel> pickerEntries(const LevelNode* parent) {
  std::vector<PickedLevel> entries;
  if (parent && parent->level) {
    std::vector<RepIterClass*> subs;
    parent->level->getSubIterClasses(subs);
    for (RepIterClass* s : subs) {
      auto* level = dynamic_cast<BaseRepIter*>(s);
      // A sub-class that is not a BaseRepIter cannot be a tree level and is skipped.
      if (!level) continue;
      const bool present = std::any_of(parent->children.begin(), parent->children.end(),
                                       [level](const auto& c) { return c->level == level; });
      entries.emplace_back(level, present);
    }
    return entries;
  }
  for (std::uint16_t i = 0; i < iterClassCount; ++i)
    if (auto* level = dynamic_cast<BaseRepIter*>(iterClassAt(i)); level && level->isRootIterator())
      entries.emplace_back(level, false);
  return entries;
}

void checkPickerEntry(std::vector<PickedLevel>& entries, std::size_t entry, bool checked, bool topLevel) {
  if (entry >= entries.size()) return;
  entries[entry].second = checked;
  if (!topLevel || !checked) return;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i != entry) entries[i].second = false;
}

std::string filterFormula(bool useConditions, const FilterCondition rows[3], bool row2, const std::string& logic1,
                          bool row3, const std::string& logic2) {
  const auto condition = [](const FilterCondition& r) { return r.variable + r.op + "\"" + r.value + "\""; };
  std::string text;
  if (useConditions) text = condition(rows[0]);
  const auto join = [&text](const std::string& logic, const std::string& next) {
    if (logic == "xor")
      text = "((" + text + ") or (" + next + ")) and not ((" + text + ") and (" + next + "))";
    else
      text += " " + logic + " " + next;
  };
  // Rows join from the left: A, B and C joined by "or" and then "xor" give ((A or B) or (C)) and
  // not ((A or B) and (C)).
  if (row2) join(logic1, condition(rows[1]));
  if (row3) join(logic2, condition(rows[2]));
  return text;
}

int moveSortItem(std::vector<SortItem>& list, int from, int to) {
  const int n = static_cast<int>(list.size());
  if (from < 0 || from >= n) return -1;
  to = std::clamp(to, 0, n);
  SortItem item = list[static_cast<std::size_t>(from)];
  list.insert(list.begin() + to, item);
  // Inserting at or before from shifts the original one place right. Moving 2 to 0 therefore
  // erases place 3 and answers 0, while moving 1 to 3 erases place 1 and answers 2.
  const int old = to <= from ? from + 1 : from;
  list.erase(list.begin() + old);
  return to <= from ? to : to - 1;
}

}  // namespace ReportDesignDialogs
