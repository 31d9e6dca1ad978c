#include "DesignControls.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "Ui/Components.h"
#include "Ui/QtCanvas.h"
#include "Ui/QtConvert.h"
#include "Ui/QtInput.h"

using namespace Ui::Colors;

Fedit::Fedit(QWidget* parent) : QFrame(parent) {
  Ui::registerComponent(this, "", "Fedit");
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setMouseTracking(true);
  setCursor(Ui::toQtCursor(Ui::Cursor::SizeAll));
}

void Fedit::setCaption(const QString& caption) {
  fCaption = caption;
  update();
}

// The last 3 pixels count as an edge: at width 100 these are x 97 to 99. One-line and drop-down
// fields stretch in width only, multi-line fields in both directions, and other kinds can only be
// moved.
Ui::Cursor Fedit::cursorFor(int kind, int w, int h, int x, int y) {
  bool right = x > w - 4;
  bool bottom = y > h - 4;
  switch (kind) {
    case kOneLine:
    case kDropDown:
      return right ? Ui::Cursor::SizeWE : Ui::Cursor::SizeAll;
    case kMultiLine:
      if (right && bottom) return Ui::Cursor::SizeNWSE;
      if (right) return Ui::Cursor::SizeWE;
      if (bottom) return Ui::Cursor::SizeNS;
      return Ui::Cursor::SizeAll;
    default:
      return Ui::Cursor::SizeAll;
  }
}

void Fedit::paintFieldLook(Ui::Canvas& canvas) {
  int w = width(), h = height();
  canvas.setBrush({clWhite, Ui::BrushStyle::Solid});
  canvas.fillRect({0, 0, w, h});
  canvas.setPen({clGray});
  canvas.polyline({{0, h - 1}, {0, 0}, {w - 1, 0}});
  canvas.setPen({clBlack});
  canvas.polyline({{1, h - 2}, {1, 1}, {w - 2, 1}});
  Ui::Font font;
  QFont qf = this->font();
  font.name = qf.family().toStdString();
  // Qt reports a pixel size of -1 for a font set in points, so the point size is used then. A
  // pixel size is passed on as a negative height.
  if (qf.pixelSize() > 0) font.height = -qf.pixelSize();
  else font.setSize(qf.pointSize());
  font.color = clBlack;
  canvas.setFont(font);
  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  canvas.textOut(fTextOffset, fTextOffset + 1, fCaption.toStdString());
  // The light edges come after the caption, so a text that runs too far is covered by them.
  canvas.setPen({clWhite});
  canvas.polyline({{0, h - 1}, {w - 1, h - 1}, {w - 1, 0}});
  canvas.setPen({clSilver});
  canvas.polyline({{1, h - 2}, {w - 2, h - 2}, {w - 2, 1}});
  if (fDropButton) {
    canvas.setPen({clSilver});
    canvas.moveTo(w - 18, 2);
    canvas.lineTo(w - 18, h - 2);
    canvas.setPen({clBlack});
    canvas.polyline({{w - 2, 2}, {w - 2, h - 2}, {w - 17, h - 2}});
  }
}

void Fedit::paintEvent(QPaintEvent* event) {
  if (!hasFieldLook()) {
    QFrame::paintEvent(event);
    return;
  }
  QPainter painter(this);
  Ui::QtCanvas canvas(painter);
  paintFieldLook(canvas);
}

void Fedit::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  setCursor(Ui::toQtCursor(cursorFor(fKind, width(), height(), p.x(), p.y())));
  QFrame::mouseMoveEvent(event);
}

Fchbox::Fchbox(QWidget* parent) : Fedit(parent) {
  Ui::registerComponent(this, "", "Fchbox");
  fKind = kCheckBox;
  fTextOffset = 0;
  resize(15, 15);
}

Fcombohbox::Fcombohbox(QWidget* parent) : Fedit(parent) {
  Ui::registerComponent(this, "", "Fcombohbox");
  fKind = kDropDown;
  fDropButton = true;
}

FLine::FLine(QWidget* parent) : Fedit(parent) {
  Ui::registerComponent(this, "", "FLine");
  fKind = kLine;
  fTextOffset = 0;
  setLineWidth(1);
  resize(width(), 2);
}

void FLine::paintEvent(QPaintEvent* event) {
  // A line shows no text, so a caption set on it is dropped at the next paint.
  fCaption.clear();
  QFrame::paintEvent(event);
}

FLabel::FLabel(QWidget* parent) : Fedit(parent) {
  Ui::registerComponent(this, "", "FLabel");
  fKind = kLabel;
  fTextOffset = 0;
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(false);
  fMeasure = new QLabel(this);
  fMeasure->hide();
}

// The label takes the size of its text on its first paint only.
void FLabel::paintEvent(QPaintEvent* event) {
  // Measuring waits until the first paint, when caption and font have normally been set. A caption
  // changed later keeps the old size and is drawn within it.
  if (fResizePending) {
    fResizePending = false;
    fMeasure->setFont(font());
    fMeasure->setText(fCaption);
    fMeasure->adjustSize();
    resize(fMeasure->size());
  }
  QFrame::paintEvent(event);
  QPainter p(this);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fCaption);
}

// Types 2, 4 and 5 share the drop-down look, and an unknown type falls back to a one-line field.
// The new control belongs to the given parent.
Fedit* createDesignControl(int detailType, QWidget* parent) {
  switch (detailType) {
    case 1: {
      auto* e = new Fedit(parent);
      e->fKind = Fedit::kMultiLine;
      return e;
    }
    case 2: case 4: case 5:
      return new Fcombohbox(parent);
    case 3: {
      auto* c = new Fchbox(parent);
      QFont f = c->font();
      f.setPointSize(12);
      c->setFont(f);
      // The check box has no tick drawing of its own: the tick is a caption character, which is
      // why its font is set to 12 points.
      c->setCaption(QString::fromUtf8("\u2713"));
      return c;
    }
    default:
      return new Fedit(parent);
  }
}
