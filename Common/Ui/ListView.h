// A list of items with sub-items, each carrying an object, shown in one of the
// four view styles of the window library (large icons, small icons, list,
// report with column headers). The style can change at run time; items,
// columns and selection stay. A selection is of whole rows in every style.
// Each item's caption names a point (its middle) for UI scripts.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QAbstractItemView;
class QListView;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;

namespace Ui {

class TListView : public QWidget {
public:
  enum ViewStyle { Icon = 0, SmallIcon = 1, List = 2, Report = 3 };

  TListView(QWidget* parent, std::string_view name, const char* className = "TListView");

  ViewStyle viewStyle() const { return fStyle; }
  // Styles outside 0 to 3 (a bad tag) fall back to the report style.
  void setViewStyle(int style);

  // Columns (shown in the report style).
  int addColumn(const QString& caption, int width = 50);
  int columnCount() const;
  QString columnCaption(int column) const;
  void setColumnCaption(int column, const QString& caption);

  // Items: the caption is column 0, sub-items fill columns 1 onwards.
  int addItem(const QString& caption, void* object = nullptr, int imageIndex = -1);
  int itemCount() const;
  QString itemCaption(int row) const;
  void setSubItem(int row, int subItem, const QString& text);
  QString subItem(int row, int subItem) const;
  void* itemObject(int row) const;
  int itemImageIndex(int row) const;
  void clear();
  // The first selected item (-1 for none); selecting one clears the others.
  int selectedIndex() const;
  void setSelectedIndex(int row);
  // Several items selected at once, as Ctrl and Shift with a click choose
  // them; off, a list keeps one selected item.
  void setMultiSelect(bool on);
  bool multiSelect() const { return fMultiSelect; }
  // Every selected item, in list order; adding rows keeps the others.
  std::vector<int> selectedIndexes() const;
  void setSelectedIndexes(const std::vector<int>& rows);

  // The view that shows the current style.
  QAbstractItemView* currentView() const;
  QStandardItemModel* model() const { return fModel; }

  // Check boxes before the captions.
  void setCheckBoxes(bool on);
  bool checkBoxes() const { return fCheckBoxes; }
  bool itemChecked(int row) const;
  void setItemChecked(int row, bool on);
  // A number an item carries apart from its object (an object id).
  void setItemData(int row, std::int64_t data);
  std::int64_t itemData(int row) const;
  void removeItem(int row);
  // Moves an item with its sub-items, check and data to position to.
  void moveItem(int from, int to);
  // Captions edited in place (readOnly false); editCaption starts it.
  void setReadOnly(bool on);
  void editCaption(int row);
  bool isEditingCaption() const;
  // Automatic drag: items may be dragged onto any list view of the program;
  // the drop is the receiving view's OnDragDrop (targetRow -1: below the
  // items), and nothing moves by itself.
  void setDragAutomatic(bool on);
  // The list view under a widget of its own (a drag's source), else null.
  static TListView* fromView(QObject* view);

  std::function<void()> OnSelectionChanged;
  // The user changed a check box or a caption, or code a check box.
  std::function<void(int row)> OnItemChanged;
  std::function<void(int row)> OnDblClick;
  std::function<void(TListView* source, int sourceRow, int targetRow)> OnDragDrop;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QStandardItemModel* fModel;
  QTreeView* fReport;
  QListView* fIcons;
  QStackedLayout* fStack;
  ViewStyle fStyle = Icon;
  int fColumns = 0;
  bool fCheckBoxes = false;
  bool fReadOnly = true;
  bool fMultiSelect = false;
  bool fSignalsQuiet = false;
};

}  // namespace Ui
