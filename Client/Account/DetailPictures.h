// The small pictures of the detail layout designer: one per detail type
// (index = type code), then the line (7) and the text label (8), and the
// orientation entries of the line menu (10 vertical, 11 horizontal).
#pragma once

class QIcon;
class QImage;

namespace DetailPictures {
constexpr int kLine = 7;
constexpr int kLabel = 8;
constexpr int kVertical = 10;
constexpr int kHorizontal = 11;

QImage picture(int index);
QIcon icon(int index);
}  // namespace DetailPictures
