/*
 * Recolours grey images by table lookup: colourRamp turns one colour into 256 shades, and the two
 * tint functions replace a pixel by the shade at its red value, one where a mask is dark, the
 * other by brightness alone. Colours come in with red in the lowest byte and are converted to Qt's
 * order only when a pixel is written.
 */
#include "ImageTint.h"

#include <QImage>

#include "Ui/Color.h"

namespace ImageTint {

namespace {

constexpr std::uint32_t pack(int r, int g, int b) {
  return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

QRgb toQRgb(std::uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

Ramp colourRamp(std::uint32_t stored) {
  // A system colour (a new level's window colour) as the desktop shows it.
  const std::uint32_t colour = Ui::resolveColor(stored);
  // Split into red, green and blue, lowest byte first.
  const int c[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
  Ramp ramp{};
  for (int i = 0; i < 128; ++i) {
    int dark[3], light[3];
    for (int k = 0; k < 3; ++k) {
      // For a channel of 160 and i = 64, entry 64 gets 160 - 80 = 80 and entry 192 gets 160 + 47 =
      // 207.
      dark[k] = c[k] - c[k] * i / 128;
      light[k] = c[k] + (255 - c[k]) * i / 128;
    }
    ramp[std::size_t(128 - i)] = pack(dark[0], dark[1], dark[2]);
    ramp[std::size_t(128 + i)] = pack(light[0], light[1], light[2]);
  }
  // The loop reaches down to entry 1 only. Black at 0 keeps black ticks and slashes black in any
  // colour.
  ramp[0] = 0;
  return ramp;
}

void tintMasked(QImage& picture, const QImage& mask, const Ramp& ramp) {
  // The rows are read as 32-bit pixels below, so the format has to be settled first.
  if (picture.format() != QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_RGB32);
  const QImage m = mask.convertToFormat(QImage::Format_RGB32);
  const int w = std::min(picture.width(), m.width());
  const int h = std::min(picture.height(), m.height());
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    const auto* maskLine = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (qRed(maskLine[x]) < 200) line[x] = toQRgb(ramp[std::size_t(qRed(line[x]))]);
  }
}

void tintMidTones(QImage& picture, const Ramp& ramp) {
  if (picture.format() != QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const int red = qRed(line[x]);
      // Each pixel is looked up by its old red value, so a second pass would tint the tinted
      // result again.
      if (red > 20 && red < 226) line[x] = toQRgb(ramp[std::size_t(red)]);
    }
  }
}

std::vector<std::uint32_t> sevenLevelColours(const std::vector<std::uint32_t>& defined) {
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  std::vector<std::uint32_t> colours(defined.begin(), defined.begin() + std::min<std::size_t>(defined.size(), 7));
  const std::uint32_t fill = colours.empty() ? kWhite : colours.back();
  // Two colours, red and green, become red followed by six greens; an eighth colour was already
  // cut off above.
  colours.resize(7, fill);
  return colours;
}

}  // namespace ImageTint
