// What the profile classes need of the window system when they create their
// defaults: the main window's state and bounds and the font a new label
// gets. The client frame installs its answers; without them (tests, tools)
// fixed values stand in. The printer's paper and the GUI font come through
// the model's PrintPlatform.
#pragma once

#include <cstdint>
#include <string>

// Window-library colours: 0x00BBGGRR, or a system colour with bit 31 set.
constexpr std::uint32_t kClWindow = 0x80000005;
constexpr std::uint32_t kClWindowText = 0x80000008;

// A window's state (0 normal, 1 minimised, 2 maximised) and bounds.
struct FormBounds {
  std::uint8_t windowState = 0;
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t height = 0;
  std::int32_t width = 0;
  friend bool operator==(const FormBounds&, const FormBounds&) = default;
};

// Font style bits of a stored font.
enum FontStyleBits : std::uint8_t { fsBold = 0x01, fsItalic = 0x02, fsUnderline = 0x04, fsStrikeOut = 0x08 };

// A font as the window library describes it: name, height (negative: pixels)
// and style bits.
struct FontDescription {
  std::string name;
  std::int32_t height = 0;
  std::uint8_t style = 0;
  friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

class ClientSettingsPlatform {
public:
  virtual ~ClientSettingsPlatform() = default;
  // The main window as it stands (fixed: normal, top 0, left 0, 600 x 800).
  virtual FormBounds mainWindowBounds() const;
  // The font of a new label control (fixed: "Sans Serif", height -11, plain).
  virtual FontDescription defaultLabelFont() const;

  static const ClientSettingsPlatform& current();
  // Installs a platform; null goes back to the fixed one. The caller keeps it.
  static void install(const ClientSettingsPlatform* platform);
};
