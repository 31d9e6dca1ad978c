/*
 * Keeps one list of up to 64 distinct images for all reports and replaces a cell's image with an
 * equal listed one, so that QImage's implicit sharing leaves a single pixel buffer.
 */
#include "ReportIcons.h"

#include <QHash>
#include <QImage>
#include <cstring>
#include <vector>

#include "TableOutputModel.h"
#include "Ui/Bitmap.h"

namespace {

struct KnownIcon {
  std::size_t hash = 0;
  QImage image;
};

// A handful of distinct icons per report; past the bound the oldest goes.
constexpr std::size_t kKnownIcons = 64;

std::vector<KnownIcon>& knownIcons() {
  static std::vector<KnownIcon> icons;
  return icons;
}

// Equal hashes can belong to different pictures, so the bytes decide. The checks before memcmp
// make sure both buffers have the same length.
bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.format() == b.format() && a.bytesPerLine() == b.bytesPerLine() &&
         std::memcmp(a.constBits(), b.constBits(), static_cast<std::size_t>(a.sizeInBytes())) == 0;
}

}  // namespace

void shareRowIcon(TblCellValue& cell) {
  Ui::Bitmap* bitmap = cell.bitmap(false);
  if (!bitmap || bitmap->isNull()) return;
  QImage& image = bitmap->image();
  const std::size_t hash = qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
  std::vector<KnownIcon>& icons = knownIcons();
  for (const KnownIcon& known : icons)
    if (known.hash == hash && samePixels(known.image, image)) {
      image = known.image;
      return;
    }
  // The front is the image added first; a later match does not move an image back.
  if (icons.size() >= kKnownIcons) icons.erase(icons.begin());
  icons.push_back({hash, image});
}
