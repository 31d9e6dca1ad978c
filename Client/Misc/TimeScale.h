// The Gantt chart's horizontal axis without any widget: calendar units and
// their ticks, the seven zoom levels, the mapping between dates and pixel
// columns, the period the chart covers and the horizontal scroll range over it.
#pragma once

#include <cstdint>
#include <string>

#include "_datetime.h"

namespace Ui {
class Canvas;
}

class CalendarGraphDataProvider;

enum TimeScaleKind : std::int32_t { tskYear = 0, tskMonth = 1, tskDay = 2, tskHour = 3, tskMinute = 4 };

struct TimeScaleUnit {
  std::int32_t pixels = 0;  // width of one tick interval
  std::int32_t kind = tskDay;
  std::int32_t count = 1;   // units of kind per interval; negative steps back
};

struct TimeScaleZoom {
  TimeScaleUnit major;
  const char* majorFormat;
  TimeScaleUnit minor;
  const char* minorFormat;
};

class TimeScale {
public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  static constexpr int kZoomLevels = 7;
  static constexpr int kInitialZoom = 4;
  static const TimeScaleZoom& zoom(int level);

  // ---- calendar arithmetic ----
  static std::int64_t unitMinutes(const TimeScaleUnit& unit);
  static double minutesPerPixel(const TimeScaleUnit& unit);
  static GDateTime floorToTick(const TimeScaleUnit& unit, GDateTime d);
  static GDateTime nextTick(const TimeScaleUnit& unit, GDateTime d);
  static GDateTime previousTick(const TimeScaleUnit& unit, GDateTime d);
  static GDateTime ceilTick(const TimeScaleUnit& unit, GDateTime d);
  static int unitsBetween(const TimeScaleUnit& unit, GDateTime a, GDateTime b);

  // The week's first day shifts the epoch so that seven-day ticks fall on it;
  // read from the platform by every chart.
  static void readEpochOffset();
  static GTimeDuration epochOffset();

  // ---- mapping ----
  // Absolute pixel column of a date; drawing positions subtract dateToX(fOrigin).
  int dateToX(GDateTime d) const;
  // The date of an absolute pixel column, to whole minutes.
  GDateTime xToDate(int x) const;
  int originX() const { return dateToX(fOrigin); }

  // ---- scale and zoom ----
  // Tick widths from the canvas font's text widths and the current time.
  void computeScale(Ui::Canvas& canvas);
  // The level set, or 0 without any change for a level outside 0..6.
  int setZoom(int level, bool keepPosition, CalendarGraphDataProvider* provider, Ui::Canvas& canvas);
  // One level finer or coarser; false when already at the end.
  bool zoomIn(CalendarGraphDataProvider* provider, Ui::Canvas& canvas);
  bool zoomOut(CalendarGraphDataProvider* provider, Ui::Canvas& canvas);
  // The first paint: level 4, centred on now within the period.
  void initialise(CalendarGraphDataProvider* provider, Ui::Canvas& canvas);
  void centerOn(GDateTime d);

  // ---- period ----
  void computePeriodStart(CalendarGraphDataProvider* provider);
  void computePeriodEnd(CalendarGraphDataProvider* provider);
  void updatePeriod(CalendarGraphDataProvider* provider);
  // Widens the period with the valid dates among start and end; dates of
  // year 1600 or before, 10000 or after, and zero dates are left out.
  void extendPeriod(GDateTime start, GDateTime end);

  // ---- horizontal scrolling ----
  struct ScrollEffect {
    enum Kind { None, Shift, Repaint } kind = None;
    int dx = 0;  // Shift: content moves by dx; the strip uncovered needs painting
  };
  // Returns true when the origin moved and the chart must repaint.
  bool updateHorizontalRange();
  void updateHorizontalPosition();
  // Scroll codes 0 line left, 1 line right, 2 page left, 3 page right, 4 and 5 thumb.
  ScrollEffect onHScroll(int code, int pos);
  ScrollEffect scrollLeftOneUnit();
  ScrollEffect scrollRightOneUnit();
  int horizontalPosition() const { return fHScrollPos; }
  int horizontalRange() const { return fHScrollMax; }
  void scrollToPosition(int pos) { onHScroll(4, pos); }

  // ---- printing ----
  int printWidth() const;
  int snapX(int x, bool roundUp) const;

  // ---- state, set and read by the chart ----
  TimeScaleUnit fMajorUnit{0, tskDay, 7};
  std::string fMajorFormat;
  TimeScaleUnit fMinorUnit{0, tskDay, 1};
  std::string fMinorFormat;
  double fMinutesPerPixel = 1.0;
  int fZoomLevel = -1;
  GDateTime fOrigin = GDateTime::now();
  GDateTime fPeriodStart;
  GDateTime fPeriodEnd;
  bool fKeepOrigin = false;
  bool fHasHorizontalRange = false;
  int fHScrollMax = 0;
  int fHScrollPos = 0;
  int fWidth = 100;  // the control's width
  bool fPrinting = false;
  double fPrintXScale = 1.0;
  double fPrintFontScale = 1.0;
};
