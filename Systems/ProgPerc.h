// TProgPerc: a percentage bar whose label inverts its colours exactly where
// the bar ends. The labels 0% to 100% are drawn once per colour into a strip;
// a position change copies two small pieces of it.
#pragma once

#include <QImage>
#include <QWidget>

#include "Ui/Color.h"

namespace Systems {

class TProgPerc final : public QWidget {
public:
  static constexpr Ui::Color kDefaultBarColor = 0x800000;

  explicit TProgPerc(QWidget* parent = nullptr);

  int position() const { return fPosition; }
  int min() const { return fMin; }
  int max() const { return fMax; }
  Ui::Color barColor() const { return fBarColor; }
  // Positions outside min..max (or min = max) keep the last drawing.
  void setPosition(int p);
  void setBarColor(Ui::Color color);
  // The picture the control shows.
  const QImage& frame() const { return fFrame; }
  const QImage& strip() const { return fStrip; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void drawPosition();

  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
  Ui::Color fBarColor = kDefaultBarColor;
  QImage fStrip;
  QImage fFrame;
};

}  // namespace Systems
