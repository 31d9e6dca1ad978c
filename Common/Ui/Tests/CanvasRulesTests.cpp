// The Qt canvas against the window system's drawing rules, checked by pixel
// probes on an offscreen image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTemporaryDir>
#include <QFileInfo>

#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/ImageList.h"
#include "Ui/QtCanvas.h"

using namespace Ui;
using namespace Ui::Colors;

namespace canvas_rules_tests {

// Each test gets a new fixture object and so a fresh white bitmap, on which any other colour is
// ink. The bitmap is a member and is built before SetUp runs, so its constructor cannot count on
// the application.
class CanvasRules : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
  Bitmap bitmap{20, 20, clWhite};
};

// A background where every pixel differs from its neighbours.
void fillPattern(Bitmap& b) {
  // On a 20 x 20 bitmap red reaches 19 * 11 = 209 and green 19 * 13 = 247. Neither wraps at 256,
  // so no two pixels have the same colour.
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.image().setPixel(x, y, qRgb(x * 11 % 256, y * 13 % 256, (x * y) % 256));
}

}  // namespace canvas_rules_tests
using namespace canvas_rules_tests;

TEST_F(CanvasRules, FillRectLeavesOutRightAndBottomEdges) {
  {
    // The inner braces end the canvas's scope before the probes read the bitmap; the tests below
    // keep to the same pattern.
    auto c = bitmap.canvas();
    c->setBrush({clRed});
    // A rectangle is left, top, right, bottom, with the last two exclusive: this one covers
    // columns 2 to 5 and rows 3 to 7.
    c->fillRect({2, 3, 6, 8});
  }
  EXPECT_EQ(bitmap.pixel(2, 3), clRed);
  EXPECT_EQ(bitmap.pixel(5, 7), clRed);
  EXPECT_EQ(bitmap.pixel(6, 7), clWhite);
  EXPECT_EQ(bitmap.pixel(5, 8), clWhite);
  EXPECT_EQ(bitmap.pixel(1, 3), clWhite);
}

TEST_F(CanvasRules, LinesLeaveOutTheirEndPixel) {
  {
    auto c = bitmap.canvas();
    c->setPen({clBlack});
    c->moveTo(2, 2);
    // Going from 2 to 9 inks columns 2 to 8. The diagonal below likewise ends at (6, 9), one step
    // short of (7, 10).
    c->lineTo(9, 2);
    c->moveTo(2, 5);
    c->lineTo(7, 10);
    c->polyline({{12, 2}, {16, 2}, {16, 6}});
  }
  EXPECT_EQ(bitmap.pixel(2, 2), clBlack);
  EXPECT_EQ(bitmap.pixel(8, 2), clBlack);
  EXPECT_EQ(bitmap.pixel(9, 2), clWhite);
  EXPECT_EQ(bitmap.pixel(6, 9), clBlack);
  EXPECT_EQ(bitmap.pixel(7, 10), clWhite);
  EXPECT_EQ(bitmap.pixel(16, 2), clBlack) << "inner polyline corner is drawn";
  EXPECT_EQ(bitmap.pixel(16, 5), clBlack);
  EXPECT_EQ(bitmap.pixel(16, 6), clWhite) << "polyline leaves out its last point";
}

// A page kept as shapes (a PDF, a printer, the preview's recorded page) gets
// each one-pixel line as one shape, over the pixels the screen shows.
TEST_F(CanvasRules, RecordedPageKeepsALineAsOneShapeOverTheSamePixels) {
  // One lambda draws on both targets, so a difference can only come from how the target is
  // painted.
  auto draw = [](Canvas& c) {
    c.setPen({clBlack});
    c.moveTo(2, 2);
    c.lineTo(15, 2);
    c.moveTo(3, 4);
    c.lineTo(3, 17);
    c.moveTo(5, 5);
    c.lineTo(12, 12);
    // With its end pixel left out this line is the single pixel (18, 18). As a shape it has no
    // length, yet it must still leave ink.
    c.moveTo(18, 18);
    c.lineTo(19, 18);
    c.setBrush({clYellow});
    c.rectangle({6, 14, 16, 19});
    c.setPen({clBlue, 3});
    c.moveTo(8, 8);
    c.lineTo(16, 8);
    // A pen given by colour alone follows one of width 3, so the recording must go back to the
    // thin line as well.
    c.setPen({clRed});
    c.moveTo(8, 10);
    c.lineTo(16, 10);
  };
  {
    auto c = bitmap.canvas();
    draw(*c);
  }
  // QPicture stores paint commands rather than pixels. The canvas has to be gone before play(),
  // because the recording is complete only when its painter has ended.
  QPicture page;
  {
    QtCanvas c(&page);
    draw(c);
  }
  Bitmap played(20, 20, clWhite);
  {
    QPainter p(&played.image());
    page.play(&p);
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(played.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;

  // One shape costs the same however long the line is, while even a single byte for each pixel
  // would come to 4,000, ten times the limit below.
  QPicture longLine;
  {
    QtCanvas c(&longLine);
    c.setPen({clBlack});
    c.moveTo(0, 10);
    c.lineTo(4000, 10);
  }
  // 4,000 single pixels would take several bytes each.
  EXPECT_LT(longLine.size(), 400u);
}

// The preview records a page at the screen's resolution and a printout
// replays it enlarged: its rules keep their width and meet at the corners,
// so the ink is the screen's image with each pixel enlarged.
TEST_F(CanvasRules, ARecordedPageReplayedEnlargedInksLikeTheEnlargedScreen) {
  // The frame's right border lies on column 29 and its bottom border on row 19. The horizontal
  // rules stop just before the border; the vertical ones stand at columns 8, 15, 22 and 29, the
  // last of them on the border itself.
  auto draw = [](Canvas& c) {
    c.setPen({clBlack});
    c.setBrush({clYellow});
    c.rectangle({1, 1, 30, 20});
    // A grid: rules that cross, meet at a corner and end on the frame.
    for (int y = 5; y < 20; y += 5) {
      c.moveTo(1, y);
      c.lineTo(29, y);
    }
    for (int x = 8; x < 30; x += 7) {
      c.moveTo(x, 1);
      c.lineTo(x, 19);
    }
    c.setPen({clRed});
    // These lines run left and then up, so the omitted pixel is at the low end of the range:
    // columns 20 to 11 are inked, then rows 27 to 23, and (10, 22) stays white. An enlarged replay
    // must leave out a whole block on that side.
    c.moveTo(20, 27);
    c.lineTo(10, 27);
    c.lineTo(10, 22);
    c.moveTo(25, 23);
    c.lineTo(26, 23);
  };
  Bitmap screen(32, 30, clWhite);
  {
    auto c = screen.canvas();
    draw(*c);
  }
  QPicture page;
  {
    QtCanvas c(&page);
    draw(c);
  }
  for (int scale : {2, 3}) {
    Bitmap printed(32 * scale, 30 * scale, clWhite);
    {
      QPainter p(&printed.image());
      // The painter is scaled before the replay, so each recorded unit covers scale x scale
      // pixels. At scale 3, screen pixel (5, 5) has to fill 15 to 17 in both directions.
      p.scale(scale, scale);
      page.play(&p);
    }
    // The counter is raised for each differing pixel, but only the first five are reported, which
    // keeps a bad replay from flooding the log. Dividing by scale maps a printed pixel back to its
    // screen pixel.
    int differ = 0;
    for (int y = 0; y < printed.height(); ++y)
      for (int x = 0; x < printed.width(); ++x)
        if (printed.pixel(x, y) != screen.pixel(x / scale, y / scale) && differ++ < 5)
          ADD_FAILURE() << "scale " << scale << " at " << x << "," << y;
    EXPECT_EQ(differ, 0) << "scale " << scale;
  }
}

// A recorded page keeps a text's font, and a replay lays the text out anew
// at the printer's size, underline included: the underline then need not
// lie where the screen shows it. The text's box holds it at any scale, as
// the screen's box does.
TEST_F(CanvasRules, AnUnderlinedTextStaysInItsBoxOnARecordedPage) {
  Font f;
  f.height = -14;
  f.color = clBlack;
  f.style = fsUnderline;
  // The box ends just below the underline as the screen draws it.
  int lowest = -1;
  {
    Bitmap probe(80, 30, clWhite);
    {
      auto c = probe.canvas();
      c->setFont(f);
      c->setBackgroundMode(BackgroundMode::Transparent);
      // H has no descender, so the lowest ink found is the underline, which also runs on under the
      // trailing spaces. Rows are scanned downwards, and so the last row stored is the lowest.
      c->textOut(0, 0, "HH  ");
    }
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x)
        if (probe.pixel(x, y) != clWhite) lowest = y;
  }
  // If nothing was drawn, lowest is still -1 and the box below would have no height, so the test
  // stops here.
  ASSERT_GT(lowest, 0);
  // The bottom edge is exclusive, hence the + 1 that takes in the underline's own row.
  const Rect box{0, 0, 80, lowest + 1};
  QPicture page;
  {
    QtCanvas c(&page);
    c.setFont(f);
    c.setBackgroundMode(BackgroundMode::Transparent);
    c.textRect(box, 0, 0, "HH  ");
  }
  for (int scale : {1, 2, 3}) {
    Bitmap played(80 * scale, 30 * scale, clWhite);
    {
      QPainter p(&played.image());
      p.scale(scale, scale);
      page.play(&p);
    }
    // Both counts are needed: a replay that drew nothing would also leave nothing outside the box.
    int inside = 0, outside = 0;
    for (int y = 0; y < played.height(); ++y)
      for (int x = 0; x < played.width(); ++x) {
        if (played.pixel(x, y) == clWhite) continue;
        (y < box.bottom * scale ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 0) << "scale " << scale;
    EXPECT_EQ(outside, 0) << "scale " << scale;
  }
}

TEST_F(CanvasRules, RectangleDrawsItsPenInsideAndFillsTheRest) {
  {
    auto c = bitmap.canvas();
    c->setPen({clBlack});
    c->setBrush({clYellow});
    // The pen takes columns 2 and 7 and rows 2 and 6, all within the exclusive right and bottom
    // edges; the brush fills columns 3 to 6 and rows 3 to 5.
    c->rectangle({2, 2, 8, 7});
  }
  EXPECT_EQ(bitmap.pixel(2, 2), clBlack);
  EXPECT_EQ(bitmap.pixel(7, 6), clBlack);
  EXPECT_EQ(bitmap.pixel(7, 2), clBlack);
  EXPECT_EQ(bitmap.pixel(4, 4), clYellow);
  EXPECT_EQ(bitmap.pixel(8, 6), clWhite);
  EXPECT_EQ(bitmap.pixel(7, 7), clWhite);
}

TEST_F(CanvasRules, XorDrawnTwiceRestoresThePicture) {
  fillPattern(bitmap);
  // copy() makes a snapshot with its own pixels, which later painting on the bitmap cannot reach.
  QImage before = bitmap.image().copy();
  // Combining a pixel twice with the same value by exclusive or gives the pixel back. The shapes
  // overlap, so a pixel may be hit several times in one pass, but two identical passes always add
  // up to an even number of hits. A new canvas for each pass makes both start from the same state.
  auto drawXor = [&] {
    auto c = bitmap.canvas();
    c->setPen({0x00FF8040, 1, PenStyle::Solid, PenMode::Xor});
    c->setBrush({0x0030C0F0});
    c->moveTo(1, 1);
    c->lineTo(18, 13);
    c->rectangle({3, 3, 15, 12});
    c->polygon({{2, 17}, {10, 10}, {17, 18}});
    c->drawFocusRect({4, 4, 16, 16});
  };
  drawXor();
  // Without this check a canvas that drew nothing would pass the test.
  EXPECT_NE(bitmap.image(), before);
  drawXor();
  EXPECT_EQ(bitmap.image(), before);
}

TEST_F(CanvasRules, XorWithWhiteInvertsAPixel) {
  {
    auto c = bitmap.canvas();
    c->setBrush({0x00102030});
    c->fillRect({0, 0, 20, 20});
    // The mode is switched after the fill, so the background is painted plainly. The line covers
    // only (5, 5), where each byte is taken from FF: 10 becomes EF, 20 becomes DF and 30 becomes
    // CF.
    c->setPen({clWhite, 1, PenStyle::Solid, PenMode::Xor});
    c->moveTo(5, 5);
    c->lineTo(6, 5);
  }
  EXPECT_EQ(bitmap.pixel(5, 5), 0x00EFDFCFu);
}

TEST_F(CanvasRules, HatchedBrushWithOpaqueAndTransparentBackground) {
  Bitmap left(16, 16, clBlue);
  Bitmap right(16, 16, clBlue);
  for (Bitmap* b : {&left, &right}) {
    auto c = b->canvas();
    c->setBrush({clRed, BrushStyle::BDiagonal});
    // Only the left canvas is told to paint the gaps white. The right one keeps the background
    // mode it starts with, and the blue has to show through.
    if (b == &left) {
      c->setBackgroundMode(BackgroundMode::Opaque);
      c->setBackgroundColor(clWhite);
    }
    c->fillRect({0, 0, 16, 16});
  }
  int red = 0, white = 0, blue = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Color p = left.pixel(x, y);
      red += p == clRed;
      white += p == clWhite;
      EXPECT_TRUE(p == clRed || p == clWhite) << x << "," << y;
      Color q = right.pixel(x, y);
      blue += q == clBlue;
      EXPECT_TRUE(q == clRed || q == clBlue) << x << "," << y;
    }
  // The limits are loose, out of 256 pixels, so they do not fix the spacing of the hatch lines;
  // they only require that both lines and gaps are there.
  EXPECT_GT(red, 16);
  EXPECT_GT(white, 100);
  EXPECT_GT(blue, 100) << "a transparent hatch leaves the gaps alone";
  // Upward diagonals: a pixel's upper-right neighbour has the same colour.
  for (int y = 1; y < 15; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(left.pixel(x, y), left.pixel(x + 1, y - 1));
}

TEST_F(CanvasRules, ClipRectanglesLimitDrawing) {
  {
    auto c = bitmap.canvas();
    c->setClipRect({5, 5, 10, 10});
    // The clip covers pixels 5 to 9 in both directions, and this takes the single pixel (7, 7) out
    // of it. The fill spans the whole bitmap, so the clip alone decides what turns green.
    c->excludeClipRect({7, 7, 8, 8});
    c->setBrush({clGreen});
    c->fillRect({0, 0, 20, 20});
    c->clearClip();
    c->setBrush({clRed});
    c->fillRect({15, 15, 16, 16});
  }
  EXPECT_EQ(bitmap.pixel(5, 5), clGreen);
  EXPECT_EQ(bitmap.pixel(9, 9), clGreen);
  EXPECT_EQ(bitmap.pixel(10, 9), clWhite);
  EXPECT_EQ(bitmap.pixel(4, 5), clWhite);
  EXPECT_EQ(bitmap.pixel(7, 7), clWhite) << "excluded hole";
  EXPECT_EQ(bitmap.pixel(15, 15), clRed) << "clip cleared";
}

TEST_F(CanvasRules, SaveRestoreAndOriginMoveDrawing) {
  {
    auto c = bitmap.canvas();
    // The state is saved before origin, clip and brush change, so that restore() has all three to
    // bring back.
    c->save();
    c->setOrigin({10, 4});
    // With the origin at (10, 4) the clip covers device columns 10 to 12 and rows 4 to 6, although
    // the fill asks for five pixels each way.
    c->setClipRect({0, 0, 3, 3});
    c->setBrush({clRed});
    c->fillRect({0, 0, 5, 5});
    c->restore();
    EXPECT_EQ(c->origin(), (Point{0, 0}));
    c->fillRect({0, 0, 1, 1});
  }
  EXPECT_EQ(bitmap.pixel(10, 4), clRed);
  EXPECT_EQ(bitmap.pixel(12, 6), clRed);
  EXPECT_EQ(bitmap.pixel(13, 6), clWhite) << "clip was in logical coordinates";
  EXPECT_EQ(bitmap.pixel(0, 0), clWhite) << "brush restored to white";
}

TEST_F(CanvasRules, OpaqueTextFillsItsCellTransparentTextDoesNot) {
  int width = 0;
  {
    auto c = bitmap.canvas();
    c->setBrush({clYellow});
    // Spaces leave no glyph ink, so any colour must come from the cell's background. The probes
    // need a width above 2, and the first cell has to end above row 15 for the second probe to
    // read white.
    width = c->textWidth("   ");
    c->textOut(0, 0, "   ");
    c->setBrush({clYellow, BrushStyle::Clear});
    c->textOut(0, 14, "   ");
  }
  ASSERT_GT(width, 2);
  EXPECT_EQ(bitmap.pixel(1, 1), clYellow);
  EXPECT_EQ(bitmap.pixel(1, 15), clWhite);
}

TEST_F(CanvasRules, TextRectClipsTheText) {
  Bitmap b(60, 20, clWhite);
  {
    auto c = b.canvas();
    c->setBrush({clWhite, BrushStyle::Clear});
    Font f;
    f.height = -14;
    f.color = clBlack;
    c->setFont(f);
    // Six letters are far wider than the 10 pixel box. Every pixel from column 10 on is checked,
    // and the count inside shows that the text was drawn at all.
    c->textRect({0, 0, 10, 20}, 0, 2, "WWWWWW");
  }
  int inside = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) inside += b.pixel(x, y) != clWhite;
    for (int x = 10; x < 60; ++x) EXPECT_EQ(b.pixel(x, y), clWhite) << x << "," << y;
  }
  EXPECT_GT(inside, 0);
}

TEST_F(CanvasRules, Frame3DPutsTheCornersLikeTheWindowSystem) {
  {
    auto c = bitmap.canvas();
    c->setPen({clRed});
    Rect r{2, 2, 10, 8};
    // One less than white is a colour the probes can tell from the background. The call also
    // shrinks r by the frame's width on each side, so a caller can go on drawing inside it, and it
    // leaves the canvas's pen as it was.
    c->frame3D(r, clWhite - 1, clGray, 1);
    EXPECT_EQ(r, (Rect{3, 3, 9, 7}));
    EXPECT_EQ(c->pen().color, clRed);
  }
  EXPECT_EQ(bitmap.pixel(2, 2), clWhite - 1);
  EXPECT_EQ(bitmap.pixel(2, 6), clWhite - 1);
  EXPECT_EQ(bitmap.pixel(9, 2), clGray) << "top-right belongs to the shadow";
  EXPECT_EQ(bitmap.pixel(2, 7), clGray) << "bottom-left belongs to the shadow";
  EXPECT_EQ(bitmap.pixel(9, 7), clGray);
  EXPECT_EQ(bitmap.pixel(5, 5), clWhite);
}

TEST_F(CanvasRules, ImagesKeepTheirTransparentColourAndStretch) {
  ImageList list(4, 4);
  // The image is two cells wide, so addMasked splits it into two 4 x 4 images and returns the
  // index of the first. The green pixel at (5, 1) becomes (1, 1) of the second image.
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 255));
  img.setPixel(1, 1, qRgb(0, 0, 255));
  img.setPixel(5, 1, qRgb(0, 255, 0));
  EXPECT_EQ(list.addMasked(img), 0);
  ASSERT_EQ(list.count(), 2);
  {
    auto c = bitmap.canvas();
    c->drawImage(list, 0, 10, 10);
    c->drawImage(list, 7, 0, 0);  // bad index: nothing
    // Scaling 4 x 4 to 8 x 8 turns source pixel (1, 1) into columns 2 and 3 of rows 14 and 15.
    // Masked pixels take the given yellow instead of letting the canvas show through.
    c->stretchImage(list, 1, {4, 4}, clYellow, {0, 12, 8, 20});
  }
  EXPECT_EQ(bitmap.pixel(11, 11), clBlue);
  EXPECT_EQ(bitmap.pixel(10, 10), clWhite) << "masked pixel stays transparent";
  EXPECT_EQ(bitmap.pixel(0, 0), clWhite);
  EXPECT_EQ(bitmap.pixel(0, 12), clYellow) << "background of the stretched bitmap";
  EXPECT_EQ(bitmap.pixel(2, 14), clLime);
  EXPECT_EQ(bitmap.pixel(3, 15), clLime) << "stretched twice";
}

TEST_F(CanvasRules, SystemColoursComeFromTheFixedTable) {
  {
    auto c = bitmap.canvas();
    // This colour is a symbolic system value. The canvas has to resolve it while painting, because
    // the bitmap reads back a plain colour.
    c->setBrush({clBtnFace});
    c->fillRect({0, 0, 2, 2});
  }
  EXPECT_EQ(bitmap.pixel(0, 0), resolveColor(clBtnFace));
  EXPECT_EQ(resolveColor(clWindow), clWhite);
}

TEST_F(CanvasRules, PaintsIntoAPdfFile) {
  QTemporaryDir dir;
  QString path = dir.filePath("out.pdf");
  {
    // The writer is declared before the canvas, so the canvas is destroyed first and the file is
    // finished after it. The size is therefore read only after this block.
    QPdfWriter writer(path);
    QtCanvas c(&writer);
    c.setBrush({clRed});
    c.fillRect({10, 10, 200, 100});
    c.textOut(20, 20, "printed");
  }
  EXPECT_GT(QFileInfo(path).size(), 200);
}
