// A three-level tree for the grid tests:
//   10 Project A          20 Project B      30 Notes
//     11 Design             21 Plan
//       12 Sketch
//       13 Review
//     14 Build
//       15 Frame
//     16 Milestone
// Column 0 is the name, 1 a duration, 2 a check image ("3" ticked, "4" not,
// "" none), every other column "c<id>:<name>" unless textOf answers it.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TreeGrid.h"
#include "Ui/Variant.h"

// Serves a small editable tree to the grid from a map of nodes by id, and records what the grid
// asks of it. A node holds both its parent and its children, and add and remove keep the two
// directions in step. The grid hands itself over through setGrid, after which getFieldData also
// resets a flag on it. Tests shape the answers through the public maps and overrides, then read
// the counters and last-seen values.
class FakeTreeProvider final : public TreeGrid::DataProvider {
public:
  static constexpr std::uint32_t kRoot = 1000;

  struct Node {
    std::uint32_t parent = 0;
    std::string name;
    std::vector<std::uint32_t> children;
  };

  explicit FakeTreeProvider(bool empty = false) {
    // The root has to exist before the first add(), which appends to its children. An empty tree
    // still holds the root, so getCount() gives 0.
    fNodes[kRoot] = {0, "root", {}};
    if (empty) return;
    add(kRoot, 10, "Project A");
    add(10, 11, "Design");
    add(11, 12, "Sketch");
    add(11, 13, "Review");
    add(10, 14, "Build");
    add(14, 15, "Frame");
    add(10, 16, "Milestone");
    add(kRoot, 20, "Project B");
    add(20, 21, "Plan");
    add(kRoot, 30, "Notes");
  }

  // Expects an existing parent and a new id: operator[] would silently create a missing parent,
  // and a repeated id would lose its children and be listed twice.
  void add(std::uint32_t parent, std::uint32_t id, std::string name) {
    fNodes[id] = {parent, std::move(name), {}};
    fNodes[parent].children.push_back(id);
  }
  // Removes a node and its subtree.
  void remove(std::uint32_t id) {
    // The id must be a node below the root that is present in its parent's list, since erasing at
    // end() is undefined.
    auto& siblings = fNodes[fNodes[id].parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
    std::vector<std::uint32_t> stack{id};
    while (!stack.empty()) {
      std::uint32_t n = stack.back();
      stack.pop_back();
      // The children are stacked before the node is erased, because erasing it destroys the list
      // being read.
      for (std::uint32_t c : fNodes[n].children) stack.push_back(c);
      fNodes.erase(n);
    }
  }

  std::uint32_t getParent(std::uint32_t id) override { return node(id).parent; }
  int getLevel(std::uint32_t id) override {
    int level = 0;
    // Counts the steps up to the root: Sketch goes 12, 11, 10, root and is level 3. An unknown id
    // gives 0, and the count() test keeps operator[] from inserting it.
    for (std::uint32_t n = id; n != kRoot && fNodes.count(n); n = fNodes[n].parent) ++level;
    return level;
  }
  std::uint32_t getRoot() override { return kRoot; }
  bool isReadOnly(std::uint32_t id) override { return readOnlyIds.count(id) != 0; }
  // The root is left out, so the full tree counts 10. An override of 0 is honoured; a negative one
  // means none.
  int getCount() override { return countOverride >= 0 ? countOverride : static_cast<int>(fNodes.size()) - 1; }
  int getChildCount(std::uint32_t id) override { return static_cast<int>(node(id).children.size()); }
  std::uint32_t getChild(std::uint32_t id, int index) override {
    return node(id).children.at(static_cast<size_t>(index));
  }
  bool isValidId(std::uint32_t id) override { return fNodes.count(id) != 0; }
  void getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                    std::uintptr_t param) override {
    ++fieldDataCalls;
    lastCollapsed = collapsed;
    lastParam = param;
    // The fields are reset first so that nothing from an earlier cell remains in a reused record.
    data.fText = "";
    data.fHasFont = false;
    data.fHasColor = false;
    data.fImageIndex = -1;
    data.fReadOnly = false;
    if (fGrid) fGrid->fUseAltImages = false;
    const Node& n = node(id);
    // Leaves get image 2, collapsed parents 0 and expanded parents 1.
    data.fImageIndex = n.children.empty() ? 2 : (collapsed ? 0 : 1);
    if (columnId == 0) {
      data.fText = n.name;
    } else if (columnId == 1) {
      data.fText = std::to_string(id % 7 + 1);
    } else if (columnId == 2) {
      // For example, 12 divides by 3 and gives no image, 11 is odd and ticked, 10 is even and
      // unticked.
      data.fText = id % 3 == 0 ? "" : (id % 2 ? "3" : "4");
    } else if (textOf) {
      data.fText = textOf(id, columnId);
    } else {
      data.fText = "c" + std::to_string(columnId) + ":" + n.name;
    }
    auto colour = colours.find(id);
    if (colour != colours.end()) {
      data.fHasColor = true;
      data.fColor = colour->second;
    }
    auto height = fontHeights.find(id);
    if (height != fontHeights.end()) {
      data.fHasFont = true;
      data.fFontHeight = height->second;
    }
  }
  void setFieldValue(std::uint32_t id, int columnId, const Ui::Variant& value, std::uintptr_t) override {
    ++setFieldValueCalls;
    lastSetColumn = columnId;
    lastSetValue = value.toString();
    // Thrown after the call is recorded but before the name changes, so a test can see the attempt
    // and the untouched node.
    if (!failSetFieldValue.empty()) throw std::runtime_error(failSetFieldValue);
    if (columnId == 0) fNodes[id].name = value.toString();
  }
  void toggleCheck(std::uint32_t id, int columnId, std::uintptr_t) override {
    toggled.push_back({id, columnId});
  }
  void setGrid(TreeGrid* grid) override {
    fGrid = grid;
    ++setGridCalls;
  }
  void refresh() override { ++refreshCalls; }
  bool hasCornerMark(std::uint32_t id, int columnId) override { return cornerMarks.count({id, columnId}) != 0; }

  std::function<std::string(std::uint32_t id, int columnId)> textOf;
  TreeGrid* fGrid = nullptr;
  int countOverride = -1;
  int setGridCalls = 0;
  int refreshCalls = 0;
  int fieldDataCalls = 0;
  bool lastCollapsed = false;
  std::uintptr_t lastParam = 0;
  std::map<std::uint32_t, Ui::Color> colours;
  std::map<std::uint32_t, int> fontHeights;
  // Being present as a key is what marks a cell; the stored bool is not looked at, so an entry of
  // false marks it too.
  std::map<std::pair<std::uint32_t, int>, bool> cornerMarks;
  std::set<std::uint32_t> readOnlyIds;
  int setFieldValueCalls = 0;
  int lastSetColumn = -1;
  std::string lastSetValue;
  std::string failSetFieldValue;  // non-empty: setFieldValue throws it
  std::vector<std::pair<std::uint32_t, int>> toggled;

private:
  // An unknown id yields a shared empty node, so getParent gives 0 and getChildCount 0 without
  // throwing or adding to the map.
  const Node& node(std::uint32_t id) {
    auto it = fNodes.find(id);
    static const Node none;
    return it == fNodes.end() ? none : it->second;
  }
  std::map<std::uint32_t, Node> fNodes;
};

// The ids of the shown data rows, in order.
inline std::vector<std::uint32_t> shownIds(const TreeGrid& grid) {
  return std::vector<std::uint32_t>(grid.fRows.begin(), grid.fRows.begin() + grid.dataRowCount());
}
