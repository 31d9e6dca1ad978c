// The pixel work of the shared image lists, as pure functions on images:
// a colour's ramp from black through the colour to white, tinting a grey
// picture under a mask, and tinting the mid-tones of a level image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class QImage;

namespace ImageTint {

// 256 colours in the window library's byte order (0x00BBGGRR): entry 0 is
// black, entry 128 the colour, entries below run to black, above to white.
// A system colour is resolved first.
using Ramp = std::array<std::uint32_t, 256>;
Ramp colourRamp(std::uint32_t colour);

// Every picture pixel whose mask pixel has a red channel below 200 becomes
// the ramp's entry at the picture pixel's red channel. Sizes must agree.
void tintMasked(QImage& picture, const QImage& mask, const Ramp& ramp);

// Every pixel whose red channel lies strictly between 20 and 226 becomes the
// ramp's entry at that red value; outlines and highlights keep theirs.
void tintMidTones(QImage& picture, const Ramp& ramp);

// Exactly seven level colours: the defined ones, then the last defined one
// for the rest (white when none is defined).
std::vector<std::uint32_t> sevenLevelColours(const std::vector<std::uint32_t>& defined);

}  // namespace ImageTint
