// Images held once per distinct picture. Drawing code that is handed many
// copies of a few pictures (a table's row icons) swaps each for the held one
// with the same pixels: the copies then share one image's memory, and a PDF
// writer, which stores a picture each time it is handed a new image, stores
// it once and refers to it on every page.
#pragma once

#include <QImage>
#include <cstddef>
#include <unordered_map>

namespace Ui {

class SamePixelImages {
public:
  // The held image with the same pixels as the given one (held from now on
  // when new); the given one itself once kMaxHeld are held.
  const QImage& once(const QImage& image);

  std::size_t held() const { return fHeld.size(); }

  // Enough for every icon a report or printout shows; a run of many
  // different pictures keeps no more than this.
  static constexpr std::size_t kMaxHeld = 256;

private:
  std::unordered_multimap<std::size_t, QImage> fHeld;  // by a hash of the pixels
};

}  // namespace Ui
