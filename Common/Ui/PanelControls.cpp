/*
 * Thin Qt widgets that register themselves as named components in their constructors. The panel
 * draws its caption over the frame, and the bevel maps its shapes to frame shapes. The image keeps
 * the source picture and derives the shown pixmap from it in refresh(). A tab sheet stores no
 * caption or visibility of its own: it asks its page control by index each time.
 */
#include "PanelControls.h"

#include <QPainter>

#include "Color.h"
#include "Components.h"
#include "QtConvert.h"

namespace Ui {

TPanel::TPanel(QWidget* parent, std::string_view name, const char* className) : QFrame(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  registerComponent(this, name, className);
}

void TPanel::setCaption(const QString& c) {
  fCaption = c;
  update();
}

void TPanel::setAlignment(Qt::Alignment a) {
  fAlignment = a;
  update();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) {
    // With a handler set the event ends here; the base class doesn't get it.
    OnDblClick();
    return;
  }
  QFrame::mouseDoubleClickEvent(event);
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (fCaption.isEmpty()) return;
  QPainter p(this);
  // A caption at a side keeps off the bevel.
  p.drawText(contentsRect().adjusted(4, 0, -4, 0), fAlignment, fCaption);
}

TBevel::TBevel(QWidget* parent, std::string_view name, const char* className) : QFrame(parent) {
  registerComponent(this, name, className);
  setShape(Box);
}

void TBevel::setShape(Shape s) {
  setFrameShadow(QFrame::Sunken);
  switch (s) {
    case TopLine:
    case BottomLine: setFrameShape(QFrame::HLine); break;
    case LeftLine:
    case RightLine: setFrameShape(QFrame::VLine); break;
    case Spacer: setFrameShape(QFrame::NoFrame); break;
    default: setFrameShape(QFrame::Box); break;
  }
}

TImage::TImage(QWidget* parent, std::string_view name, const char* className) : QLabel(parent) {
  registerComponent(this, name, className);
}

void TImage::setPicture(const QImage& image) {
  fPicture = image;
  refresh();
}

void TImage::setTransparent(bool on) {
  fTransparent = on;
  refresh();
}

void TImage::flattenBackground() {
  fTransparent = false;
  if (fPicture.isNull()) return refresh();
  // Without an alpha channel, equal colours compare equal as whole pixel values.
  QImage img = fPicture.convertToFormat(QImage::Format_RGB32);
  // Read before the loop, which overwrites this very pixel first.
  const QRgb key = img.pixel(0, 0);
  const QRgb face = toQColor(Colors::clBtnFace).rgb();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == key) img.setPixel(x, y, face);
  // The stored picture itself changes, so turning transparency on later keys on the face colour.
  fPicture = img;
  refresh();
}

void TImage::refresh() {
  if (fPicture.isNull()) {
    setPixmap(QPixmap());
    return;
  }
  // Works on a copy: fPicture keeps its pixels, so switching transparency off brings them back.
  QImage shown = fPicture;
  if (fTransparent) {
    shown = fPicture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides, so only the colour counts: 0x80FF00FF matches
    // 0xFFFF00FF. Matching pixels become 0, fully transparent.
    const QRgb key = shown.pixel(0, 0) | 0xFF000000u;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if ((shown.pixel(x, y) | 0xFF000000u) == key) shown.setPixel(x, y, 0);
  }
  setPixmap(QPixmap::fromImage(shown));
}

TPageControl::TPageControl(QWidget* parent, std::string_view name, const char* className)
    : QTabWidget(parent) {
  registerComponent(this, name, className);
}

// Null for an index out of range and for a page that isn't a TTabSheet.
TTabSheet* TPageControl::page(int i) const { return dynamic_cast<TTabSheet*>(widget(i)); }

TTabSheet* TPageControl::activePage() const { return dynamic_cast<TTabSheet*>(currentWidget()); }

void TPageControl::setActivePage(TTabSheet* sheet) {
  // Null, or a sheet that isn't in this control, leaves the current page as it is.
  if (sheet && indexOf(sheet) >= 0) setCurrentWidget(sheet);
}

TTabSheet::TTabSheet(TPageControl* pageControl, std::string_view name, const char* className)
    : QWidget(pageControl), fPageControl(pageControl) {
  registerComponent(this, name, className);
  pageControl->addTab(this, QString());
}

QString TTabSheet::caption() const { return fPageControl->tabText(pageIndex()); }

void TTabSheet::setCaption(const QString& c) { fPageControl->setTabText(pageIndex(), c); }

void TTabSheet::setTabVisible(bool on) { fPageControl->setTabVisible(pageIndex(), on); }

bool TTabSheet::tabVisible() const { return fPageControl->isTabVisible(pageIndex()); }

// Looked up on each call, since the index shifts when tabs are inserted, moved or removed.
int TTabSheet::pageIndex() const { return fPageControl->indexOf(const_cast<TTabSheet*>(this)); }

}  // namespace Ui
