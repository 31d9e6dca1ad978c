// The pictures of the organisation-structure trees, drawn at run time: 0 an
// open folder (a selected folder node), 1 an org node, 2 a folder node.
#pragma once

namespace Ui {
class ImageList;
}

namespace OrgStructPicker {

// Fills a 16 x 16 image list with the three pictures in index order.
void addOrgTreePictures(Ui::ImageList& list);

}  // namespace OrgStructPicker
