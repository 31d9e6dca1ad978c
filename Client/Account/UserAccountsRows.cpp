/*
 * Builds one icon from the small image and, if given, the large one and sets it on the row's first
 * item; a negative index or missing item changes nothing.
 */
#include "UserAccountsRows.h"

#include <QIcon>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>

#include "Ui/ImageList.h"
#include "Ui/ListView.h"

namespace UserAccountsView {

void setRowIcon(Ui::TListView& list, int row, const Ui::ImageList& small, const Ui::ImageList* large, int index) {
  if (index < 0) return;
  QStandardItem* item = list.model()->item(row, 0);
  if (!item) return;
  QIcon icon(QPixmap::fromImage(small.image(index)));
  if (large) icon.addPixmap(QPixmap::fromImage(large->image(index)));
  item->setIcon(icon);
}

}  // namespace UserAccountsView
