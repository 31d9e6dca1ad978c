/*
 * Holds the user's display settings as one stored object and keeps them usable across stored
 * versions. The constructor fills a new object with defaults, while postUpgrade brings an older
 * stored one forward step by step. Both use setDefaultChangedItemFont, so the two routes agree on
 * that font. copyFrom and copyTo share one field list, and the asserts at the end pin the byte
 * layout that stored objects depend on.
 */
#include "DisplayOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using Vexil::Odb::OdbObject;

// Indexed by progress state, so the order matters. The low byte is red and the third byte blue,
// which makes 0xFF0000 blue.
const std::uint32_t DisplayOptions::kGanttStateDefaults[kStateCount] = {
    0xFF0000,  // in planning: blue
    0x808080,  // not started: grey
    0x00FFFF,  // not started, late starting: yellow
    0x00FF00,  // in progress: lime
    0x0000FF,  // in progress, late ending: red
    0x008000,  // completed: green
    0xFF00FF,  // completed late: fuchsia
    0x800000,  // has subtasks: navy
};

FontDescription DisplayFont::font() const {
  FontDescription f;
  // strnlen stops at 64 bytes, so a stored name without a NUL cannot make the read run into the
  // colour field.
  f.name.assign(name, strnlen(name, sizeof name));
  f.height = height;
  f.style = style;
  return f;
}

void DisplayFont::set(const FontDescription& font, std::uint32_t fontColour) {
  // Clearing all 64 bytes first supplies the terminator and leaves no remains of a longer earlier
  // name in the stored image.
  std::memset(name, 0, sizeof name);
  // At most 63 bytes are taken: a 70-byte name loses its last 7.
  std::memcpy(name, font.name.data(), std::min(font.name.size(), sizeof name - 1));
  colour = fontColour;
  height = font.height;
  style = font.style;
}

DisplayOptions::DisplayOptions() {
  const FontDescription label = ClientSettingsPlatform::current().defaultLabelFont();
  for (DisplayFont* f : {&fGroupFont, &fTaskFont, &fHeaderFont, &fCalendarFont}) f->set(label, kClWindowText);
  setDefaultChangedItemFont();
  fGridFlags = kShowIcons;
  fGridFlags2 = 0;
  fReservedColour = kClWindow;
  fTaskColour = kClWindow;
  // Each column starts at its own index as position, with bit 0 of shown set.
  const std::uint16_t widths[kColumnCount] = {180, 65, 65, 65, 65, 90};
  for (std::uint16_t i = 0; i < kColumnCount; ++i) fColumns[i] = DisplayColumn{widths[i], i, 1};
  fColumnCount = kColumnCount;
  fProjectViewIndex = 0;
  // With this single entry only level 0 is white; levelColour gives deeper levels the task colour.
  fLevelColours.pushBack(kWhite);
  for (std::uint32_t colour : kGanttStateDefaults) fGanttStateColours.pushBack(colour);
  fMarkReadSeconds = kDefaultMarkReadSeconds;
  fTaskStateColours.resize(kStateCount);
}

void DisplayOptions::setDefaultChangedItemFont() {
  fChangedItemFont.set(ClientSettingsPlatform::current().defaultLabelFont(), kBlue);
}

std::uint32_t DisplayOptions::levelColour(std::uint32_t level) const {
  // With one entry, level 0 reads the list and level 1 already falls back. An empty list gives the
  // task colour for every level.
  return level < fLevelColours.size() ? fLevelColours[level] : fTaskColour;
}

// The limits are tested before the cast because 70000 would otherwise wrap to 4464. Zero passes
// through unchanged, while -5 becomes 1.
std::uint16_t DisplayOptions::markReadSecondsFromInput(std::int64_t seconds) {
  if (seconds < 0) return 1;
  if (seconds > 65000) return 65000;
  return static_cast<std::uint16_t>(seconds);
}

void DisplayOptions::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* o = static_cast<DisplayOptions*>(object);
  // Entry is at the stored version and control falls through all later steps: version 3 resets the
  // delay and font, sizes the state colours and clears the view index. Version 5 does only the
  // last, and 6 or above changes nothing.
  switch (storedVersion) {
    case 0:
    case 1:
      o->fLevelColours.pushBack(kWhite);
      [[fallthrough]];
    case 2:
      // Seven old colours plus navy fill an empty list to eight. A list that already has eight is
      // kept.
      if (o->fGanttStateColours.size() < kStateCount) {
        for (std::uint32_t colour : o->fOldGanttColours) o->fGanttStateColours.pushBack(colour);
        o->fGanttStateColours.pushBack(kNavy);
      }
      [[fallthrough]];
    case 3:
      o->fMarkReadSeconds = kDefaultMarkReadSeconds;
      o->setDefaultChangedItemFont();
      [[fallthrough]];
    case 4:
      o->fTaskStateColours.resize(kStateCount);
      [[fallthrough]];
    case 5:
      o->fProjectViewIndex = 0;
      break;
    default:
      break;
  }
}

namespace {
void copyPlain(void* d, const void* s, std::size_t n) { std::memcpy(d, s, n); }
}  // namespace

// Both copy directions expand this list, so a new field must be added here to be copied at all.
// The array sizes come from sizeof on the members themselves: 28 bytes of old colours and 30 of
// columns.
#define CLIENTDB_DISPLAY_FIELDS(d, s)                                            \
  d->fLevelColours = s->fLevelColours;                                           \
  d->fGanttStateColours = s->fGanttStateColours;                                 \
  d->fTaskStateColours = s->fTaskStateColours;                                   \
  copyPlain(&d->fGroupFont, &s->fGroupFont, sizeof(DisplayFont));                \
  copyPlain(&d->fTaskFont, &s->fTaskFont, sizeof(DisplayFont));                  \
  copyPlain(&d->fHeaderFont, &s->fHeaderFont, sizeof(DisplayFont));              \
  copyPlain(&d->fCalendarFont, &s->fCalendarFont, sizeof(DisplayFont));          \
  d->fGridFlags = s->fGridFlags;                                                 \
  d->fGridFlags2 = s->fGridFlags2;                                               \
  d->fReservedColour = s->fReservedColour;                                       \
  d->fTaskColour = s->fTaskColour;                                               \
  copyPlain(d->fOldGanttColours, s->fOldGanttColours, sizeof d->fOldGanttColours); \
  copyPlain(d->fColumns, s->fColumns, sizeof d->fColumns);                       \
  d->fColumnCount = s->fColumnCount;                                             \
  d->fProjectViewIndex = s->fProjectViewIndex;                                   \
  d->fMarkReadSeconds = s->fMarkReadSeconds;                                     \
  copyPlain(&d->fChangedItemFont, &s->fChangedItemFont, sizeof(DisplayFont));

// The cast is unchecked, so the source must really be a DisplayOptions. The base part is copied
// first.
void DisplayOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<DisplayOptions*>(source);
  auto* d = this;
  CLIENTDB_DISPLAY_FIELDS(d, s)
}

void DisplayOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<DisplayOptions*>(destination);
  CLIENTDB_DISPLAY_FIELDS(d, s)
}

#undef CLIENTDB_DISPLAY_FIELDS

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Being a friend lets these compile-time checks name private members. Moving, adding or resizing a
// field breaks the build here instead of shifting stored data.
struct DisplayLayout {
  // The fonts are 73 bytes each with no padding: 12 + 73 = 85, then 158, 231 and 304.
  static_assert(offsetof(DisplayOptions, fGroupFont) == 12 && offsetof(DisplayOptions, fTaskFont) == 85 &&
                offsetof(DisplayOptions, fHeaderFont) == 158 && offsetof(DisplayOptions, fCalendarFont) == 231);
  static_assert(offsetof(DisplayOptions, fGridFlags) == 304 && offsetof(DisplayOptions, fGridFlags2) == 305 &&
                offsetof(DisplayOptions, fReservedColour) == 306 && offsetof(DisplayOptions, fTaskColour) == 310);
  static_assert(offsetof(DisplayOptions, fOldGanttColours) == 314 && offsetof(DisplayOptions, fColumns) == 342 &&
                offsetof(DisplayOptions, fColumnCount) == 372 && offsetof(DisplayOptions, fProjectViewIndex) == 376);
  // Each vector takes 12 bytes. The 2-byte delay puts the changed-item font at the odd offset 406,
  // which needs the packing of 1.
  static_assert(offsetof(DisplayOptions, fLevelColours) == 380 && offsetof(DisplayOptions, fGanttStateColours) == 392 &&
                offsetof(DisplayOptions, fMarkReadSeconds) == 404 && offsetof(DisplayOptions, fChangedItemFont) == 406 &&
                offsetof(DisplayOptions, fTaskStateColours) == 479);
  static_assert(offsetof(DisplayFont, colour) == 64 && offsetof(DisplayFont, height) == 68 &&
                offsetof(DisplayFont, style) == 72);
};
#pragma GCC diagnostic pop
