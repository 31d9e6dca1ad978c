// The table report designer without its widgets: the design's texts,
// access group, fonts and colours, the tree of row levels with the level
// classes in the order they were added, and the column page; loaded from a
// design and written back to it (inside the caller's transaction).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ColumnsModel.h"
#include "DbPageProps.h"

class AccountGroup;
class BaseRepIter;
class IterReportDesign;
class IterReportDesignNode;

namespace ReportDesignDialogs {

struct LevelNode {
  BaseRepIter* level = nullptr;
  LogFontDescription font;
  std::int32_t color = 0xFFFFFF;
  LevelNode* parent = nullptr;
  std::vector<std::unique_ptr<LevelNode>> children;

  int indexInParent() const;
};

// A level's entry in the picker: the level and whether it is checked.
using PickedLevel = std::pair<BaseRepIter*, bool>;

class DesignerModel {
public:
  explicit DesignerModel(ReportFieldNames names = {}) : columns(std::move(names)) {}

  std::string title;
  std::string description;
  // Position in the account directory's group list.
  int groupIndex = 0;
  bool showTotalRow = true;
  LogFontDescription headerFont;
  std::int32_t headerColor = 0xFFFFFF;
  LogFontDescription totalFont;
  std::int32_t totalColor = 0xFFFFFF;
  // What a new level is given.
  LogFontDescription levelFont;
  std::int32_t levelColor = 0xFFFFFF;
  std::unique_ptr<LevelNode> root;
  ColumnsModel columns;

  // groups: the account directory's, in order. A stored level index that
  // names no level raises "The report design is invalid".
  void load(const IterReportDesign& design, const std::vector<AccountGroup*>& groups);
  void save(IterReportDesign& design, const std::vector<AccountGroup*>& groups) const;

  const std::vector<const BaseRepIter*>& classes() const { return fClasses; }
  bool canSave() const { return root != nullptr; }

  // The picker's answer for parent (null: the top level of an empty tree):
  // unchecked levels already there go with their subtree, checked ones not
  // there are added; answers the level added last, if any.
  LevelNode* applyPicked(LevelNode* parent, const std::vector<PickedLevel>& entries);
  void remove(LevelNode* node);
  // Swaps the level with its previous (-1) or next (+1) sibling.
  void moveAmongSiblings(LevelNode* node, int step);
  // Drops the field columns that no level of the tree offers (timesheet
  // values and calculated columns stay); saving stores no such column.
  void pruneColumns();

private:
  void loadChildren(LevelNode& into, const IterReportDesignNode& from);
  void forgetClasses(const LevelNode& node);

  std::vector<const BaseRepIter*> fClasses;
};

}  // namespace ReportDesignDialogs
