#include "WireIcon.h"

namespace Systems {

namespace {

// Pixel (x, y) of the bitmap as 0xAARRGGBB (alpha full); monochrome and
// palette bitmaps carry no palette on the wire and are read as grey levels.
QRgb pixel(const Monitor::WireBitmap& b, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* row = b.data.data() + std::size_t(y) * b.bytesPerScanLine;
  switch (b.bitsPerPixel) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    case 4: {
      const int v = (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4) * 17;
      return qRgb(v, v, v);
    }
    case 8: return qRgb(row[x], row[x], row[x]);
    case 24: return qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    default: return qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

bool usable(const Monitor::WireBitmap& b) {
  return b.width > 0 && b.height > 0 && b.width <= Monitor::kMaxIconSide && b.height <= Monitor::kMaxIconSide &&
         std::uint64_t(b.bytesPerScanLine) * b.height <= b.data.size() &&
         std::uint64_t(b.width) * b.bitsPerPixel <= std::uint64_t(b.bytesPerScanLine) * 8;
}

}  // namespace

QImage wireIconImage(const Monitor::FolderEntry::Icon& icon) {
  const Monitor::WireBitmap& colour = icon.colour;
  const Monitor::WireBitmap& mask = icon.mask;
  if (!usable(colour) || !usable(mask) || mask.width < colour.width || mask.height < colour.height) return {};
  QImage image(int(colour.width), int(colour.height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < colour.height; ++y)
    for (std::uint32_t x = 0; x < colour.width; ++x) {
      // A set mask bit is a transparent pixel.
      const bool clear = qRed(pixel(mask, x, y)) != 0;
      image.setPixel(int(x), int(y), clear ? qRgba(0, 0, 0, 0) : pixel(colour, x, y));
    }
  return image;
}

}  // namespace Systems
