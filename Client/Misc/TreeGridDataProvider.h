// The tree grid's contract with whatever supplies its rows: the shape of the
// tree, the contents of each cell, and where edited values go. Providers
// include only this header; the grid itself is TreeGrid.h.
#pragma once

#include <cstdint>

#include "_string.h"
#include "Ui/Color.h"
#include "Ui/Font.h"

namespace Ui {
class Variant;
}

class TreeGrid;

// Column types of TreeGridColumn::fType.
enum TreeGridColumnType : std::int32_t {
  tgcText = 0,
  tgcInteger = 1,
  tgcTime = 2,
  tgcDate = 3,
  tgcCheckImage = 5,  // the cell text is an image index
};

// The grid's column record (TreeGrid::ColNomHeightStruct).
struct TreeGridColumn {
  std::int32_t fId = 0;         // the column number the provider understands
  std::int32_t fWidth = 64;
  std::int32_t fType = tgcText;
  bool fReadOnly = false;
  Vexil::String::String fCaption;
  bool fVisible = true;
  // Handed back to the provider unchanged; wide enough for a pointer.
  std::uintptr_t fParam = 0;
};

template <>
struct Vexil::is_bitwise_movable<TreeGridColumn> : std::true_type {};

// TreeGrid::DataProvider. Ids are chosen by the provider; the root is never a
// row. All calls come on the main thread.
class TreeGridDataProvider {
public:
  // The description of one cell.
  struct FieldData {
    Vexil::String::String fText;
    Ui::Color fColor = 0;            // valid when fHasColor
    Vexil::String::String fFontName;
    std::int32_t fFontHeight = 0;    // negative: character height in pixels
    Ui::FontStyles fFontStyle = 0;
    Ui::Color fFontColor = 0;
    std::int32_t fImageIndex = -1;   // in the grid's image list; -1 none
    bool fHasFont = false;
    bool fHasColor = false;
    bool fReadOnly = false;
  };

  virtual std::uint32_t getParent(std::uint32_t id) = 0;
  // 1 for the root's children.
  virtual int getLevel(std::uint32_t id) = 0;
  virtual std::uint32_t getRoot() = 0;
  virtual bool isReadOnly(std::uint32_t id) = 0;
  // Nodes below the root; never fewer than the rows the grid can show.
  virtual int getCount() = 0;
  virtual int getChildCount(std::uint32_t id) = 0;
  virtual std::uint32_t getChild(std::uint32_t id, int index) = 0;
  virtual bool isValidId(std::uint32_t id) = 0;
  virtual int getImageIndex(std::uint32_t id, bool collapsed);
  // param: the column's fParam when drawing or filling the editor, else 0.
  virtual void getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                            std::uintptr_t param) = 0;
  // value holds the editor's text; may throw.
  virtual void setFieldValue(std::uint32_t id, int columnId, const Ui::Variant& value,
                             std::uintptr_t param) = 0;
  // Called once, first, by the grid's constructor.
  virtual void setGrid(TreeGrid* grid) = 0;
  virtual void refresh();
  virtual void setFilter(bool showDocuments, bool showAssignments);
  virtual bool hasCornerMark(std::uint32_t id, int columnId);
  virtual void toggleCheck(std::uint32_t id, int columnId, std::uintptr_t param);

  bool fShowDocuments = false;
  bool fShowAssignments = false;

protected:
  // Created and destroyed by its owner through its own class, never through
  // this interface.
  TreeGridDataProvider() = default;
  ~TreeGridDataProvider() = default;
  TreeGridDataProvider(const TreeGridDataProvider&) = default;
  TreeGridDataProvider& operator=(const TreeGridDataProvider&) = default;
};
