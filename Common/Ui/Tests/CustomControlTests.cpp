/*
 * Checks the back buffer of a CustomControl: what paint draws lands in it, XOR drawing on top goes
 * away when drawn again or on repaint, and the shown widget displays it at the widget's own size.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "Ui/Application.h"
#include "Ui/Canvas.h"
#include "Ui/CustomControl.h"

using namespace Ui;

namespace {

// Stripes are four pixels wide: x % 8 is 0 at x = 0, giving silver, and 4 at x = 4, giving teal.
// Pixels 1 and 5 therefore differ.
class Stripes final : public CustomControl {
public:
  int paints = 0;

protected:
  void paint(Canvas& c) override {
    ++paints;
    Size s = clientSize();
    for (int x = 0; x < s.width; x += 4) {
      c.setBrush({x % 8 ? Colors::clTeal : Colors::clSilver});
      c.fillRect({x, 0, x + 4, s.height});
    }
  }
};

}  // namespace

TEST(CustomControl, XorFeedbackInTheBackBufferIsErasedByDrawingItAgainOrByRepaint) {
  ensureApplication();
  Stripes control;
  control.setClientSize({40, 30});
  control.repaint();
  ASSERT_EQ(control.paints, 1);
  // A deep copy, so drawing into the buffer cannot alter the reference.
  QImage painted = control.buffer().image().copy();
  auto band = [&] {
    auto c = control.bufferCanvas();
    // XOR with white flips every colour bit: C0C0C0 becomes 3F3F3F, and a second pass restores it.
    c->setPen({Colors::clWhite, 1, PenStyle::Solid, PenMode::Xor});
    c->setBrush({Colors::clWhite, BrushStyle::Clear});
    c->rectangle({5, 5, 30, 20});
  };
  band();
  EXPECT_NE(control.buffer().image(), painted);
  band();
  EXPECT_EQ(control.buffer().image(), painted);
  band();
  control.repaint();
  EXPECT_EQ(control.buffer().image(), painted) << "a full repaint clears the feedback";
}

TEST(CustomControl, TheWindowShowsTheBackBufferAtItsSize) {
  ensureApplication();
  Stripes control;
  QWidget* w = control.widget();
  w->resize(24, 10);
  w->show();
  EXPECT_EQ(control.clientSize(), (Size{24, 10}));
  QImage shot = w->grab().toImage();
  // The mask drops the alpha byte.
  EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(shot.pixel(5, 1) & 0xFFFFFF, 0x008080u);
}
