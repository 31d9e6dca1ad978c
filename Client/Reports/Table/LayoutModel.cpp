/*
 * Holds the elements of a summary report layout in memory and turns them into a stored design and
 * back. loadDesign empties the model and adds one element per stored one; the editing functions
 * change rectangles, selection and stacking; saveDesign rebuilds the stored elements. Elements
 * keep their order of creation, while stacking is a separate list of ids, so both must be updated
 * when an element comes or goes. Rectangles include the origin, which is added on loading and
 * taken off on saving. A current id of 0 means that there is none.
 */
#include "LayoutModel.h"

#include <algorithm>

#include "CustomDetails.h"
#include "DbReport.h"
#include "SharedLists.h"
#include "_OdbStorage.h"

namespace SummaryLayout {

namespace {

// Indexed by kind, so the order must match the kind constants. New elements take their names from
// here.
const char* const kKindNames[kKindCount] = {"Label",   "Edit",        "Memo",    "Combo Box",
                                            "Check Box", "Calendar",  "Time Picker", "Numeric",
                                            "Radio Group", "Group Box", "Panel"};
// Indexed by an element's parameter: entry 0 is plain text, and the entries after it are the
// standard details, each one above its stored kind. Custom details are numbered from
// kFirstCustomParam on.
const char* const kStandardParams[kFirstCustomParam] = {"<Static Text>", "Project Name", "Start Time",
                                                        "End Time", "Working Day Duration",
                                                        "Working Week Duration"};
constexpr int kMinimumSize = 2;
// Scaling has a larger lower limit than resizing by steps, which may go down to 2.
constexpr int kScaledMinimum = 14;

}  // namespace

// An unknown kind gives an empty text, so callers can build a string from the result without a
// null check.
const char* kindName(int kind) { return kind >= 0 && kind < kKindCount ? kKindNames[kind] : ""; }

bool widthResizable(int kind) { return kind != kCheckBox; }

// The other kinds keep their height; dragging, stepping and scaling all ask here.
bool heightResizable(int kind) {
  return kind == kLabel || kind == kMemo || kind == kRadioGroup || kind == kGroupBox || kind == kPanel;
}

QSize defaultSize(int kind) {
  if (kind == kCheckBox) return {13, 13};
  if (kind == kMemo || kind == kRadioGroup || kind == kGroupBox || kind == kPanel) return {100, 52};
  return {100, 21};
}

const char* standardParamName(int param) {
  return param >= 0 && param < kFirstCustomParam ? kStandardParams[param] : "";
}

// Ignores small movements and rounds larger ones toward zero to a multiple of 4: 4 gives 0, 7
// gives 4 and -10 gives -8.
int dragStep(int d) {
  if (d >= -4 && d <= 4) return 0;
  return d - d % 4;  // the remainder takes d's sign
}

// The last pixels at the right and bottom edges resize, the rest moves. At a width of 100 the
// right edge starts at x = 97. An edge whose size is fixed counts as inside, so a check box can
// only be moved.
DragMode pressMode(int kind, int x, int y, int w, int h) {
  DragMode m;
  if (x > w - 4) m.width = kind != kCheckBox;
  if (y > h - 4) m.height = heightResizable(kind);
  // The corner replaces the two single modes, so at most one flag is set in the result.
  if (m.width && m.height) {
    m.width = m.height = false;
    m.corner = true;
  }
  if (!m.width && !m.height && !m.corner) m.moving = true;
  return m;
}

// ---- LayoutModel ----

void LayoutModel::setOrigin(QPoint origin) {
  // The rectangles contain the origin, so all of them move by the difference; otherwise the saved
  // positions would change whenever the view scrolls.
  const QPoint delta = origin - fOrigin;
  for (Element& e : fElements) e.rect.translate(delta);
  fOrigin = origin;
}

// Returns null for an unknown id. The pointer leads into the vector, so it must not be kept across
// adding or deleting elements.
Element* LayoutModel::find(int id) {
  for (Element& e : fElements)
    if (e.id == id) return &e;
  return nullptr;
}

const Element* LayoutModel::find(int id) const { return const_cast<LayoutModel*>(this)->find(id); }

int LayoutModel::indexOf(int id) const {
  for (std::size_t i = 0; i < fElements.size(); ++i)
    if (fElements[i].id == id) return int(i);
  return -1;
}

// The new element goes on top of the stacking order. The returned reference is valid only until
// the next change to the vector's size.
Element& LayoutModel::add(int kind, QPoint topLeft, QSize size) {
  Element e;
  e.id = fNextId++;
  e.kind = kind;
  e.rect = QRect(topLeft, size);
  fElements.push_back(e);
  fZOrder.push_back(e.id);
  Element& added = fElements.back();
  // The count already includes the new element, so the first label is called "Label1".
  added.name = std::string(kindName(kind)) + std::to_string(countOfKind(kind));
  return added;
}

int LayoutModel::countOfKind(int kind) const {
  return int(std::count_if(fElements.begin(), fElements.end(), [kind](const Element& e) { return e.kind == kind; }));
}

// The origin and the next id are kept: a load that follows still places its elements correctly,
// and old ids are not given out again.
void LayoutModel::clear() {
  fElements.clear();
  fZOrder.clear();
  fCurrent = 0;
}

void LayoutModel::selectElement(int id, bool extend, bool pickOther) {
  // This mode ignores id and extend: it makes the first other selected element current, or none if
  // there is no other, and leaves the selection as it is.
  if (pickOther) {
    const int old = fCurrent;
    fCurrent = 0;
    for (Element& e : fElements)
      if (e.selected && e.id != old) {
        fCurrent = e.id;
        break;
      }
    return;
  }
  fCurrent = id;
  // The old selection is cleared before the new element is marked; the other way round the mark
  // would be lost.
  if (!extend) deselectAll();
  if (Element* e = find(id)) e->selected = true;
}

void LayoutModel::deselectAll() {
  for (Element& e : fElements) e.selected = false;
}

void LayoutModel::selectAll() {
  for (Element& e : fElements) e.selected = true;
}

std::vector<int> LayoutModel::selectedIds() const {
  std::vector<int> ids;
  for (const Element& e : fElements)
    if (e.selected) ids.push_back(e.id);
  return ids;
}

// Replaces the selection with the elements that overlap the band, whose corners may come in any
// order. The first hit in creation order becomes current; with no hit the current element stays
// and the result is false.
bool LayoutModel::selectInBand(QPoint a, QPoint b) {
  const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
  const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
  int first = 0;
  for (Element& e : fElements) {
    // The edges are computed as position plus size because QRect::right() is one less. Touching is
    // not enough: an element from 10 with width 20 ends at 30 and is missed by a band starting
    // there.
    const int r = e.rect.x() + e.rect.width(), btm = e.rect.y() + e.rect.height();
    e.selected = left < r && e.rect.x() < right && top < btm && e.rect.y() < bottom;
    if (e.selected && !first) first = e.id;
  }
  if (first) fCurrent = first;
  return first != 0;
}

// Chooses by number: 0 moves sideways, 1 up or down, 2 changes the width, 3 the height. Elements
// stop at the origin one by one, so a group pushed against it can lose its spacing.
void LayoutModel::moveSelectedBy(int what, int delta) {
  for (Element& e : fElements) {
    if (!e.selected) continue;
    switch (what) {
      case 0: e.rect.moveLeft(std::max(e.rect.x() + delta, fOrigin.x())); break;
      case 1: e.rect.moveTop(std::max(e.rect.y() + delta, fOrigin.y())); break;
      case 2:
        if (widthResizable(e.kind)) e.rect.setWidth(std::max(e.rect.width() + delta, kMinimumSize));
        break;
      case 3:
        if (heightResizable(e.kind)) e.rect.setHeight(std::max(e.rect.height() + delta, kMinimumSize));
        break;
      default: break;
    }
  }
}

void LayoutModel::deleteSelected() {
  // The loop runs over a copy of the ids, so elements can be erased meanwhile. The index is looked
  // up anew each time, as every erase shifts the elements behind it.
  for (const int id : selectedIds()) {
    fZOrder.erase(std::remove(fZOrder.begin(), fZOrder.end(), id), fZOrder.end());
    fElements.erase(fElements.begin() + indexOf(id));
  }
  fCurrent = 0;
}

void LayoutModel::sendSelectedToBack() {
  for (const int id : selectedIds()) {
    // Each id is put in front of the one before, so several selected elements end up in reverse
    // creation order: with 1 and 2 selected, 1 2 3 becomes 2 1 3.
    fZOrder.erase(std::remove(fZOrder.begin(), fZOrder.end(), id), fZOrder.end());
    fZOrder.insert(fZOrder.begin(), id);
  }
}

void LayoutModel::bringSelectedToFront() {
  // The selected elements end up on top in creation order, whatever their stacking was before:
  // with 1 and 2 selected, 1 2 3 becomes 3 1 2.
  for (const int id : selectedIds()) {
    fZOrder.erase(std::remove(fZOrder.begin(), fZOrder.end(), id), fZOrder.end());
    fZOrder.push_back(id);
  }
}

// Refuses an empty name, an unknown id and any name already in use, including the element's own
// present name.
bool LayoutModel::rename(int id, const std::string& name) {
  Element* e = find(id);
  if (!e || name.empty()) return false;
  for (const Element& other : fElements)
    if (other.name == name) return false;
  // An element without text takes the new name as its text; existing text is kept.
  if (e->text.empty()) e->text = name;
  e->name = name;
  return true;
}

// ---- alignment and scaling ----

void align(LayoutModel& model, AlignState& s, int hor, int ver) {
  std::vector<int> selected = model.selectedIds();
  // The current element is the reference, or else the first selected one. It counts for the limits
  // below even when it is not selected itself.
  const Element* c = model.find(model.current());
  if (!c && !selected.empty()) c = model.find(selected.front());
  if (!c) return;
  // A copy, because the reference element may be among those moved and the others must still align
  // to where it was.
  const QRect ref = c->rect;
  s.minTop = s.maxTop = ref.y();
  s.minLeft = s.maxLeft = ref.x();
  s.count = int(selected.size());
  for (const int id : selected) {
    const QRect r = model.find(id)->rect;
    s.minTop = std::min(s.minTop, r.y());
    s.maxTop = std::max(s.maxTop, r.y());
    s.minLeft = std::min(s.minLeft, r.x());
    s.maxLeft = std::max(s.maxLeft, r.x());
  }
  // With a single element the steps keep their old values, which does no harm: its index is 0, so
  // the step is multiplied away.
  if (s.count > 1) {
    // Lefts of 10, 25 and 50 give a step of 40 / 2 = 20 and places 10, 30 and 50. The division
    // drops the remainder, so the last element may end a little short of the old maximum.
    s.hStep = (s.maxLeft - s.minLeft) / (s.count - 1);
    s.vStep = (s.maxTop - s.minTop) / (s.count - 1);
  }
  if (hor != 0) {
    int i = 0;
    for (const int id : selected) {
      QRect& r = model.find(id)->rect;
      switch (hor) {
        case 1: r.moveLeft(ref.x()); break;
        case 2: r.moveLeft(ref.x() + ref.width() / 2 - r.width() / 2); break;
        case 3: r.moveLeft(ref.x() + ref.width() - r.width()); break;
        // Places are given out in creation order, not by present position, so elements may change
        // sides.
        case 4: r.moveLeft(s.minLeft + i * s.hStep); break;
        default: break;
      }
      ++i;
    }
  }
  // The vertical part works the same way; the limits taken above still hold, since the horizontal
  // moves leave the tops alone.
  if (ver != 0) {
    int i = 0;
    for (const int id : selected) {
      QRect& r = model.find(id)->rect;
      switch (ver) {
        case 1: r.moveTop(ref.y()); break;
        case 2: r.moveTop(ref.y() + ref.height() / 2 - r.height() / 2); break;
        case 3: r.moveTop(ref.y() + ref.height() - r.height()); break;
        case 4: r.moveTop(s.minTop + i * s.vStep); break;
        default: break;
      }
      ++i;
    }
  }
}

// Scales by a percentage, where 100 keeps positions and sizes above the minimum. Values below 1
// are refused with nothing changed.
bool scale(LayoutModel& model, int f) {
  if (f < 1) return false;
  const QPoint o = model.origin();
  for (const Element& e : model.elements()) {
    Element& m = *model.find(e.id);
    QRect r = m.rect;
    // Only the distance from the origin is scaled: with the origin at 10, a left of 30 goes to 40
    // at 150 percent and to 20 at 50 percent.
    const int left = r.x() + (r.x() - o.x()) * (f - 100) / 100;
    const int top = r.y() + (r.y() - o.y()) * (f - 100) / 100;
    int width = r.width(), height = r.height();
    if (widthResizable(m.kind)) width += (f - 100) * width / 100;
    if (heightResizable(m.kind)) height += (f - 100) * height / 100;
    // The minimum also applies to sizes that are not scaled, so a check box of 13 by 13 becomes 14
    // by 14.
    m.rect = QRect(left, top, std::max(width, kScaledMinimum), std::max(height, kScaledMinimum));
  }
  return true;
}

// ---- the stored design ----

void loadDesign(LayoutModel& model, const SummaryReportDesign& design, const DescriptorList& descriptors) {
  model.clear();
  const QPoint o = model.origin();
  for (std::uint32_t i = 0; i < design.elementCount(); ++i) {
    const SummaryReportElem* stored = design.elementAt(i);
    if (!stored) continue;
    // Whatever its stored type, an element is loaded as a label; text, binding and parameter then
    // tell the types apart.
    Element& e = model.add(kLabel, QPoint(stored->left() + o.x(), stored->top() + o.y()),
                           QSize(stored->width(), stored->height()));
    if (auto* text = dynamic_cast<const SummaryReportTextElem*>(stored)) e.text = text->caption().c_str();
    if (auto* custom = dynamic_cast<const SummaryReportCustomDetail*>(stored)) {
      e.bound = true;
      // The parameter is the descriptor's place in the list, so saving needs the list in the same
      // order. If the descriptor is not found, the element stays bound with its default parameter.
      for (std::size_t n = 0; n < descriptors.size(); ++n)
        if (descriptors[n] && descriptors[n]->getId() == custom->descriptorId()) e.param = kFirstCustomParam + int(n);
    } else if (auto* standard = dynamic_cast<const SummaryReportStandardDetail*>(stored)) {
      e.bound = true;
      // One is added because parameter 0 stands for static text; saveDesign takes it off again.
      e.param = standard->detailKind() + 1;
    }
    // Each element replaces the selection, so after loading the last one is both current and the
    // only one selected.
    model.selectElement(e.id, false, false);
  }
}

void saveDesign(const LayoutModel& model, SummaryReportDesign& design, const DescriptorList& descriptors) {
  // The stored elements are rebuilt from nothing, in creation order; the stacking order is not
  // written.
  design.clearElements();
  const QPoint o = model.origin();
  for (const Element& e : model.elements()) {
    SummaryReportElem* stored = nullptr;
    // Negative for static text and standard details. A custom parameter without a descriptor in
    // the list falls through both tests and is stored as a label with the element's text.
    const int custom = e.param - kFirstCustomParam;
    if (custom >= 0 && std::size_t(custom) < descriptors.size() && descriptors[std::size_t(custom)]) {
      auto* detail = new (design.storage()) SummaryReportCustomDetail(design.elementGroup());
      detail->setDescriptor(descriptors[std::size_t(custom)]);
      stored = detail;
    } else if (e.param >= 1 && e.param < kFirstCustomParam) {
      auto* detail = new (design.storage()) SummaryReportStandardDetail(design.elementGroup());
      detail->setDetailKind(std::uint16_t(e.param - 1));
      stored = detail;
    } else {
      auto* label = new (design.storage()) SummaryReportLabel(design.elementGroup());
      label->setLabel(e.text.c_str());
      stored = label;
    }
    // The origin is taken off again, so the stored position does not depend on where the view
    // stood.
    stored->setGeometry(e.rect.x() - o.x(), e.rect.y() - o.y(), e.rect.width(), e.rect.height());
    stored->setFlags(std::uint16_t(stored->flags() | 1));
    design.addElement(stored);
  }
}

}  // namespace SummaryLayout
