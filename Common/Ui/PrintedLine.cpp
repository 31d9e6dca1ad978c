/*
 * Takes the largest of one device pixel, the rounded scale and the least width.
 */
#include "PrintedLine.h"

#include <algorithm>

namespace Ui {

int printedLineWidth(double scale, int screenPixelsPerInch, double minInches) {
  const int screenPixel = static_cast<int>(scale + 0.5);
  const int devicePixelsPerInch = static_cast<int>(scale * screenPixelsPerInch);
  const int least = static_cast<int>(devicePixelsPerInch * minInches);
  // Scale 6.25 at 96 pixels per inch: max(1, 6, 3) is 6.
  return std::max({1, screenPixel, least});
}

}  // namespace Ui
