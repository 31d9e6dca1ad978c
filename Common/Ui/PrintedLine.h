// The width of a printed line in device pixels: one screen pixel at the
// page's scale (printer pixels per screen pixel), so a page keeps the weights
// the screen shows at any resolution, and never under a fixed fraction of a
// millimetre, so that no fine printer lets a line vanish.
#pragma once

#include "Font.h"

namespace Ui {

constexpr double kMinPrintedLineInches = 0.15 / 25.4;

int printedLineWidth(double scale, int screenPixelsPerInch = kPixelsPerInch,
                     double minInches = kMinPrintedLineInches);

}  // namespace Ui
