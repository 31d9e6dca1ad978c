// A list of items with sub-items, each carrying an object, shown in one of the
// four view styles of the window library (large icons, small icons, list,
// report with column headers). The style can change at run time; items,
// columns and selection stay.
#pragma once

#include <QWidget>
#include <string_view>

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
  int selectedIndex() const;
  void setSelectedIndex(int row);

  // The view that shows the current style.
  QAbstractItemView* currentView() const;
  QStandardItemModel* model() const { return fModel; }

private:
  QStandardItemModel* fModel;
  QTreeView* fReport;
  QListView* fIcons;
  QStackedLayout* fStack;
  ViewStyle fStyle = Icon;
  int fColumns = 0;
};

}  // namespace Ui
