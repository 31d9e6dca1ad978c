/*
 * Builds the list of 18 by 16 masked pictures on the first call and hands out that same list on
 * later calls.
 */
#include "ProjectRowImages.h"

#include <QImage>
#include <memory>

#include "IconArtwork.h"
#include "Ui/ImageList.h"

namespace Views {

const Ui::ImageList& projectRowImages() {
  static const std::unique_ptr<Ui::ImageList> list = [] {
    auto images = std::make_unique<Ui::ImageList>(18, 16);
    for (const QImage& image : IconArtwork::projectRowImages()) images->addMasked(image);
    return images;
  }();
  return *list;
}

}  // namespace Views
