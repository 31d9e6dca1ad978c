// The list logic of the tree grid's column settings dialog, apart from its
// window: the working list of columns with their tick, caption, width, id,
// read-only flag and type, the custom task details not yet used as columns,
// the default columns, moves, the OK tick rule and the header preview.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TreeGridDataProvider.h"

// What the dialog needs from the client: the custom task-detail descriptors
// and the message texts. The client fills it from its model and message
// table; the controls library stays free of both.
class TreeGridColumnSettingsHost {
public:
  struct Detail {
    std::uint32_t id = 0;  // the descriptor's object id
    std::string name;
  };
  virtual ~TreeGridColumnSettingsHost();
  virtual std::vector<Detail> customDetails() = 0;
  virtual std::string message(int number) = 0;
};

class TreeGridColumnSettings {
public:
  // Columns of custom task details carry this id; their parameter is the
  // descriptor's object id.
  static constexpr int kCustomDetailId = 19;
  static constexpr int kDefaultColumnCount = 19;
  static constexpr int kDetailWidth = 64;

  struct Item {
    std::string caption;
    bool ticked = true;
    std::uint32_t data = 0;  // the descriptor's id for a custom column, else the column's parameter
    int width = 64;
    int id = 0;
    bool readOnly = false;
    int type = 0;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Section {
    int item;  // index into items()
    std::string caption;
    int width;
  };

  // The default task-tree columns: ids 0 to 18, captions from the messages.
  static std::vector<TreeGridColumn> defaultColumns(const std::function<std::string(int)>& message);

  // Fills the lists: one item per column in order; with showDetails, every
  // descriptor that no item carries as its data.
  void load(const std::vector<TreeGridColumn>& columns, const std::vector<TreeGridColumnSettingsHost::Detail>& details,
            bool showDetails);
  std::vector<TreeGridColumn> columns() const;

  const std::vector<Item>& items() const { return fItems; }
  Item& item(int index) { return fItems.at(static_cast<size_t>(index)); }
  int count() const { return static_cast<int>(fItems.size()); }
  const std::vector<TreeGridColumnSettingsHost::Detail>& details() const { return fDetails; }

  // One place up or down; false at the ends.
  bool moveUp(int index);
  bool moveDown(int index);
  // Moves an item to the place of another (the end for -1); answers its new index.
  int moveTo(int from, int to);
  // A custom column back to the details; answers the item to select next
  // (the one above, else the first; -1 when none), or -2 when the item is a
  // built-in column, which stays.
  int columnToDetails(int index);
  // A detail appended as a ticked custom column; answers its index.
  int detailToColumn(int detailIndex);
  void setWidth(int index, int width);
  int tickedCount() const;
  // OK with nothing ticked ticks the name column (id 0).
  void ensureTicked();
  // The header preview: the ticked items in order.
  std::vector<Section> preview() const;

private:
  std::vector<Item> fItems;
  std::vector<TreeGridColumnSettingsHost::Detail> fDetails;
};
