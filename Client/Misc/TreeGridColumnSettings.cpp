/*
 * Holds the working copy that the column dialog edits, split into the columns in use and the
 * details still free. load() fills both lists, the move and transfer methods shift records within
 * or between them, and columns() turns the first back into grid records in the same order. An
 * item's position is its place in the grid, so every insert, erase or swap can make an index
 * obtained earlier stale; the methods that move records across a distance therefore return the
 * index to go on with.
 */
#include "TreeGridColumnSettings.h"

#include <algorithm>

TreeGridColumnSettingsHost::~TreeGridColumnSettingsHost() = default;

namespace {

// The row's position in the table is the column id, so rows must not be reordered or inserted in
// the middle.
struct DefaultColumn {
  int message;
  int width;
  bool readOnly;
};

// By column id: the caption's message number, the width, read-only.
constexpr DefaultColumn kDefaults[TreeGridColumnSettings::kDefaultColumnCount] = {
    {80, 180, false},  {111, 64, true}, {112, 64, false}, {81, 64, false},  {82, 64, false},
    {83, 64, false},   {77, 64, true},  {84, 64, true},   {122, 50, true},  {123, 50, true},
    {124, 50, true},   {134, 50, false}, {135, 64, true}, {148, 64, true},  {149, 64, true},
    {188, 64, true},   {207, 64, true}, {225, 64, true},  {226, 64, true},
};

}  // namespace

std::vector<TreeGridColumn> TreeGridColumnSettings::defaultColumns(const std::function<std::string(int)>& message) {
  std::vector<TreeGridColumn> columns;
  for (int id = 0; id < kDefaultColumnCount; ++id) {
    TreeGridColumn c;
    c.fId = id;
    c.fType = 0;
    c.fVisible = true;
    c.fParam = 0;
    c.fWidth = kDefaults[id].width;
    c.fReadOnly = kDefaults[id].readOnly;
    c.fCaption = message(kDefaults[id].message);
    columns.push_back(c);
  }
  return columns;
}

// Both lists are replaced, and without showDetails the free list stays empty even if custom
// columns were loaded.
void TreeGridColumnSettings::load(const std::vector<TreeGridColumn>& columns,
                                  const std::vector<TreeGridColumnSettingsHost::Detail>& details, bool showDetails) {
  fItems.clear();
  for (const TreeGridColumn& c : columns) {
    Item item;
    item.caption = c.fCaption.c_str();
    item.ticked = c.fVisible;
    item.data = static_cast<std::uint32_t>(c.fParam);
    item.width = c.fWidth;
    item.id = c.fId;
    item.readOnly = c.fReadOnly;
    item.type = c.fType;
    fItems.push_back(item);
  }
  fDetails.clear();
  if (!showDetails) return;
  for (const auto& d : details) {
    // The id is compared as well as the data, because a built-in column's parameter may happen to
    // equal a descriptor's id.
    bool used = std::any_of(fItems.begin(), fItems.end(), [&](const Item& i) {
      return i.id == kCustomDetailId && i.data == d.id;
    });
    if (!used) fDetails.push_back(d);
  }
}

std::vector<TreeGridColumn> TreeGridColumnSettings::columns() const {
  std::vector<TreeGridColumn> out;
  for (const Item& i : fItems) {
    TreeGridColumn c;
    c.fWidth = i.width;
    c.fId = i.id;
    c.fCaption = i.caption;
    c.fReadOnly = i.readOnly;
    c.fType = i.type;
    c.fVisible = i.ticked;
    c.fParam = i.data;
    out.push_back(c);
  }
  return out;
}

bool TreeGridColumnSettings::moveUp(int index) {
  if (index < 1 || index >= count()) return false;
  std::swap(fItems[static_cast<size_t>(index)], fItems[static_cast<size_t>(index - 1)]);
  return true;
}

// On an empty list count() - 1 is -1, so index 0 is refused too.
bool TreeGridColumnSettings::moveDown(int index) {
  if (index < 0 || index >= count() - 1) return false;
  std::swap(fItems[static_cast<size_t>(index)], fItems[static_cast<size_t>(index + 1)]);
  return true;
}

// The target counts in the list after the removal. With A B C D, moveTo(0, 2) gives B C A D and
// moveTo(3, 1) gives A D B C. A target out of range becomes the last place, which is the end of
// the shortened list and so still a valid insert position.
int TreeGridColumnSettings::moveTo(int from, int to) {
  if (from < 0 || from >= count()) return -1;
  if (to < 0 || to >= count()) to = count() - 1;
  Item moved = fItems[static_cast<size_t>(from)];
  fItems.erase(fItems.begin() + from);
  fItems.insert(fItems.begin() + to, moved);
  return to;
}

int TreeGridColumnSettings::columnToDetails(int index) {
  if (index < 0 || index >= count() || fItems[static_cast<size_t>(index)].id != kCustomDetailId) return -2;
  const Item& item = fItems[static_cast<size_t>(index)];
  // The caption becomes the detail's name, so a renamed column keeps its new text, while its width
  // and tick are dropped. The push comes before the erase because item refers into fItems.
  fDetails.push_back({item.data, item.caption});
  fItems.erase(fItems.begin() + index);
  if (fItems.empty()) return -1;
  // Removing item 3 selects 2; removing item 0 selects the new item 0.
  return std::max(index - 1, 0);
}

int TreeGridColumnSettings::detailToColumn(int detailIndex) {
  if (detailIndex < 0 || detailIndex >= static_cast<int>(fDetails.size())) return -1;
  const auto& d = fDetails[static_cast<size_t>(detailIndex)];
  Item item;
  item.caption = d.name;
  item.ticked = true;
  item.data = d.id;
  item.width = kDetailWidth;
  item.id = kCustomDetailId;
  // The append copies from d before the erase below ends that reference's use.
  fItems.push_back(item);
  fDetails.erase(fDetails.begin() + detailIndex);
  return count() - 1;
}

void TreeGridColumnSettings::setWidth(int index, int width) {
  if (index >= 0 && index < count()) fItems[static_cast<size_t>(index)].width = width;
}

int TreeGridColumnSettings::tickedCount() const {
  return static_cast<int>(std::count_if(fItems.begin(), fItems.end(), [](const Item& i) { return i.ticked; }));
}

// A list without an id 0 column stays wholly unticked; TreeGrid::applyColumns(true) then shows its
// first column.
void TreeGridColumnSettings::ensureTicked() {
  if (tickedCount() > 0) return;
  for (Item& i : fItems) {
    if (i.id == 0) {
      i.ticked = true;
      return;
    }
  }
}

// Unticked items leave gaps, so each section records its list index: with items 0 and 2 ticked,
// section 1 belongs to item 2.
std::vector<TreeGridColumnSettings::Section> TreeGridColumnSettings::preview() const {
  std::vector<Section> out;
  for (int i = 0; i < count(); ++i)
    if (fItems[static_cast<size_t>(i)].ticked) out.push_back({i, fItems[static_cast<size_t>(i)].caption, fItems[static_cast<size_t>(i)].width});
  return out;
}
