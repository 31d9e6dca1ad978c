// Colours are 0x00BBGGRR values, as stored in profiles and layouts. Values with
// the top bit set name a system colour; canvases resolve them through one fixed
// table so that drawings look the same on every desktop.
#pragma once

#include <cstdint>

namespace Ui {

using Color = std::uint32_t;

constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int redOf(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

namespace Colors {
constexpr Color clBlack = 0x000000;
constexpr Color clMaroon = 0x000080;
constexpr Color clGreen = 0x008000;
constexpr Color clOlive = 0x008080;
constexpr Color clNavy = 0x800000;
constexpr Color clPurple = 0x800080;
constexpr Color clTeal = 0x808000;
constexpr Color clGray = 0x808080;
constexpr Color clSilver = 0xC0C0C0;
constexpr Color clRed = 0x0000FF;
constexpr Color clLime = 0x00FF00;
constexpr Color clYellow = 0x00FFFF;
constexpr Color clBlue = 0xFF0000;
constexpr Color clFuchsia = 0xFF00FF;
constexpr Color clAqua = 0xFFFF00;
constexpr Color clWhite = 0xFFFFFF;

constexpr Color kSystemFlag = 0x80000000;
constexpr Color clScrollBar = kSystemFlag | 0;
constexpr Color clWindow = kSystemFlag | 5;
constexpr Color clWindowFrame = kSystemFlag | 6;
constexpr Color clWindowText = kSystemFlag | 8;
constexpr Color clHighlight = kSystemFlag | 13;
constexpr Color clHighlightText = kSystemFlag | 14;
constexpr Color clBtnFace = kSystemFlag | 15;
constexpr Color clBtnShadow = kSystemFlag | 16;
constexpr Color clGrayText = kSystemFlag | 17;
constexpr Color clBtnText = kSystemFlag | 18;
constexpr Color clBtnHighlight = kSystemFlag | 20;
constexpr Color cl3DDkShadow = kSystemFlag | 21;
constexpr Color cl3DLight = kSystemFlag | 22;
constexpr Color clInfoText = kSystemFlag | 23;
constexpr Color clInfoBk = kSystemFlag | 24;
}  // namespace Colors

// The concrete 0x00BBGGRR value of a colour; system colours come from the table.
Color resolveColor(Color c);

}  // namespace Ui
