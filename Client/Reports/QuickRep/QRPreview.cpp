#include "QRPreview.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "Ui/Components.h"

namespace {

constexpr int kGap = 12;  // grey around the sheet
constexpr int kMinZoom = 5;
constexpr int kMaxZoom = 400;  // the shown page is kept as a picture of that size

}  // namespace

void drawRecordedPage(QPainter& painter, const QPicture& page, double scale) {
  painter.save();
  // Lines and fills keep sharp edges: a rule of a screen pixel that falls
  // between two pixels would be smeared grey over both, and the rows' rules
  // would alternate grey and black.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // Playing a picture scales it by the device's resolution over the
  // picture's own; that is taken out again.
  const QPaintDevice* device = painter.device();
  painter.scale(scale * page.logicalDpiX() / device->logicalDpiX(), scale * page.logicalDpiY() / device->logicalDpiY());
  painter.drawPicture(0, 0, page);
  painter.restore();
}

class TQRPreview::Sheet final : public QWidget {
public:
  explicit Sheet(TQRPreview& owner) : QWidget(nullptr), fOwner(owner) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    if (!fOwner.hasPages()) return;
    const double s = fOwner.scale();
    const QRect sheet(kGap, kGap, static_cast<int>(fOwner.fPagePixels.width() * s),
                      static_cast<int>(fOwner.fPagePixels.height() * s));
    painter.fillRect(sheet.translated(3, 3), QColor(64, 64, 64));
    // The page is played once into a picture at the shown size, not on
    // every paint (and a widget's painter does not play recorded clips well).
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = sheet.size() * ratio;
    if (fCache.size() != pixels || fCachedPage != fOwner.fPageNumber || fCachedPages != fOwner.fPages) {
      fCache = QImage(pixels, QImage::Format_RGB32);
      fCache.fill(Qt::white);
      QPainter page(&fCache);
      drawRecordedPage(page, (*fOwner.fPages)[static_cast<std::size_t>(fOwner.fPageNumber - 1)], s * ratio);
      fCachedPage = fOwner.fPageNumber;
      fCachedPages = fOwner.fPages;
    }
    fCache.setDevicePixelRatio(ratio);
    painter.drawImage(sheet.topLeft(), fCache);
  }

public:
  // The pages changed (laid out again): the picture is made anew.
  void forget() { fCachedPages = nullptr; }

private:
  TQRPreview& fOwner;
  QImage fCache;
  int fCachedPage = 0;
  const std::vector<QPicture>* fCachedPages = nullptr;
};

TQRPreview::TQRPreview(QWidget* parent, std::string_view name) : QScrollArea(parent) {
  Ui::registerComponent(this, name, "TQRPreview");
  fSheet = new Sheet(*this);
  setWidget(fSheet);
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  setFocusPolicy(Qt::StrongFocus);
}

void TQRPreview::setPages(const std::vector<QPicture>* pages, QSize pagePixels, int dpi) {
  fPages = pages;
  fSheet->forget();
  fPagePixels = pagePixels;
  fDpi = dpi > 0 ? dpi : 96;
  fPageNumber = std::clamp(fPageNumber, 1, std::max(1, pageCount()));
  relayout();
}

int TQRPreview::pageCount() const { return fPages ? static_cast<int>(fPages->size()) : 0; }

void TQRPreview::setPageNumber(int page) {
  fPageNumber = std::clamp(page, 1, std::max(1, pageCount()));
  verticalScrollBar()->setValue(0);
  fSheet->update();
  if (OnChange) OnChange();
}

double TQRPreview::scale() const { return fZoom / 100.0 * 96.0 / fDpi; }

QSizeF TQRPreview::pageAt96() const {
  return {fPagePixels.width() * 96.0 / fDpi, fPagePixels.height() * 96.0 / fDpi};
}

void TQRPreview::setZoom(int percent) {
  fFit = Fit::None;
  fZoom = std::clamp(percent, kMinZoom, kMaxZoom);
  relayout();
}

void TQRPreview::zoomToFit() {
  fFit = Fit::Page;
  relayout();
}

void TQRPreview::zoomToWidth() {
  fFit = Fit::Width;
  relayout();
}

void TQRPreview::relayout() {
  const QSizeF page = pageAt96();
  if (fFit != Fit::None && page.width() > 0 && page.height() > 0) {
    const QSize room = maximumViewportSize() - QSize(2 * kGap, 2 * kGap);
    // Fitting the width leaves room for the vertical scroll bar.
    const double across = (room.width() - (fFit == Fit::Width ? verticalScrollBar()->sizeHint().width() : 0)) /
                          page.width();
    const double down = room.height() / page.height();
    const double f = fFit == Fit::Page ? std::min(across, down) : across;
    fZoom = std::clamp(static_cast<int>(std::floor(f * 100)), kMinZoom, kMaxZoom);
  }
  const double s = scale();
  fSheet->resize(static_cast<int>(fPagePixels.width() * s) + 2 * kGap + 3,
                 static_cast<int>(fPagePixels.height() * s) + 2 * kGap + 3);
  fSheet->update();
  if (OnChange) OnChange();
}

void TQRPreview::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (fFit != Fit::None) relayout();
}

QImage TQRPreview::pageImage() const {
  if (!hasPages()) return {};
  const QSizeF size = pageAt96();
  QImage image(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  drawRecordedPage(painter, (*fPages)[static_cast<std::size_t>(fPageNumber - 1)], 96.0 / fDpi);
  return image;
}
