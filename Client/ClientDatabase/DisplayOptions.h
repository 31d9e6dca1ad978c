// How the user wants the views to look: fonts, colours by outline level and
// progress state, grid switches, the delay after which a changed to-do item
// counts as read, and the chosen project custom view.
#pragma once

#include <cstdint>
#include <string>

#include "ClientSettingsPlatform.h"
#include "_OdbObject.h"
#include "_OdbVector.h"

#pragma pack(push, 1)

// A stored font: a NUL-terminated name of at most 63 bytes, colour, height
// (the window library's, negative for pixels) and style bits (FontStyleBits).
struct DisplayFont {
  char name[64];
  std::uint32_t colour;
  std::int32_t height;
  std::uint8_t style;

  FontDescription font() const;
  void set(const FontDescription& font, std::uint32_t colour);
};

// One of six stored column records: width, position (low 15 bits; bit 15
// kept) and shown (bit 0).
struct DisplayColumn {
  std::uint16_t width;
  std::uint16_t position;
  std::uint8_t shown;
};

class DisplayOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(DisplayOptions)

public:
  static constexpr std::uint32_t kClassVersion = 6;
  static constexpr std::uint32_t kStateCount = 8;
  static constexpr std::uint32_t kColumnCount = 6;
  // fGridFlags bit 0; fGridFlags2 bits 1 and 2.
  static constexpr std::uint8_t kShowIcons = 0x01;
  static constexpr std::uint8_t kShowLineNumbers = 0x02;
  static constexpr std::uint8_t kUseHeaderColour = 0x04;
  static constexpr std::uint32_t kWhite = 0xFFFFFF;
  static constexpr std::uint32_t kBlue = 0xFF0000;
  static constexpr std::uint32_t kNavy = 0x800000;
  static constexpr std::uint16_t kDefaultMarkReadSeconds = 5;
  // Default Gantt colour of each progress state.
  static const std::uint32_t kGanttStateDefaults[kStateCount];

  // The label font for all five fonts (the unread-item one blue, the others
  // clWindowText), icons shown, task colour clWindow, six columns, one
  // level colour (white), the eight Gantt colours, eight task state colours
  // of 0, a 5-second read delay, no custom view.
  DisplayOptions();
  explicit DisplayOptions(Vexil::Odb::OdbVtblTag tag)
      : OdbObject(tag), fLevelColours(tag), fGanttStateColours(tag), fTaskStateColours(tag) {}
  ~DisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  DisplayFont& groupFont() { return fGroupFont; }
  DisplayFont& taskFont() { return fTaskFont; }
  DisplayFont& headerFont() { return fHeaderFont; }
  DisplayFont& calendarFont() { return fCalendarFont; }
  DisplayFont& changedItemFont() { return fChangedItemFont; }
  const DisplayFont& groupFont() const { return fGroupFont; }
  const DisplayFont& taskFont() const { return fTaskFont; }
  const DisplayFont& headerFont() const { return fHeaderFont; }
  const DisplayFont& calendarFont() const { return fCalendarFont; }
  const DisplayFont& changedItemFont() const { return fChangedItemFont; }

  std::uint8_t gridFlags() const { return fGridFlags; }
  void setGridFlags(std::uint8_t flags) { fGridFlags = flags; }
  std::uint8_t gridFlags2() const { return fGridFlags2; }
  void setGridFlags2(std::uint8_t flags) { fGridFlags2 = flags; }
  bool showIcons() const { return fGridFlags & kShowIcons; }
  bool showLineNumbers() const { return fGridFlags2 & kShowLineNumbers; }
  bool useHeaderColour() const { return fGridFlags2 & kUseHeaderColour; }
  std::uint32_t taskColour() const { return fTaskColour; }
  void setTaskColour(std::uint32_t colour) { fTaskColour = colour; }
  std::uint32_t oldGanttColour(int index) const { return fOldGanttColours[index]; }
  const DisplayColumn& column(int index) const { return fColumns[index]; }
  std::int32_t columnCount() const { return fColumnCount; }
  // 1 + the index of the chosen view in the common root's project custom
  // views; 0 for none.
  std::int32_t projectViewIndex() const { return fProjectViewIndex; }
  void setProjectViewIndex(std::int32_t index) { fProjectViewIndex = index; }

  // First entry: level 0.
  Vexil::Odb::OdbVector<std::uint32_t>& levelColours() { return fLevelColours; }
  const Vexil::Odb::OdbVector<std::uint32_t>& levelColours() const { return fLevelColours; }
  // The colour of a task at the outline level; past the list, the task colour.
  std::uint32_t levelColour(std::uint32_t level) const;
  Vexil::Odb::OdbVector<std::uint32_t>& ganttStateColours() { return fGanttStateColours; }
  const Vexil::Odb::OdbVector<std::uint32_t>& ganttStateColours() const { return fGanttStateColours; }
  Vexil::Odb::OdbVector<std::uint32_t>& taskStateColours() { return fTaskStateColours; }
  const Vexil::Odb::OdbVector<std::uint32_t>& taskStateColours() const { return fTaskStateColours; }
  std::uint16_t markReadSeconds() const { return fMarkReadSeconds; }
  void setMarkReadSeconds(std::uint16_t seconds) { fMarkReadSeconds = seconds; }

  // The Options dialog's limit for the read delay: negative -> 1, above
  // 65000 -> 65000.
  static std::uint16_t markReadSecondsFromInput(std::int64_t seconds);

  // Cascade from the stored version to 6.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct DisplayLayout;
  void setDefaultChangedItemFont();

  DisplayFont fGroupFont;
  DisplayFont fTaskFont;
  DisplayFont fHeaderFont;
  DisplayFont fCalendarFont;
  std::uint8_t fGridFlags = 0;
  std::uint8_t fGridFlags2 = 0;
  std::uint32_t fReservedColour = 0;
  std::uint32_t fTaskColour = 0;
  std::uint32_t fOldGanttColours[7] = {};
  DisplayColumn fColumns[kColumnCount];
  std::int32_t fColumnCount = 0;
  std::int32_t fProjectViewIndex = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fLevelColours;
  Vexil::Odb::OdbVector<std::uint32_t> fGanttStateColours;
  std::uint16_t fMarkReadSeconds = 0;
  DisplayFont fChangedItemFont;
  Vexil::Odb::OdbVector<std::uint32_t> fTaskStateColours;
};

#pragma pack(pop)

static_assert(sizeof(DisplayFont) == 73 && sizeof(DisplayColumn) == 5);
// The stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(DisplayOptions) == 491);
