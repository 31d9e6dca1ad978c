/*
 * An image is looked up by a hash of its bytes, size and format, and a full comparison then
 * decides.
 */
#include "SamePixelImages.h"

#include <QHash>

namespace {

std::size_t pixelHash(const QImage& image) {
  const std::size_t pixels = qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
  return pixels ^ qHashMulti(0, image.width(), image.height(), static_cast<int>(image.format()));
}

}  // namespace

namespace Ui {

const QImage& SamePixelImages::once(const QImage& image) {
  if (image.isNull()) return image;
  const std::size_t key = pixelHash(image);
  const auto [first, last] = fHeld.equal_range(key);
  // Different pictures may share a hash, so the multimap can hold several under one key.
  for (auto at = first; at != last; ++at)
    if (at->second == image) return at->second;
  if (fHeld.size() >= kMaxHeld) return image;
  return fHeld.emplace(key, image)->second;
}

}  // namespace Ui
