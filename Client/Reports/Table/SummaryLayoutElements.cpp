/*
 * Draws the placeable elements of a summary layout as imitations of input controls and turns mouse
 * actions on them into callbacks. Each kind's constructor sets fKind, which selects the painting,
 * the cursor and the drag mode. A press records the drag mode and origin, moves report steps
 * through OnMoveBy, and the release clears the mode. The mouse handlers never change the geometry
 * themselves; that is left to the OnMoveBy handler.
 */
#include "SummaryLayoutElements.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "CommaText.h"
#include "LayoutModel.h"

using namespace SummaryLayout;

namespace {

const QColor kButtonFace(0xF0, 0xF0, 0xF0);
const QColor kWindow(Qt::white);
const QColor kShadow(0xA0, 0xA0, 0xA0);

// The glyphs at the right of the box kinds: 0 spin, 1 drop-down, 2 check
// box, 3 radio button; 18 x 21.
void drawGlyph(QPainter& p, int glyph, int x, int y) {
  // The caller's pen, brush and origin come back at restore, so glyphs can be drawn in the middle
  // of other painting.
  p.save();
  p.translate(x, y);
  p.setPen(Qt::black);
  switch (glyph) {
    case 0:
      p.fillRect(0, 0, 18, 21, kButtonFace);
      p.drawLine(9, 3, 6, 7), p.drawLine(9, 3, 12, 7);
      p.drawLine(9, 17, 6, 13), p.drawLine(9, 17, 12, 13);
      break;
    case 1: {
      p.fillRect(0, 0, 18, 21, kButtonFace);
      const QPoint arrow[3] = {{5, 8}, {13, 8}, {9, 13}};
      p.setBrush(Qt::black);
      p.drawPolygon(arrow, 3);
      break;
    }
    case 2:
      p.fillRect(0, 0, 13, 13, kWindow);
      p.drawRect(0, 0, 12, 12);
      p.drawLine(3, 6, 5, 9), p.drawLine(5, 9, 10, 3);
      break;
    case 3:
      p.fillRect(0, 0, 12, 12, kButtonFace);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(kWindow);
      p.drawEllipse(1, 1, 10, 10);
      break;
    default: break;
  }
  p.restore();
}

}  // namespace

UControl::UControl(QWidget* parent, const char* className) : Ui::TPanel(parent, "", className) {
  setCursor(Qt::SizeAllCursor);
  setFrameShape(QFrame::NoFrame);
  // Delivers move events with no button down, which the cursor change at the edges depends on.
  setMouseTracking(true);
  resize(100, 21);
  setAutoFillBackground(false);
}

UControl::~UControl() = default;

void UControl::setSelected(bool value) {
  fSelected = value;
  repaint();
}

void UControl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const int w = width(), h = height();
  if (fKind == kLabel) {
    // An unbound label's frame takes the background colour and so cannot be seen.
    p.setPen(fBound ? kShadow : palette().color(backgroundRole()));
    p.setBrush(palette().color(backgroundRole()));
    p.drawRect(0, 0, w - 1, h - 1);
    const QString text = QString::fromStdString(fText);
    // Setting the text asks for another paint, so it is done only when the text differs.
    if (fCaption && fCaption->text() != text) fCaption->setText(text);
  } else if (fKind == kPanel) {
    // A widget takes one active painter at a time, so this one closes while the base class paints
    // and reopens for the selection marks.
    p.end();
    setCaption(QString::fromStdString(fText));
    Ui::TPanel::paintEvent(event);
    p.begin(this);
  } else if (fKind == kRadioGroup || fKind == kGroupBox) {
    paintGroup(p);
  } else {
    paintBox(p);
  }
  if (fSelected) {
    // The marks come last, on top of the element. A 4 x 4 drawRect covers 5 pixels with its
    // outline: at width 100 the right marks fill columns 95 to 99.
    p.setPen(Qt::black);
    p.setBrush(Qt::gray);
    for (const QPoint& c : {QPoint(0, 0), QPoint(0, h - 5), QPoint(w - 5, 0), QPoint(w - 5, h - 5)})
      p.drawRect(c.x(), c.y(), 4, 4);
  }
}

void UControl::paintBox(QPainter& p) {
  const int w = width(), h = height();
  const bool plain = fKind == kEdit || fKind == kMemo;
  // Kinds other than edit and memo leave the right 18 pixels unfilled, the width of the spin and
  // drop-down glyphs.
  p.fillRect(0, 0, plain ? w : w - 18, h, kWindow);
  p.setPen(Qt::gray);
  p.drawLine(0, h - 1, 0, 0), p.drawLine(0, 0, w - 1, 0);
  p.setPen(Qt::black);
  p.drawLine(1, h - 2, 1, 1), p.drawLine(1, 1, w - 2, 1);
  p.setPen(Qt::white);
  p.drawLine(0, h - 1, w - 1, h - 1), p.drawLine(w - 1, h - 1, w - 1, 0);
  p.setPen(kButtonFace);
  p.drawLine(1, h - 2, w - 2, h - 2), p.drawLine(w - 2, h - 2, w - 2, 1);
  if (fKind != kCheckBox) {
    p.setPen(Qt::black);
    p.drawText(QRect(3, 3, w - 6, h - 6), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(fText));
  }
  // Drawn after the frame, so the glyph covers the frame's right end.
  if (fKind == kComboBox || fKind == kCalendar || fKind == kTimePicker) drawGlyph(p, 1, w - 18, 0);
  if (fKind == kNumeric) drawGlyph(p, 0, w - 18, 0);
  if (fKind == kCheckBox) drawGlyph(p, 2, 0, 0);
}

void UControl::paintGroup(QPainter& p) {
  const int w = width(), h = height();
  p.fillRect(0, 0, w, 5, palette().color(backgroundRole()));
  p.setBrush(Qt::NoBrush);
  p.setPen(Qt::white);
  p.drawRect(1, 5, w - 2, h - 6);
  p.setPen(Qt::gray);
  // Lies one pixel up and left of the white rectangle, which together look like an engraved line.
  p.drawRect(0, 4, w - 2, h - 6);
  const QString caption = QString::fromStdString(fText);
  // The bounding rectangle is relative to the baseline, so its top is negative. With a top of -12
  // the shift is 11 and the caption starts at -1, over the frame line that the fill then hides.
  const QRect text = p.fontMetrics().boundingRect(caption).translated(8, -1 - p.fontMetrics().boundingRect(caption).top());
  p.fillRect(text, kButtonFace);
  p.setPen(Qt::black);
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop, caption);
  if (fKind != kRadioGroup) return;
  const std::vector<std::string> lines = splitCommaText(fItems);
  if (lines.empty()) return;
  // Spreads the items evenly with a gap above the first: three items at height 100 give a step of
  // 25 and rows at 25, 50 and 75.
  const int step = h / int(lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = int(i + 1) * step;
    drawGlyph(p, 3, 8, y);
    p.drawText(24, y - 1 + p.fontMetrics().ascent(), QString::fromStdString(lines[i]));
  }
}

// Only the left button starts a drag, but any button selects. An unselected element is reported at
// once; a selected one pressed without Shift is reported only on release.
void UControl::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    const DragMode m = pressMode(fKind, at.x(), at.y(), width(), height());
    fMoving = m.moving;
    fResizingWidth = m.width;
    fResizingHeight = m.height;
    fResizingCorner = m.corner;
    fDragOrigin = at;
  }
  fNotifyOnUp = true;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (OnSelect) {
    if (!fSelected) {
      OnSelect(this, shift, false);
    } else if (shift) {
      setSelected(false);
      // Keeps the release from reporting the element as selected again right after Shift has
      // deselected it.
      fNotifyOnUp = false;
      OnSelect(this, true, true);
    }
  }
  event->accept();
}

void UControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int w = width(), h = height();
  // The grip is the last three pixels: at width 100, x from 97 to 99.
  const bool right = at.x() > w - 4, bottom = at.y() > h - 4;
  if (fKind == kCheckBox) setCursor(Qt::SizeAllCursor);
  else if (heightResizable(fKind))
    setCursor(right && bottom ? Qt::SizeFDiagCursor : right ? Qt::SizeHorCursor : bottom ? Qt::SizeVerCursor : Qt::SizeAllCursor);
  else setCursor(right ? Qt::SizeHorCursor : Qt::SizeAllCursor);

  if (fMoving) {
    // Cleared during the callbacks, so that a move event arriving while the element is being moved
    // does not start another step.
    fMoving = false;
    if (OnMoveBy) {
      // The first argument names what changes: 0 the horizontal and 1 the vertical position, 2 the
      // width, 3 the height. The origin stays put here because mouse coordinates are relative to
      // the element and travel with it.
      OnMoveBy(0, dragStep(at.x() - fDragOrigin.x()));
      OnMoveBy(1, dragStep(at.y() - fDragOrigin.y()));
    }
    fMoving = true;
  }
  if (fResizingWidth || fResizingCorner) {
    const int step = dragStep(at.x() - fDragOrigin.x());
    // When resizing, the top left corner stays, so the origin has to follow the pointer. It
    // advances by the step alone, and any distance dragStep leaves out counts towards the next
    // event.
    fDragOrigin.rx() += step;
    if (OnMoveBy) OnMoveBy(2, step);
    update();
  }
  if (fResizingHeight || fResizingCorner) {
    const int step = dragStep(at.y() - fDragOrigin.y());
    fDragOrigin.ry() += step;
    if (OnMoveBy) OnMoveBy(3, step);
    update();
  }
  event->accept();
}

void UControl::mouseReleaseEvent(QMouseEvent* event) {
  fMoving = fResizingWidth = fResizingHeight = fResizingCorner = false;
  if (OnSelect && fNotifyOnUp) OnSelect(this, true, false);
  fNotifyOnUp = true;
  event->accept();
}

// ---- the kinds ----

Flabel::Flabel(QWidget* parent) : UControl(parent, "Flabel") {
  fKind = kLabel;
  fHeightResizable = true;
  fCaption = new QLabel(this);
  fCaption->setText(QStringLiteral("Label22"));
  fCaption->adjustSize();
  // The element takes the size of its one-line starting text, measured before word wrap is
  // switched on.
  resize(fCaption->size());
  fCaption->setGeometry(rect());
  fCaption->setWordWrap(true);
  fCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fCaption->setAttribute(Qt::WA_TranslucentBackground);
  // A press on the text is a press on the element.
  fCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {
// Runs in the body of each kind's constructor, after UControl's, so the size set here replaces the
// general 100 x 21.
template <class T>
void boxDefaults(T& e, int kind, QColor colour) {
  e.fKind = kind;
  const QSize size = defaultSize(kind);
  e.resize(size);
  e.fWidthResizable = widthResizable(kind);
  e.fHeightResizable = heightResizable(kind);
  QPalette pal = e.palette();
  pal.setColor(e.backgroundRole(), colour);
  e.setPalette(pal);
}
}  // namespace

Fmemo::Fmemo(QWidget* parent) : UControl(parent, "Fmemo") { boxDefaults(*this, kMemo, kWindow); }
Fcombobox::Fcombobox(QWidget* parent) : UControl(parent, "Fcombobox") { boxDefaults(*this, kComboBox, kWindow); }
Fcheckbox::Fcheckbox(QWidget* parent) : UControl(parent, "Fcheckbox") { boxDefaults(*this, kCheckBox, kWindow); }
Fcalendar::Fcalendar(QWidget* parent) : UControl(parent, "Fcalendar") { boxDefaults(*this, kCalendar, kWindow); }
Ftimepicker::Ftimepicker(QWidget* parent) : UControl(parent, "Ftimepicker") {
  boxDefaults(*this, kTimePicker, kWindow);
}
Fnumenic::Fnumenic(QWidget* parent) : UControl(parent, "Fnumenic") { boxDefaults(*this, kNumeric, kWindow); }
Fradiogroup::Fradiogroup(QWidget* parent) : UControl(parent, "Fradiogroup") {
  boxDefaults(*this, kRadioGroup, kButtonFace);
}
Fgroupbox::Fgroupbox(QWidget* parent) : UControl(parent, "Fgroupbox") { boxDefaults(*this, kGroupBox, kButtonFace); }
FPanel::FPanel(QWidget* parent) : UControl(parent, "FPanel") {
  boxDefaults(*this, kPanel, kButtonFace);
  // Turns on again the frame and background fill that UControl's constructor switched off; a panel
  // is painted by the base class.
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
}

// A kind without a case, kEdit among them, gives a plain UControl and never null. A non-null
// parent owns the element.
UControl* createElement(int kind, QWidget* parent) {
  switch (kind) {
    case kLabel: return new Flabel(parent);
    case kMemo: return new Fmemo(parent);
    case kComboBox: return new Fcombobox(parent);
    case kCheckBox: return new Fcheckbox(parent);
    case kCalendar: return new Fcalendar(parent);
    case kTimePicker: return new Ftimepicker(parent);
    case kNumeric: return new Fnumenic(parent);
    case kRadioGroup: return new Fradiogroup(parent);
    case kGroupBox: return new Fgroupbox(parent);
    case kPanel: return new FPanel(parent);
    default: return new UControl(parent);
  }
}
