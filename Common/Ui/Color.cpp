#include "Color.h"

namespace Ui {

Color resolveColor(Color c) {
  if (!(c & Colors::kSystemFlag)) return c & 0xFFFFFF;
  switch (c & 0xFF) {
    case 0: return 0xC8C8C8;    // scroll bar
    case 5: return 0xFFFFFF;    // window
    case 6: return 0x646464;    // window frame
    case 8: return 0x000000;    // window text
    case 13: return 0xD77800;   // highlight
    case 14: return 0xFFFFFF;   // highlight text
    case 15: return 0xF0F0F0;   // button face
    case 16: return 0xA0A0A0;   // button shadow
    case 17: return 0x6D6D6D;   // grey text
    case 18: return 0x000000;   // button text
    case 20: return 0xFFFFFF;   // button highlight
    case 21: return 0x696969;   // 3-D dark shadow
    case 22: return 0xE3E3E3;   // 3-D light
    case 23: return 0x000000;   // tooltip text
    case 24: return 0xE1FFFF;   // tooltip background
    default: return 0x000000;
  }
}

}  // namespace Ui
