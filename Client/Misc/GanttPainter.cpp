/*
 * Draws the chart from back to front: background, header, shading, grid and today line, then bars,
 * links and labels. Painting also updates the state: it loads the row arrays from the provider,
 * corrects the top line and sets the vertical scroll maximum, and geometry built on that state
 * depends on these values. For paper, preparePrint enlarges the state's measures and turns on
 * printing, after which the helpers use wider pens and solid tones in place of dots. assignFrom
 * takes over the layout and scale of another chart.
 */
#include "GanttPainter.h"

#include <string>

#include "GanttGeometry.h"
#include "_debug.h"
#include "_exceptions.h"
#include "Ui/Canvas.h"
#include "Ui/DateFormat.h"
#include "Ui/PrintedLine.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using namespace Ui::Colors;

namespace {

// Passes the length along, so the copy does not depend on a terminating zero.
std::string toStdText(const Vexil::String::String& s) {
  return s.isEmpty() ? std::string() : std::string(s.c_str(), s.length());
}

// On a printer page dots of one device pixel merge into a tone: the line is
// drawn once in that tone instead of as thousands of single pixels.
Ui::Color dotTone(Ui::Color color, int on, int off) {
  // Mixes the colour with white in the ratio of dots to gaps, channel by channel. Black with 2 on
  // and 1 off gives 255 / 3 = 85; a channel of 128 with 1 on and 1 off gives 191.
  Ui::Color tone = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int channel = static_cast<int>((color >> shift) & 0xFF);
    tone |= static_cast<Ui::Color>((channel * on + 255 * off) / (on + off)) << shift;
  }
  return tone;
}

void verticalDots(Ui::Canvas& canvas, const GanttChartState& s, int x, int y0, int y1, Ui::Color color, int on,
                  int off) {
  if (!s.fPrinting) {
    GanttPainter::dottedVLine(canvas, x, y0, y1, color, on, off);
    return;
  }
  // Printing replaces the canvas pen here, so code that draws lines afterwards has to set its own.
  canvas.setPen({dotTone(color, on, off), s.fPenWidth});
  canvas.moveTo(x, y0);
  canvas.lineTo(x, y1);
}

// A rectangle's border of the brush's colour, `width` pixels inside it.
void frameRect(Ui::Canvas& canvas, const Ui::Rect& r, int width) {
  if (width <= 1) {
    canvas.frameRect(r);
    return;
  }
  // The min and max below keep each strip inside the rectangle: with a height of 3 and a width of
  // 5, the top strip stops at the bottom edge.
  if (r.isEmpty()) return;
  canvas.fillRect({r.left, r.top, r.right, std::min(r.bottom, r.top + width)});
  canvas.fillRect({r.left, std::max(r.top, r.bottom - width), r.right, r.bottom});
  canvas.fillRect({r.left, r.top, std::min(r.right, r.left + width), r.bottom});
  canvas.fillRect({std::max(r.left, r.right - width), r.top, r.right, r.bottom});
}

}  // namespace

int GanttPainter::lineWidth() const { return fState.fPrinting ? fState.fPenWidth : 1; }

// The pattern starts at y0 and leaves y1 out. With 2 on and 1 off, y0 and y0 + 1 are set and y0 +
// 2 is skipped. on + off must not be zero, as it is the divisor.
void GanttPainter::dottedVLine(Ui::Canvas& canvas, int x, int y0, int y1, Ui::Color color, int on, int off) {
  int period = on + off;
  for (int y = y0; y < y1; ++y)
    if ((y - y0) % period < on) canvas.setPixel(x, y, color);
}

void GanttPainter::paint(Ui::Canvas& canvas, const Ui::Rect& clip) {
  GanttChartState& s = fState;
  canvas.setFont(s.fFont);
  // The scale needs the current width before it is initialised on the next line, which happens
  // while its zoom level is still negative.
  s.fScale.fWidth = s.fClient.width;
  if (s.fScale.fZoomLevel < 0 && s.fProvider) s.fScale.initialise(s.fProvider, canvas);
  canvas.setPen({clWindow, 1, Ui::PenStyle::Clear});
  canvas.setBrush({clWindow, Ui::BrushStyle::Solid});
  canvas.fillRect({0, s.fHeaderHeight, s.fClient.width + 1, s.fClient.height + 1});
  if (clip.top < s.fHeaderHeight) paintHeader(canvas);
  if (s.fShowNonWorkingTime && s.fProvider) paintShading(canvas);
  paintGridLines(canvas);
  paintTodayLine(canvas);
  if (!s.fProvider) return;
  // Must come before bars, links and labels, since GanttGeometry indexes these arrays without
  // checking bounds.
  s.fProvider->rowHeights(s.fRowHeights, s.fRowTops);
  if (s.fRowHeights.size() == 0 || s.fRowTops.size() == 0) return;
  // After rows were removed the old top line could lie past the end of fRowTops, and rowTop reads
  // that entry for every line.
  if (s.fTopLine >= static_cast<int>(s.fRowHeights.size())) s.fTopLine = 0;
  paintBars(canvas);
  canvas.save();
  // Links coming from lines above the screen have points at header height; the clip keeps them
  // from painting over the header.
  canvas.excludeClipRect({0, 0, s.fClient.width, s.fHeaderHeight});
  paintLinks(canvas);
  if (s.fShowLabels) paintLabels(canvas);
  canvas.restore();
}

void GanttPainter::paintHeader(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  const TimeScale& ts = s.fScale;
  int width = s.fClient.width, header = s.fHeaderHeight;
  canvas.setBrush({s.fHeaderColor, Ui::BrushStyle::Solid});
  canvas.fillRect({1, 1, width - 1, header});
  Ui::Rect frame{0, 0, width, header};
  canvas.frame3D(frame, clWhite, clGray, lineWidth());
  canvas.setPen({clBlack, lineWidth()});
  canvas.moveTo(2, header / 2);
  canvas.lineTo(width - 2, header / 2);
  canvas.moveTo(2, header);
  canvas.lineTo(width - 2, header);

  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  int x0 = ts.originX();
  int limit = width - 2;
  for (int row = 0; row < 2; ++row) {
    bool lower = row == 0;
    const TimeScaleUnit& unit = lower ? ts.fMinorUnit : ts.fMajorUnit;
    const std::string& format = lower ? ts.fMinorFormat : ts.fMajorFormat;
    // A unit without a positive length cannot be stepped through, so its row stays empty while the
    // other is still drawn.
    if (TimeScale::unitMinutes(unit) <= 0) continue;
    int textTop = lower ? header / 2 + 1 : 1;
    int clipTop = textTop, clipBottom = lower ? header - 1 : header / 2 - 1;
    int sepTop = lower ? header / 2 + 1 : 1, sepBottom = lower ? header - 2 : header / 2;
    // Starts at the tick at or before the origin, so a cell cut by the left edge still gets its
    // label; x may be negative here.
    GDateTime d = TimeScale::floorToTick(unit, ts.fOrigin);
    int x = ts.dateToX(d) - x0;
    while (x < limit) {
      GDateTime next = TimeScale::nextTick(unit, d);
      // Without this guard a tick that does not advance would loop forever.
      if (next <= d) break;
      int prev = x;
      x = ts.dateToX(next) - x0;
      std::string label = Ui::formatDateTime(format, d.toTDateTime());
      // Centres on the whole cell, not its visible part: a cell from -40 to 60 has its label
      // around 10, and the rectangle below clips what falls outside.
      int left = prev + (x - prev) / 2 - canvas.textWidth(label) / 2;
      Ui::Rect r{prev < 2 ? 2 : prev + 1, clipTop, std::min(x, limit) - 1, clipBottom};
      if (!r.isEmpty()) canvas.textRect(r, left, textTop, label);
      if (x < limit) {
        canvas.moveTo(x, sepTop);
        canvas.lineTo(x, sepBottom);
      }
      d = next;
    }
  }
  canvas.setBackgroundMode(Ui::BackgroundMode::Opaque);
}

// Steps through minor ticks, and on the first one without working time asks the provider for the
// limits of the whole idle stretch and fills it in one go. newRun keeps the remaining ticks of
// that stretch from filling it again; a tick with working time sets it anew.
void GanttPainter::paintShading(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  const TimeScale& ts = s.fScale;
  CalendarGraphDataProvider& p = *s.fProvider;
  if (TimeScale::unitMinutes(ts.fMinorUnit) <= 0) return;
  Ui::Brush saved = canvas.brush();
  canvas.setBrush({s.fShadeColor, Ui::BrushStyle::Solid});
  int x0 = ts.originX();
  int limit = s.fClient.width - 2;
  // Begins one tick earlier than the origin needs, so idle time reaching in from the left is
  // noticed.
  GDateTime d = TimeScale::floorToTick(ts.fMinorUnit, TimeScale::previousTick(ts.fMinorUnit, ts.fOrigin));
  int x = ts.dateToX(d) - x0;
  bool newRun = true;
  try {
    while (x < limit) {
      GDateTime next = TimeScale::nextTick(ts.fMinorUnit, d);
      if (next <= d) break;
      x = ts.dateToX(next) - x0;
      GTimeDuration w = p.workingTime(d, next);
      if (w > GTimeDuration()) {
        newRun = true;
      } else if (newRun) {
        GDateTime start, end, ignored;
        // One call supplies the start of working time that closes the gap on the right, the other
        // the end of working time that opens it on the left. The value not needed goes to ignored.
        p.findWorkingInterval(next, start, ignored, true);
        p.findWorkingInterval(d, ignored, end, false);
        int right = ts.dateToX(start) - x0;
        int left = ts.dateToX(end) - x0;
        if (left < 2) left = 1;
        // A gap reaching the right margin is filled up to the full width, and x = right then ends
        // the loop.
        if (right >= limit) right = s.fClient.width;
        canvas.fillRect({left, s.fHeaderHeight + 1, right, s.fClient.height});
        newRun = false;
        x = right;
      }
      d = next;
    }
  } catch (const Vexil::Exceptions::UserException& e) {
    // A calendar without any working time: paint the chart unshaded.
    if (!s.fShadingFailed) VTRACE(1, "Gantt shading left out: %s", e.what());
    // The flag limits the trace to the first failure; shading is still tried at each paint.
    s.fShadingFailed = true;
  }
  // Reached after a caught exception as well, so the caller gets its brush back either way.
  canvas.setBrush(saved);
}

void GanttPainter::paintGridLines(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  const TimeScale& ts = s.fScale;
  if (TimeScale::unitMinutes(ts.fMajorUnit) <= 0) return;
  int x0 = ts.originX();
  int limit = s.fClient.width - 2;
  GDateTime d = TimeScale::floorToTick(ts.fMajorUnit, ts.fOrigin);
  for (int x = ts.dateToX(d) - x0; x < limit;) {
    // The first tick may lie left of the view and is skipped, though the loop still steps on from
    // it.
    if (x >= 0) verticalDots(canvas, s, x, s.fHeaderHeight, s.fClient.height - 2, clGray, 1, 1);
    GDateTime next = TimeScale::nextTick(ts.fMajorUnit, d);
    if (next <= d) break;
    d = next;
    x = ts.dateToX(d) - x0;
  }
}

void GanttPainter::paintTodayLine(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  int x = s.fScale.dateToX(GDateTime::now()) - s.fScale.originX();
  if (x >= 0 && x < s.fClient.width)
    verticalDots(canvas, s, x, s.fHeaderHeight, s.fClient.height - 2, clBlack, 2, 1);
}

// Starts at the top line and stops at the first row below the client area. Lines that aren't tasks
// keep their row but get no bar. A summary value other than 0 or 1 draws no body, yet its
// milestones still appear.
void GanttPainter::paintBars(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  CalendarGraphDataProvider& p = *s.fProvider;
  GanttGeometry g(s);
  const int width = lineWidth();
  int n = std::min(p.lineCount(), g.lineCount());
  if (g.totalHeight() < g.bodyHeight())
    s.fVScrollMax = 0;
  else
    s.fVScrollMax = n - g.lastVisibleLine(0) + (s.fScale.fHasHorizontalRange ? 0 : 1);
  for (int line = s.fTopLine; line < n; ++line) {
    if (g.rowTop(line) >= s.fClient.height) break;
    if (!p.isTaskLine(line)) continue;
    GanttGeometry::Bar b = g.bar(line);
    if (b.summary == 0) {
      canvas.setBrush({b.color, Ui::BrushStyle::Solid});
      if (b.hasActual) {
        frameRect(canvas, b.outline(), width);
        canvas.fillRect(b.actualFill());
        // The hatching covers the time from the actual end to the estimate; if the estimate is not
        // later, there is nothing left to show.
        if (b.xae < b.xl) {
          canvas.setPen({b.color, width});
          canvas.setBrush({b.color, Ui::BrushStyle::BDiagonal});
          canvas.setBackgroundMode(Ui::BackgroundMode::Opaque);
          canvas.setBackgroundColor(clWhite);
          canvas.rectangle(b.hatch());
        }
      } else {
        canvas.fillRect(b.plainFill());
      }
    } else if (b.summary == 1) {
      canvas.setPen({b.color, width});
      canvas.setBrush({b.color, Ui::BrushStyle::Solid});
      std::vector<Ui::Point> shape = b.summaryShape();
      if (b.hasActual) {
        // polyline does not close the shape, so the first point is added again at the end.
        shape.push_back(shape.front());
        canvas.polyline(shape);
        canvas.fillRect(b.summaryActualFill());
        if (b.xae < b.xl) {
          canvas.setBrush({b.color, Ui::BrushStyle::FDiagonal});
          canvas.setBackgroundMode(Ui::BackgroundMode::Opaque);
          canvas.setBackgroundColor(clWhite);
          canvas.rectangle(b.summaryHatch());
        }
      } else {
        canvas.polygon(shape);
      }
    }
    // Drawn after the bar so the diamonds lie on top. Kind 1 marks both ends, 2 just the start and
    // 3 just the end.
    if (b.milestone >= 1 && b.milestone <= 3) {
      canvas.setPen({clBlack, s.fPenWidth});
      canvas.setBrush({clWhite, Ui::BrushStyle::Solid});
      auto draw = [&](int at) {
        auto pts = b.diamond(at);
        canvas.polygon({pts.begin(), pts.end()});
      };
      if (b.milestone != 3) draw(b.xs);
      if (b.milestone != 2) draw(b.xe);
    }
  }
}

// Returning true keeps the walk going to the last link. As lines come in ascending order, links of
// later lines cover those of earlier ones.
void GanttPainter::paintLinks(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  GanttGeometry g(s);
  const int width = lineWidth();
  g.walkLinks([&](const GanttGeometry::LinkRoute& r) {
    canvas.setPen({r.color, width});
    canvas.setBrush({r.color, Ui::BrushStyle::Solid});
    canvas.polyline(r.points);
    canvas.polygon({r.arrow.begin(), r.arrow.end()});
    return true;
  });
}

void GanttPainter::paintLabels(Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  CalendarGraphDataProvider& p = *s.fProvider;
  GanttGeometry g(s);
  int n = std::min(p.lineCount(), g.lineCount());
  canvas.setPen({clBlack, lineWidth()});
  for (int line = s.fTopLine; line < n; ++line) {
    if (g.rowTop(line) >= s.fClient.height) break;
    if (!p.isTaskLine(line)) continue;
    std::string text = toStdText(p.labelText(line, false));
    if (text.empty()) continue;
    // The two extra letters widen the box as padding around the text and scale with the font. The
    // text itself is then centred by its own width.
    GanttGeometry::Label l = g.labelBox(line, canvas.textWidth(text + "WW"), canvas.textHeight(text));
    canvas.setBrush({clWhite, Ui::BrushStyle::Solid});
    canvas.rectangle(l.box);
    canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
    int left = l.text.left + (l.text.width() - canvas.textWidth(text)) / 2;
    canvas.textRect(l.text, left, l.text.top, text);
    canvas.setBackgroundMode(Ui::BackgroundMode::Opaque);
  }
}

// Scales the state in place, so the factors apply to whatever heights it holds at the time of the
// call. Load the screen layout first, then prepare it for print.
void GanttPainter::preparePrint(double xScale, double fontScale, int screenPixelsPerInch) {
  GanttChartState& s = fState;
  s.fHeaderHeight = static_cast<int>(s.fHeaderHeight * fontScale);
  int top = 0;
  for (unsigned i = 0; i < s.fRowHeights.size(); ++i) {
    // At 2.5 a row of 20 becomes 51. The tops are rebuilt as running sums, here 0, 51, 102,
    // because scaling them separately would let rounding open gaps or overlaps.
    s.fRowHeights[i] = static_cast<int>(fontScale * s.fRowHeights[i] + 1);
    if (i < s.fRowTops.size()) s.fRowTops[i] = top;
    top += s.fRowHeights[i];
  }
  // Takes one pixel off before scaling and adds it back after: 18 at 2.5 gives 17 x 2.5 + 1 =
  // 43.5, cut to 43.
  s.fLineHeight = static_cast<int>(fontScale * (s.fLineHeight - 1) + 1);
  s.fFont.height = static_cast<int>(s.fFont.height * fontScale);
  s.fPrinting = true;
  s.fPrintXScale = xScale;
  s.fPrintFontScale = fontScale;
  // The time scale holds its own copy of the print settings; both copies must agree, or dates and
  // rows would be laid out for different devices.
  s.fScale.fPrinting = true;
  s.fScale.fPrintXScale = xScale;
  s.fScale.fPrintFontScale = fontScale;
  // Every line of the chart as wide as the table's rules beside it; taken
  // afresh, so a second layout does not widen it again.
  s.fPenWidth = Ui::printedLineWidth(xScale, screenPixelsPerInch, s.fPrintPenInches);
}

// Takes over measures, units, formats, zoom, period and origin, but keeps this state's own font
// and client size. The derived scale values are worked out again for them instead of being copied.
void GanttPainter::assignFrom(const GanttChartState& other, Ui::Canvas& canvas) {
  GanttChartState& s = fState;
  s.fHeaderHeight = other.fHeaderHeight;
  s.fLineHeight = other.fLineHeight;
  s.fRowHeights = other.fRowHeights;
  s.fRowTops = other.fRowTops;
  s.fScale.fMajorUnit = other.fScale.fMajorUnit;
  s.fScale.fMajorFormat = other.fScale.fMajorFormat;
  s.fScale.fMinorUnit = other.fScale.fMinorUnit;
  s.fScale.fMinorFormat = other.fScale.fMinorFormat;
  s.fScale.fZoomLevel = other.fScale.fZoomLevel;
  s.fScale.fPeriodStart = other.fScale.fPeriodStart;
  s.fScale.fPeriodEnd = other.fScale.fPeriodEnd;
  s.fShadeColor = other.fShadeColor;
  s.fScale.fOrigin = other.fScale.fOrigin;
  // computeScale gets the canvas, so this state's font must be selected and the copied units and
  // formats in place before it runs.
  canvas.setFont(s.fFont);
  s.fScale.computeScale(canvas);
  // Set before updateHorizontalRange so the range is worked out with this chart's width, not the
  // other's.
  s.fScale.fWidth = s.fClient.width;
  s.fScale.updateHorizontalRange();
  // Needs a provider on both sides; without one, the layout is still copied and the data left
  // alone.
  if (s.fProvider && other.fProvider) s.fProvider->assignFrom(other.fProvider);
  s.fShowNonWorkingTime = other.fShowNonWorkingTime;
  s.fShowLabels = other.fShowLabels;
}
