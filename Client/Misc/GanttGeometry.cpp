/*
 * Converts rows, dates and links of the chart state into client pixels, and pixels back into lines
 * and bars. Vertical positions come from the row arrays relative to fTopLine, horizontal ones from
 * the time scale minus its origin. Links are routed line by line and handed to a visitor, with an
 * index kept in the state to skip lines whose links cannot reach the screen. The bar, label and
 * link methods expect a provider to be set, while hitTestBar checks for one itself.
 */
#include "GanttGeometry.h"

#include <algorithm>
#include <cstdlib>

using Vexil::DateTime::GDateTime;

// The origin is read once here, so an instance must not outlive a horizontal scroll.
GanttGeometry::GanttGeometry(const GanttChartState& state)
    : fState(state), fX0(state.fScale.originX()) {}

int GanttGeometry::rowTop(int line) const {
  const auto& tops = fState.fRowTops;
  return tops[static_cast<unsigned>(line)] - tops[static_cast<unsigned>(fState.fTopLine)] + fState.fHeaderHeight;
}

int GanttGeometry::lineAtY(int y) const {
  int n = lineCount();
  if (n == 0) return -1;
  if (y < 0) return fState.fTopLine - 1;
  int base = fState.fRowTops[static_cast<unsigned>(fState.fTopLine)];
  // Rows are sorted by top: binary search for the last top at or above y.
  int lo = fState.fTopLine, hi = n - 1;
  while (lo < hi) {
    // Rounds up: with lo = 3 and hi = 4, rounding down would pick 3 again and the loop would not
    // end.
    int mid = (lo + hi + 1) / 2;
    if (fState.fRowTops[static_cast<unsigned>(mid)] - base <= y)
      lo = mid;
    else
      hi = mid - 1;
  }
  // A row owns the grid line below it.
  int top = fState.fRowTops[static_cast<unsigned>(lo)] - base;
  // With a row at 0 of height 20 and the next at 21, y = 20 still belongs to the first.
  if (y <= top + rowHeight(lo)) return lo;
  return -1;
}

int GanttGeometry::lastVisibleLine(int from) const {
  int n = lineCount();
  if (n == 0) return 0;
  if (from < 0) from = fState.fTopLine;
  int base = fState.fRowTops[static_cast<unsigned>(from)];
  int body = bodyHeight();
  int last = from;
  for (int line = from; line < n; ++line) {
    if (fState.fRowTops[static_cast<unsigned>(line)] - base >= body) break;
    last = line;
  }
  return last;
}

int GanttGeometry::pageUpLine(int from) const {
  if (from < 0 || from >= lineCount()) return 0;
  int left = bodyHeight();
  int line = from;
  while (line >= 0) {
    left -= rowHeight(line) + 1;
    if (left < 0) break;
    --line;
  }
  return line < 0 ? 0 : line + 1;
}

int GanttGeometry::totalHeight() const {
  int sum = 0;
  for (int line = 0; line < lineCount(); ++line) sum += rowHeight(line) + 1;
  return sum;
}

GanttGeometry::Bar GanttGeometry::bar(int line) const {
  CalendarGraphDataProvider& p = *fState.fProvider;
  Bar b;
  b.line = line;
  b.y = bandTop(line);
  b.h = fState.fLineHeight;
  b.f = b.h / 6;
  b.xs = x(p.plannedStart(line));
  b.xe = x(p.plannedEnd(line));
  b.xl = x(p.completionEstimate(line));
  int progress = p.progress(line);
  // The actual dates are read just for progress 1 and 2; otherwise xas and xae stay 0 and callers
  // must test hasActual first.
  b.hasActual = progress == 1 || progress == 2;
  if (b.hasActual) {
    b.xas = x(p.actualStart(line));
    b.xae = x(p.actualEnd(line));
  }
  b.summary = p.isSummary(line);
  b.milestone = p.milestoneKind(line);
  b.color = b.summary == 1 ? fState.stateColor(7) : fState.stateColor(p.barState(line));
  return b;
}

std::vector<Ui::Point> GanttGeometry::Bar::summaryShape() const {
  // Limits the slanted feet to the bar's length, so on a bar 4 pixels wide they don't run past the
  // opposite end. With y = 100 and h = 18, f is 3: the top is at 103, the inner edge at 110 and
  // the tips at 115.
  int w = std::min(2 * f, xe - xs);
  int r = static_cast<int>(y + h * 0.5 + 1);
  return {{xs, y + f}, {xe, y + f}, {xe, y + h - f}, {xe - w, r}, {xs + w, r}, {xs, y + h - f}};
}

// For y = 100, h = 18 and f = 3 this spans 105 to 109, inside the summary's body of 103 to 110.
Ui::Rect GanttGeometry::Bar::summaryActualFill() const {
  return {xas, y + f + f / 2 + 1, xae, static_cast<int>(h * 0.3 + (y + f) + 1)};
}

Ui::Rect GanttGeometry::Bar::summaryHatch() const {
  Ui::Rect r = summaryActualFill();
  return {xae, r.top, xl, r.bottom};
}

// Four f wide and h - 2f high around the given x: with h = 18 both are 12 pixels.
std::array<Ui::Point, 4> GanttGeometry::Bar::diamond(int at) const {
  int mid = static_cast<int>(h * 0.5 + y);
  return {{{at - 2 * f, mid}, {at, y + f}, {at + 2 * f, mid}, {at, y + h - f}}};
}

// The index lives in the state, so it outlasts these short-lived geometry objects. Lines are
// stored in ascending order, which walkLinks needs, and each range includes the line itself. The
// reference holds the new content after the next rebuild.
const GanttLinkReach& GanttGeometry::linkReach(int n) const {
  CalendarGraphDataProvider& p = *fState.fProvider;
  GanttLinkReach& reach = fState.fLinkReach;
  const std::uint64_t revision = p.linkRevision();
  if (reach.revision == revision && reach.lineCount == n) return reach;
  reach.clear();
  for (int i = 0; i < n; ++i) {
    int count = p.predecessorCount(i);
    if (count <= 0 || !p.isTaskLine(i)) continue;
    int lowest = i, highest = i;
    bool any = false;
    for (int k = 0; k < count; ++k) {
      int j = p.predecessorLine(i, k);
      if (j < 0 || j >= n) continue;
      lowest = std::min(lowest, j);
      highest = std::max(highest, j);
      any = true;
    }
    if (!any) continue;
    reach.lines.push_back(i);
    reach.lowest.push_back(lowest);
    reach.highest.push_back(highest);
  }
  reach.revision = revision;
  reach.lineCount = n;
  return reach;
}

// The same route object is refilled for each link, so a visitor must copy whatever it wants to
// keep.
bool GanttGeometry::routeLinksOf(int i, int n, int top, int last, LinkRoute& route,
                                 const std::function<bool(const LinkRoute&)>& visit) const {
  CalendarGraphDataProvider& p = *fState.fProvider;
  int count = p.predecessorCount(i);
  if (count <= 0 || !p.isTaskLine(i)) return true;
  int s = linkStub(fState.fLineHeight);
  int a = arrowSize(fState.fLineHeight);
  int xsi = x(p.plannedStart(i)), xei = x(p.plannedEnd(i));
  for (int k = 0; k < count; ++k) {
    int j = p.predecessorLine(i, k);
    if (j < 0 || j >= n) continue;
    // A link with both ends above or both below the screen cannot cross it.
    if ((i < top && j < top) || (i > last && j > last)) continue;
    route.line = i;
    route.k = k;
    route.type = p.linkType(i, k);
    route.color = p.linkColor(i, k);
    int yi = rowTop(i) + rowHeight(i) / 2;
    int yj = rowTop(j) + rowHeight(j) / 2;
    // Height of the detour, at the edge of line i's row that faces j. For a row at 100 of height
    // 20, yi is 110 and yd is 101 towards a line above or 121 towards one below.
    int yd = yi >= yj ? yi - rowHeight(i) / 2 + 1 : yi + rowHeight(i) / 2 + 1;
    int xsj = x(p.plannedStart(j)), xej = x(p.plannedEnd(j));
    auto& pts = route.points;
    pts.clear();
    int dir = -1;
    switch (route.type) {
      case 0: {
        int x1 = std::min(xsi - 1, xsj) - s;
        pts = {{xsi - 1, yi}, {x1, yi}, {x1, yj}, {xsj, yj}};
        break;
      }
      case 1: {
        int xr = xei + s;
        pts = {{xei, yi}, {xr, yi}};
        // The route must enter j's start from the left. With xei = 200, s = 9 and xsj = 150, xr is
        // 209, past 141, so the line turns back along yd to 141 first.
        if (xsj - s < xr) {
          pts.push_back({xr, yd});
          xr = xsj - s;
          pts.push_back({xr, yd});
        }
        pts.push_back({xr, yj});
        pts.push_back({xsj, yj});
        dir = 1;
        break;
      }
      case 2: {
        int xl = xsi - 1 - s;
        pts = {{xsi - 1, yi}, {xl, yi}};
        // Mirror of case 1: with xsi = 100, s = 9 and xej = 120, xl is 90, short of 129, so the
        // line crosses along yd to reach j's end from the right.
        if (xl < xej + s) {
          pts.push_back({xl, yd});
          xl = xej + s;
          pts.push_back({xl, yd});
        }
        pts.push_back({xl, yj});
        pts.push_back({xej, yj});
        break;
      }
      default: {
        int x1 = std::max(xei, xej) + s;
        pts = {{xei, yi}, {x1, yi}, {x1, yj}, {xej, yj}};
        dir = 1;
        break;
      }
    }
    Ui::Point tip = pts.front();
    // The tip touches line i; dir puts the base outside the bar, left of a start or right of an
    // end.
    route.arrow = {{tip, {tip.x + dir * a, tip.y - a}, {tip.x + dir * a, tip.y + a}}};
    if (!visit(route)) return false;
  }
  return true;
}

void GanttGeometry::walkLinks(const std::function<bool(const LinkRoute&)>& visit) const {
  CalendarGraphDataProvider& p = *fState.fProvider;
  int n = std::min(p.lineCount(), lineCount());
  int top = fState.fTopLine;
  int last = lastVisibleLine();
  LinkRoute route;
  // Line by line in ascending order, as links overlap. A provider that keeps
  // no link revision is read line by line; otherwise the lines above the
  // screen whose links reach down into it, every line on it, then the lines
  // below whose links reach up into it; no other line is read.
  if (p.linkRevision() == 0) {
    for (int i = 0; i < n; ++i)
      if (!routeLinksOf(i, n, top, last, route, visit)) return;
    return;
  }
  const GanttLinkReach& reach = linkReach(n);
  const std::size_t count = reach.lines.size();
  std::size_t at = 0;
  for (; at < count && reach.lines[at] < top; ++at)
    if (reach.highest[at] >= top && !routeLinksOf(reach.lines[at], n, top, last, route, visit)) return;
  for (int i = std::max(top, 0); i <= last && i < n; ++i)
    if (!routeLinksOf(i, n, top, last, route, visit)) return;
  for (; at < count; ++at)
    if (reach.lines[at] > last && reach.lowest[at] <= last &&
        !routeLinksOf(reach.lines[at], n, top, last, route, visit))
      return;
}

// Returns the first match in walk order, so the lower line number wins where links cross. The
// tolerance applies across a segment, not beyond its ends; line and k stay untouched without a
// hit.
bool GanttGeometry::linkAt(int px, int py, int& line, int& k) const {
  bool found = false;
  walkLinks([&](const LinkRoute& r) {
    for (size_t n = 1; n < r.points.size(); ++n) {
      Ui::Point a = r.points[n - 1], b = r.points[n];
      bool hit = false;
      if (a.x == b.x)
        hit = std::abs(px - b.x) <= 2 && py >= std::min(a.y, b.y) && py <= std::max(a.y, b.y);
      else if (a.y == b.y)
        hit = std::abs(py - b.y) <= 2 && px >= std::min(a.x, b.x) && px <= std::max(a.x, b.x);
      if (hit) {
        line = r.line;
        k = r.k;
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

// With a planned end at 200 and a measured width of 60, the box spans 213 to 278 and the text area
// 215 to 276.
GanttGeometry::Label GanttGeometry::labelBox(int line, int textWidthWithWW, int textHeight) const {
  int xe = x(fState.fProvider->plannedEnd(line));
  int top = rowTop(line) + (rowHeight(line) - textHeight) / 2;
  Ui::Rect r{xe + 8, top, xe + 8 + textWidthWithWW, top + textHeight};
  Label l;
  l.box = {r.left + 5, r.top - 1, r.right + 10, r.bottom + 1};
  l.text = {r.left + 7, r.top, r.right + 8, r.bottom};
  return l;
}

bool GanttGeometry::hitTestBar(int px, int py, int& line, int& zone) const {
  zone = 0;
  CalendarGraphDataProvider* p = fState.fProvider;
  if (!p || py <= fState.fHeaderHeight) return false;
  int l = lineAtY(py - fState.fHeaderHeight);
  if (l < 0 || l >= p->lineCount() || l >= lineCount() || !p->isTaskLine(l)) return false;
  GDateTime d = fState.fScale.xToDate(px + fX0);
  GDateTime start = p->plannedStart(l), end = p->plannedEnd(l);
  // The test is on dates and excludes the end, so a point left of the bar misses even within the 3
  // pixel edge zone.
  if (d < start || d >= end) return false;
  int xs = x(start), xe = x(end);
  // The start is tested first and wins on narrow bars: with xs = 100 and xe = 104, x = 103 is a
  // start hit.
  if (std::abs(xs - px) <= 3)
    zone = 1;
  else if (std::abs(xe - px) < 4)
    zone = 2;
  line = l;
  return true;
}
