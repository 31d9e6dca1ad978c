// What the Gantt chart's geometry, painter and drag controller share: the
// provider, the time axis, the row geometry, the look and the print scale.
// The widget owns one; the printing code fills another through assignFrom.
#pragma once

#include <cstdint>
#include <vector>

#include "CalendarGraphDataProvider.h"
#include "TimeScale.h"
#include "Ui/Color.h"
#include "Ui/Font.h"
#include "Ui/Geometry.h"

// The task lines that have links, with the lowest and highest line their
// links reach (the line itself included): a paint routes only the lines whose
// reach meets the screen. Kept while the provider's linkRevision stays.
struct GanttLinkReach {
  std::uint64_t revision = 0;  // 0: not built
  int lineCount = -1;
  std::vector<int> lines, lowest, highest;
  void clear() { revision = 0; lineCount = -1; lines.clear(); lowest.clear(); highest.clear(); }
};

struct GanttChartState {
  static constexpr Ui::Color kDefaultBarColor = 0xFEBE54;

  CalendarGraphDataProvider* fProvider = nullptr;
  TimeScale fScale;
  int fHeaderHeight = 30;
  Ui::Color fHeaderColor = Ui::Colors::clScrollBar;
  int fLineHeight = 18;
  CalendarGraphDataProvider::IntVector fRowHeights;
  CalendarGraphDataProvider::IntVector fRowTops;
  bool fShowNonWorkingTime = true;
  bool fShowLabels = false;
  bool fReadOnly = false;
  bool fPrinting = false;
  double fPrintXScale = 1.0;
  double fPrintFontScale = 1.0;
  // The thinnest printed line, and the width of every line of a printed chart.
  double fPrintPenInches = 0.15 / 25.4;
  int fPenWidth = 1;
  // One fill colour per bar state; states outside take fDefaultBarColor.
  std::vector<Ui::Color> fStateColors{kDefaultBarColor};
  Ui::Color fDefaultBarColor = kDefaultBarColor;
  Ui::Color fShadeColor = Ui::Colors::cl3DLight;
  int fTopLine = 0;
  int fVScrollMax = 0;
  int fVScrollPos = 0;
  Ui::Size fClient{100, 100};
  Ui::Font fFont;
  // Set once a calendar without working time was reported, so it is logged once.
  bool fShadingFailed = false;
  // Filled by the geometry's link walk; a cache, hence mutable.
  mutable GanttLinkReach fLinkReach;

  Ui::Color stateColor(int state) const {
    return state >= 0 && state < static_cast<int>(fStateColors.size()) ? fStateColors[state] : fDefaultBarColor;
  }
};
