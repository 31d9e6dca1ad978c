// The pictures of one printed document, each distinct picture held once. A
// PDF writer stores a picture each time it is handed a new image, even one
// with the same pixels (each table row carries its own copy of its icon);
// handed the same held image instead, it stores the picture once and refers
// to it on every page.
#pragma once

#include <QImage>
#include <cstddef>
#include <unordered_map>

class DocumentImages {
public:
  // The held image with the same pixels as the given one (held from now on
  // when new); the given one itself once kMaxHeld are held.
  const QImage& once(const QImage& image);

  std::size_t held() const { return fHeld.size(); }

  // Enough for every icon a printout shows; a document of many different
  // pictures keeps no more than this.
  static constexpr std::size_t kMaxHeld = 256;

private:
  std::unordered_multimap<std::size_t, QImage> fHeld;  // by a hash of the pixels
};
