/*
 * Draws a percentage bar by way of two pictures: a strip holding each label in both colourings,
 * and a frame with the finished bar. setBarColor builds both anew, drawPosition fills the frame
 * and copies the label from the strip, and paintEvent puts the frame on the screen. The frame has
 * the widget's size, so a resize rebuilds it before the position is drawn again.
 */
#include "ProgPerc.h"

#include <QPainter>
#include <algorithm>

namespace Systems {

namespace {

constexpr int kStripWidth = 60;
// Has to hold 101 label rows of 13 pixels, which take 1313.
constexpr int kStripHeight = 1350;
constexpr int kRow = 13;

// Red sits in the lowest byte: 0x800000 is a blue of 128.
QColor toQColor(Ui::Color c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

TProgPerc::TProgPerc(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TProgPerc"));
  setGeometry(0, 0, 100, 20);
  setMinimumHeight(20);
  setBarColor(kDefaultBarColor);
}

void TProgPerc::setBarColor(Ui::Color color) {
  fBarColor = color;
  fFrame = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  fFrame.fill(palette().color(QPalette::Base));
  fStrip = QImage(kStripWidth, kStripHeight, QImage::Format_RGB32);
  const QColor window = palette().color(QPalette::Base);
  const QColor bar = toQColor(color);
  QPainter p(&fStrip);
  p.fillRect(0, 0, 30, kStripHeight, window);
  p.fillRect(30, 0, 30, kStripHeight, bar);
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  for (int i = 0; i <= 100; ++i) {
    // Longer labels start further left to stay roughly centred: "5%" at 7, "50%" at 3, "100%" at
    // 0.
    const int k = i < 10 ? 0 : i < 100 ? 4 : 7;
    const QString text = QString::number(i) + QLatin1Char('%');
    p.setPen(bar);
    p.drawText(QRect(7 - k, i * kRow, 40, kRow), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(window);
    p.drawText(QRect(37 - k, i * kRow, 40, kRow), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

void TProgPerc::setPosition(int p) {
  fPosition = p;
  if (fMax == fMin || p < fMin || p > fMax) return;
  drawPosition();
  repaint();
}

void TProgPerc::drawPosition() {
  const int w0 = fFrame.width(), h0 = fFrame.height();
  const int range = fMax - fMin;
  const int pct = fPosition * 100 / range;
  const int w = fPosition * w0 / range;
  QPainter p(&fFrame);
  p.fillRect(0, 0, w, h0, toQColor(fBarColor));
  p.fillRect(w, 0, w0 - w, h0, palette().color(QPalette::Base));
  const int left = w0 / 2 - 12, top = h0 / 2 - 6;
  // The number of label pixels the bar covers. In a frame 200 wide, position 50 gives w = 100 and
  // left = 88, so 12 pixels come from the bar-coloured half and 18 from the other.
  const int e = std::clamp(w - w0 / 2 + 12, 0, 30);
  const int row = std::clamp(pct, 0, 100) * kRow;
  // Left of the bar's end the label comes from the bar-coloured half.
  if (e > 0) p.drawImage(QRect(left, top, e, 12), fStrip, QRect(30, row, e, kRow));
  if (e < 30) p.drawImage(QRect(left + e, top, 30 - e, 12), fStrip, QRect(e, row, 30 - e, kRow));
}

void TProgPerc::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setBarColor(fBarColor);
  setPosition(fPosition);
}

void TProgPerc::paintEvent(QPaintEvent*) {
  if (fFrame.size() != size()) {
    setBarColor(fBarColor);
    if (fMax != fMin && fPosition >= fMin && fPosition <= fMax) drawPosition();
  }
  QPainter p(this);
  p.drawImage(0, 0, fFrame);
}

}  // namespace Systems
