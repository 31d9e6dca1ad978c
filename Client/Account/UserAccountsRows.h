// Row pictures of the users and groups lists: the list view keeps an image
// index per row; the picture itself is set on the row's item.
#pragma once

namespace Ui {
class ImageList;
class TListView;
}  // namespace Ui

namespace UserAccountsView {

// Small and (when given) large picture of `index`; nothing for -1.
void setRowIcon(Ui::TListView& list, int row, const Ui::ImageList& small, const Ui::ImageList* large, int index);

}  // namespace UserAccountsView
