// The summary layout editor's elements apart from their widgets: kinds and
// their rules, creation order, selection and the current element, moving
// and resizing (never past the origin marker, never below 2 pixels), the
// drag step, names, z-order, the rubber band, alignment and scaling, and
// the mapping to and from a stored design.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>
#include <vector>

class AccountExtraParamDescr;
class SummaryReportDesign;

namespace SummaryLayout {

enum Kind : int {
  kLabel = 0,
  kEdit,
  kMemo,
  kComboBox,
  kCheckBox,
  kCalendar,
  kTimePicker,
  kNumeric,
  kRadioGroup,
  kGroupBox,
  kPanel,
  kKindCount
};
const char* kindName(int kind);
bool widthResizable(int kind);
bool heightResizable(int kind);
// The default size of the box kinds (a Label takes its caption's size).
QSize defaultSize(int kind);

// The Param entries before the custom details.
inline constexpr int kFirstCustomParam = 6;
const char* standardParamName(int param);  // 0 "<Static Text>" .. 5

// 0 up to 4 pixels, else d rounded toward zero to a multiple of 4.
int dragStep(int d);

// What a left press at (x, y) inside a w x h element of the kind starts.
struct DragMode {
  bool moving = false, width = false, height = false, corner = false;
};
DragMode pressMode(int kind, int x, int y, int w, int h);

struct Element {
  int id = 0;  // stable while the editor lives
  int kind = kLabel;
  QRect rect;  // in the design area's client coordinates
  std::string name, text, items;
  int param = 0;
  bool bound = false;
  bool selected = false;
};

class LayoutModel {
public:
  // The origin marker's position: where the content's (0, 0) stands.
  QPoint origin() const { return fOrigin; }
  // Scrolling moves the marker and every element with it.
  void setOrigin(QPoint origin);

  const std::vector<Element>& elements() const { return fElements; }
  Element* find(int id);
  const Element* find(int id) const;
  int indexOf(int id) const;
  // Bottom to top.
  const std::vector<int>& zOrder() const { return fZOrder; }

  // A new element at the point, named after its kind and their count; its
  // text is its name for a placed element.
  Element& add(int kind, QPoint topLeft, QSize size);
  int countOfKind(int kind) const;
  void clear();

  int current() const { return fCurrent; }
  void setCurrent(int id) { fCurrent = id; }
  // The editor's answer to a press on an element (see the element rules).
  void selectElement(int id, bool extend, bool pickOther);
  void deselectAll();
  void selectAll();
  std::vector<int> selectedIds() const;
  // The band's corners in client coordinates, either way round: elements
  // meeting it are selected, the others not; the first selected becomes
  // current. False when none was met.
  bool selectInBand(QPoint a, QPoint b);

  // what: 0 left, 1 top, 2 width, 3 height.
  void moveSelectedBy(int what, int delta);
  void deleteSelected();
  void sendSelectedToBack();
  void bringSelectedToFront();

  // Empty or taken names are refused (false, nothing changes).
  bool rename(int id, const std::string& name);

private:
  QPoint fOrigin;
  std::vector<Element> fElements;
  std::vector<int> fZOrder;
  int fCurrent = 0;  // 0: none
  int fNextId = 1;
};

// ---- alignment and scaling ----

// The editor's working values, kept from one alignment to the next.
struct AlignState {
  int minTop = 0, maxTop = 0, minLeft = 0, maxLeft = 0, hStep = 0, vStep = 0, count = 0;
};
// hor: 0 no change, 1 lefts, 2 centres, 3 rights, 4 space equally; ver the
// same for tops, centres, bottoms. Without a current element the first
// selected one is the reference.
void align(LayoutModel& model, AlignState& state, int hor, int ver);
// Scales every element about the origin marker; sizes below 14 become 14.
// A factor below 1 is refused (false, nothing changes).
bool scale(LayoutModel& model, int factor);

// ---- the stored design ----

// Descriptors in Param order (entries 6 and on).
using DescriptorList = std::vector<AccountExtraParamDescr*>;
// Every stored element as a Label, positions plus the origin; labelSize is
// not used (stored sizes win).
void loadDesign(LayoutModel& model, const SummaryReportDesign& design, const DescriptorList& descriptors);
// Replaces the stored elements (inside the caller's transaction).
void saveDesign(const LayoutModel& model, SummaryReportDesign& design, const DescriptorList& descriptors);

}  // namespace SummaryLayout
