// The project tree's row pictures (the project window's ImageList1), drawn
// once and shared by every project window: the indexes the tree providers
// answer, the check boxes of check-box columns and the column menu's five
// pictures at the end.
#pragma once

namespace Ui {
class ImageList;
}

namespace Views {

const Ui::ImageList& projectRowImages();

}  // namespace Views
