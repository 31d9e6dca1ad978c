/*
 * Draws the images of the shared image lists with QPainter and returns them as vectors in which
 * the position is the contract, since callers address the pictures by index. Person templates are
 * grey pictures paired with masks drawn from the same geometry, so that a later tint can recolour
 * exactly the person; the level bars are grey for tinting too, but without a mask, and the
 * remaining images are drawn in their final colours. Each image starts as a white canvas, and the
 * drawing keeps clear of the top-left pixel, which stands for transparency. The functions share no
 * state, so they can be called in any order.
 */
#include "IconArtwork.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <functional>

namespace IconArtwork {

namespace {

// Grey values of the person templates: the fill takes the colour itself,
// the outline a dark shade, the highlight a light tint.
constexpr int kFill = 128;
// Greys double as indexes into a 256-entry ramp with the pure colour at 128. Outline 48 lies 80
// steps below it, so a channel of 255 becomes 255 - 255 * 80 / 128 = 96.
constexpr int kOutline = 48;
// 56 steps above the middle: a channel of 0 becomes 255 * 56 / 128 = 111, while a channel of 255
// stays 255.
constexpr int kHighlight = 184;
// 78 steps above the middle, so a disabled person shows a paler tint of the same colour: a channel
// of 0 rises to 155.
constexpr int kDisabledFill = 206;

// All three channels are equal because tinting looks up the ramp by the red channel alone.
QColor grey(int v) { return QColor(v, v, v); }

// White matters twice: it is the transparent corner colour of a picture, and in a mask it means
// "do not tint". The 32-bit format is the one the tinting code works on.
QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// A picture and its mask must be drawn from the same shape; otherwise the tint would miss pixels
// of the person or spill over its edge.
struct PersonShape {
  QRect head;
  QRect body;  // drawn as a rounded top, cut at the image's bottom
};

// For w = 18 and h = 16 the head is 6 pixels wide at x = 6, and the body is 14 wide at x = 2,
// starting at y = 7. The body is 18 high, so its lower rounding falls below the image and only the
// shoulders look round.
PersonShape personIn(int x, int w, int h) {
  // Head about a third of the height, shoulders filling the lower half.
  const int headSize = std::max(5, h * 3 / 8);
  // Integer halves: with an odd remainder the person sits one half pixel left of centre.
  const int headLeft = x + (w - headSize) / 2;
  const int bodyTop = headSize + std::max(1, h / 16);
  // The bound w - 2 takes effect in a narrow cell: at width 13 the body gets 11 pixels instead of
  // 14.
  const int bodyWidth = std::min(w - 2, headSize * 2 + 2);
  return {QRect(headLeft, 1, headSize, headSize),
          QRect(x + (w - bodyWidth) / 2, bodyTop, bodyWidth, (h - bodyTop) * 2)};
}

void drawPerson(QPainter& p, const PersonShape& s, int fill, bool forMask) {
  // The mask uses black for pen and brush alike, so the outline is tinted as well and comes out as
  // a dark shade of the colour.
  p.setPen(forMask ? QPen(Qt::black) : QPen(grey(kOutline)));
  p.setBrush(forMask ? QBrush(Qt::black) : QBrush(grey(fill)));
  p.drawRoundedRect(s.body, s.body.width() / 3, s.body.width() / 3);
  // The head comes after the body so that its outline lies on top where the two meet.
  p.drawEllipse(s.head);
  // The highlight needs no place in the mask: it lies inside the area already painted black there.
  if (forMask) return;
  // A small highlight on head and shoulder gives the picture some depth.
  p.setPen(grey(kHighlight));
  p.drawPoint(s.head.left() + s.head.width() / 3, s.head.top() + s.head.height() / 3);
  p.drawLine(s.body.left() + 3, s.body.top() + 2, s.body.left() + s.body.width() / 3, s.body.top() + 2);
}

// Variant 1 (an assignment): a small black tick to the right.
void drawTick(QPainter& p, int right, int bottom, int size) {
  // The small pictures pass size 6 and get a thin tick; the wide and large ones pass 7 and get a
  // thick one.
  p.setPen(QPen(Qt::black, size > 6 ? 2 : 1));
  p.drawLine(right - size, bottom - size / 2, right - size / 2, bottom);
  p.drawLine(right - size / 2, bottom, right, bottom - size);
}

// Variant 2 (disabled): a black slash across.
void drawSlash(QPainter& p, int w, int h) {
  // The line starts at the lower left and ends at the upper right, which leaves the transparent
  // top-left corner white.
  p.setPen(QPen(Qt::black, w > 20 ? 3 : 2));
  p.drawLine(2, h - 2, w - 3, 2);
}

// The person is centred in personWidth, not in w; the columns beyond it hold the tick of variant
// 1. Tick and slash are black and missing from the mask. Where they cross the person they are
// still looked up in the ramp, but its entry 0 is black, so they keep their colour.
QImage personPicture(int w, int h, int variant, int personWidth) {
  QImage image = blank(w, h);
  QPainter p(&image);
  const PersonShape shape = personIn(0, personWidth, h);
  drawPerson(p, shape, variant == 2 ? kDisabledFill : kFill, false);
  if (variant == 1) drawTick(p, w - 1, h - 2, std::min(7, w / 3));
  if (variant == 2) drawSlash(p, personWidth, h);
  return image;
}

// The fill argument is 0 only because drawPerson ignores it for a mask.
QImage personMask(int w, int h, int personWidth) {
  QImage image = blank(w, h);
  QPainter p(&image);
  drawPerson(p, personIn(0, personWidth, h), 0, true);
  return image;
}

std::vector<QImage> personTemplates(int w, int h) {
  // Variant 1 leaves room on the right for its tick.
  const int widths[3] = {w, w - std::min(7, w / 3) + 1, w};
  // The order is pictures 0 to 2, then masks 3 to 5, so the mask of variant v is at v + 3. Variant
  // 1 needs a mask of its own because its person is narrower: 18 - 6 + 1 = 13 pixels in the small
  // size.
  std::vector<QImage> images;
  for (int v = 0; v < 3; ++v) images.push_back(personPicture(w, h, v, widths[v]));
  for (int v = 0; v < 3; ++v) images.push_back(personMask(w, h, widths[v]));
  return images;
}

enum class Glyph { Box, Folder, Page, Diamond, Check, Cross, Clock, Flag, Arrow, Dot, Bars, Bell };

// The shapes are placed relative to r but tuned to cells 16 or 18 wide and 16 high. With a
// one-pixel pen, drawRect covers one column and one row more than the given width and height,
// which the subtracted margins allow for.
void drawGlyph(QPainter& p, Glyph g, const QRect& r, const QColor& colour) {
  const QColor dark = colour.darker(170);
  p.setPen(dark);
  p.setBrush(colour);
  const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
  switch (g) {
    case Glyph::Box:
      p.drawRect(l + 1, t + 3, w - 3, h - 7);
      break;
    case Glyph::Folder:
      p.drawRect(l + 1, t + 4, w - 3, h - 7);
      p.drawRect(l + 1, t + 2, w / 3, 2);
      break;
    case Glyph::Page: {
      p.setBrush(Qt::white);
      p.drawRect(l + 3, t + 1, w - 7, h - 3);
      p.setPen(colour);
      // In a 16-pixel cell this gives five text lines, at y = 4, 6, 8, 10 and 12.
      for (int y = t + 4; y < t + h - 3; y += 2) p.drawLine(l + 5, y, l + w - 6, y);
      break;
    }
    case Glyph::Diamond:
      p.drawPolygon(QPolygon({QPoint(l + w / 2, t + 1), QPoint(l + w - 3, t + h / 2), QPoint(l + w / 2, t + h - 2),
                              QPoint(l + 2, t + h / 2)}));
      break;
    case Glyph::Check:
      p.setPen(QPen(colour, 2));
      p.drawLine(l + 3, t + h / 2, l + w / 2 - 1, t + h - 4);
      p.drawLine(l + w / 2 - 1, t + h - 4, l + w - 3, t + 3);
      break;
    case Glyph::Cross:
      p.setPen(QPen(colour, 2));
      p.drawLine(l + 4, t + 3, l + w - 5, t + h - 4);
      p.drawLine(l + w - 5, t + 3, l + 4, t + h - 4);
      break;
    case Glyph::Clock:
      p.setBrush(Qt::white);
      // The smaller side sets both diameters, so the clock stays round in an 18 x 16 cell: 13 by
      // 13 pixels.
      p.drawEllipse(l + 2, t + 1, std::min(w, h) - 3, std::min(w, h) - 3);
      p.drawLine(l + 2 + (std::min(w, h) - 3) / 2, t + 4, l + 2 + (std::min(w, h) - 3) / 2, t + h / 2);
      p.drawLine(l + 2 + (std::min(w, h) - 3) / 2, t + h / 2, l + w / 2 + 3, t + h / 2);
      break;
    case Glyph::Flag:
      p.drawLine(l + 3, t + 1, l + 3, t + h - 2);
      p.drawRect(l + 4, t + 2, w - 8, h / 2 - 2);
      break;
    case Glyph::Arrow:
      p.drawPolygon(QPolygon({QPoint(l + 2, t + h / 2 - 2), QPoint(l + w / 2, t + h / 2 - 2), QPoint(l + w / 2, t + 2),
                              QPoint(l + w - 2, t + h / 2), QPoint(l + w / 2, t + h - 3),
                              QPoint(l + w / 2, t + h / 2 + 2), QPoint(l + 2, t + h / 2 + 2)}));
      break;
    case Glyph::Dot:
      p.drawEllipse(l + w / 2 - 4, t + h / 2 - 4, 8, 8);
      break;
    case Glyph::Bars:
      // The three bars grow from left to right and share the bottom row t + h - 2. Their columns
      // are fixed, and the last one ends at l + 15, the final column of a 16-pixel cell.
      p.drawRect(l + 2, t + h - 6, 3, 4);
      p.drawRect(l + 7, t + h - 10, 3, 8);
      p.drawRect(l + 12, t + 3, 3, h - 5);
      break;
    case Glyph::Bell:
      // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its height
      // of h + 4 puts the flat edge at t + 12 for h = 16, where the clapper begins.
      p.drawChord(l + 3, t + 2, w - 7, h + 4, 0, 180 * 16);
      p.drawEllipse(l + w / 2 - 2, t + h - 4, 3, 3);
      break;
  }
}

struct GlyphSpec {
  Glyph glyph;
  QColor colour;
};

// Image i belongs to specs[i], so the order of the list fixes the indexes.
std::vector<QImage> glyphImages(int w, int h, const std::vector<GlyphSpec>& specs) {
  std::vector<QImage> images;
  for (const GlyphSpec& s : specs) {
    QImage image = blank(w, h);
    QPainter p(&image);
    drawGlyph(p, s.glyph, QRect(0, 0, w, h), s.colour);
    images.push_back(image);
  }
  return images;
}

// A task bar whose body is mid-grey (the level colour), with a near-black
// outline and a white shine that the tinting leaves alone.
QImage levelImage(int w, int h, int kind) {
  QImage image = blank(w, h);
  QPainter p(&image);
  // tintMidTones recolours red values from 21 to 225. Outline 16 and shine 240 fall outside that
  // range, and the body's 128 becomes exactly the level colour.
  p.setPen(grey(16));
  p.setBrush(grey(128));
  if (kind == 0) {
    p.drawRect(1, 4, w - 3, h - 8);
  } else {
    // Nested levels step to the right.
    const int indent = std::min(kind, 6);
    // The width shrinks by the same indent, so the right edge stays at column w - 2. For kind 3
    // and w = 18 the bar runs from column 4 to column 16.
    p.drawRect(1 + indent, 4, w - 3 - indent, h - 8);
    p.setPen(grey(16));
    // A bracket in the outline grey leads down and across to the indented bar.
    p.drawLine(1, 2, 1, h / 2);
    p.drawLine(1, h / 2, indent, h / 2);
  }
  p.setPen(grey(240));
  p.drawLine(3 + std::min(kind, 6), 5, w - 4, 5);
  return image;
}

// ---- the project tree's row pictures ----

// A plan sheet with two bars: the project's top row.
void drawProjectSheet(QPainter& p) {
  p.setPen(QColor(60, 60, 90));
  p.setBrush(Qt::white);
  p.drawRect(2, 1, 13, 13);
  // Without a pen the bars are exactly 7 x 3 and 6 x 3 pixels.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 110, 200));
  p.drawRect(4, 4, 7, 3);
  p.setBrush(QColor(30, 150, 60));
  p.drawRect(7, 9, 6, 3);
}

// A task with sub-tasks: a closed folder, or an open one once expanded.
void drawFolder(QPainter& p, bool open) {
  const QColor fill(230, 190, 70);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(fill);
  p.drawRect(1, 3, 5, 2);
  if (!open) {
    p.drawRect(1, 5, 15, 9);
    return;
  }
  // The back is drawn first and the lighter front flap over it, which makes the folder look open.
  p.drawRect(1, 5, 13, 9);
  p.setBrush(fill.lighter(118));
  p.drawPolygon(QPolygon({QPoint(1, 14), QPoint(4, 8), QPoint(17, 8), QPoint(14, 14)}));
}

// A task: a bar as the chart draws it.
void drawTaskBar(QPainter& p, int left, int right) {
  p.setPen(QColor(30, 50, 120));
  p.setBrush(QColor(70, 110, 200));
  // The outline includes column right: the plain task's call with 2 and 15 covers columns 2 to 15.
  p.drawRect(left, 5, right - left, 6);
  p.setPen(QColor(170, 190, 235));
  p.drawLine(left + 1, 6, right - 1, 6);
}

// A task whose rows under it are documents, to-dos or assignments: a small
// triangle before its bar, pointing right while closed and down once open
// (left, where the check-out mark leaves it visible).
void drawTaskWithRows(QPainter& p, bool open) {
  // Starting the bar at column 6 leaves columns 0 to 5 for the triangle.
  drawTaskBar(p, 6, 15);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  if (open) p.drawPolygon(QPolygon({QPoint(0, 6), QPoint(5, 6), QPoint(2, 10)}));
  else p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(5, 8), QPoint(1, 11)}));
}

// Checked out: a small red padlock in the lower right corner.
void drawCheckoutMark(QPainter& p) {
  p.setPen(QColor(120, 0, 0));
  p.setBrush(Qt::NoBrush);
  // The upper half of an ellipse 8 pixels high that starts at y = 6, so the shackle ends at y =
  // 10, where the lock's body begins.
  p.drawArc(12, 6, 4, 8, 0, 180 * 16);
  p.setBrush(QColor(210, 40, 40));
  p.drawRect(11, 10, 6, 5);
}

// A document open in its program: its page with a green arrow out.
void drawOpenMark(QPainter& p) {
  p.setPen(QColor(20, 100, 20));
  p.setBrush(QColor(40, 170, 60));
  p.drawPolygon(QPolygon({QPoint(9, 9), QPoint(12, 9), QPoint(12, 7), QPoint(17, 11), QPoint(12, 15),
                          QPoint(12, 13), QPoint(9, 13)}));
}

void drawCheckBox(QPainter& p, bool ticked) {
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(2, 1, 12, 12);
  if (!ticked) return;
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(4, 7, 7, 10);
  p.drawLine(7, 10, 12, 4);
}

// "Sort": a small arrow up beside one down.
void drawSortArrows(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 60));
  p.drawPolygon(QPolygon({QPoint(2, 7), QPoint(5, 2), QPoint(8, 7)}));
  p.drawRect(4, 7, 2, 6);
  p.drawPolygon(QPolygon({QPoint(10, 9), QPoint(13, 14), QPoint(16, 9)}));
  p.drawRect(12, 3, 2, 6);
}

// The callback runs before this returns, so lambdas may capture the caller's locals by reference.
QImage picture(const std::function<void(QPainter&)>& draw) {
  QImage image = blank(18, 16);
  QPainter p(&image);
  draw(p);
  return image;
}

}  // namespace

std::vector<QImage> smallPersonTemplates() { return personTemplates(18, 16); }

std::vector<QImage> widePersonTemplates() { return personTemplates(22, 16); }

// All variants use the full width of 32, so the person has the same shape in each and one mask at
// index 3 serves all three. The tick overlaps the shoulder here and stays black.
std::vector<QImage> largePersonTemplates() {
  std::vector<QImage> images;
  for (int v = 0; v < 3; ++v) images.push_back(personPicture(32, 32, v, 32));
  images.push_back(personMask(32, 32, 32));
  return images;
}

std::vector<QImage> reportImages() {
  return glyphImages(18, 16, {{Glyph::Box, QColor(70, 110, 200)},
                              {Glyph::Folder, QColor(220, 180, 60)},
                              {Glyph::Diamond, QColor(40, 40, 40)},
                              {Glyph::Page, QColor(90, 90, 160)},
                              {Glyph::Check, QColor(30, 150, 60)},
                              {Glyph::Cross, QColor(200, 40, 40)},
                              {Glyph::Clock, QColor(60, 60, 60)},
                              {Glyph::Flag, QColor(220, 60, 60)},
                              {Glyph::Arrow, QColor(60, 140, 200)}});
}

std::vector<QImage> levelImageSet() {
  // These 17 entries place the level images at index 17; adding or removing one would shift them
  // away from the range that TIconsEdit tints.
  const std::vector<GlyphSpec> fixed = {
      {Glyph::Folder, QColor(220, 180, 60)}, {Glyph::Folder, QColor(160, 160, 160)},
      {Glyph::Box, QColor(70, 110, 200)},    {Glyph::Box, QColor(170, 190, 230)},
      {Glyph::Diamond, QColor(40, 40, 40)},  {Glyph::Diamond, QColor(200, 60, 60)},
      {Glyph::Page, QColor(90, 90, 160)},    {Glyph::Page, QColor(160, 90, 90)},
      {Glyph::Check, QColor(30, 150, 60)},   {Glyph::Cross, QColor(200, 40, 40)},
      {Glyph::Clock, QColor(60, 60, 60)},    {Glyph::Flag, QColor(220, 60, 60)},
      {Glyph::Flag, QColor(60, 160, 60)},    {Glyph::Arrow, QColor(60, 140, 200)},
      {Glyph::Dot, QColor(230, 150, 40)},    {Glyph::Bars, QColor(90, 130, 90)},
      {Glyph::Bell, QColor(210, 170, 40)}};
  std::vector<QImage> images = glyphImages(18, 16, fixed);
  for (int level = 0; level < 7; ++level) images.push_back(levelImage(18, 16, level));
  const std::vector<GlyphSpec> tail = {{Glyph::Page, QColor(60, 120, 60)},
                                       {Glyph::Clock, QColor(40, 80, 160)},
                                       {Glyph::Dot, QColor(200, 40, 40)},
                                       {Glyph::Dot, QColor(40, 160, 40)},
                                       {Glyph::Arrow, QColor(140, 60, 160)}};
  // The last five pictures take indexes 24 to 28, which completes the 29.
  for (QImage& image : glyphImages(18, 16, tail)) images.push_back(image);
  return images;
}

std::vector<QImage> todoTimesheetImages() {
  const Glyph glyphs[] = {Glyph::Box,   Glyph::Check, Glyph::Cross, Glyph::Clock, Glyph::Flag, Glyph::Page,
                          Glyph::Arrow, Glyph::Bell,  Glyph::Dot,   Glyph::Diamond, Glyph::Bars, Glyph::Folder};
  const QColor colours[] = {QColor(70, 110, 200), QColor(30, 150, 60), QColor(200, 40, 40)};
  std::vector<GlyphSpec> specs;
  // The glyph changes with each step and the colour after every twelve: 0 to 11 are blue, 12 to 23
  // green, 24 to 27 red. Image 26, for example, is a red cross.
  for (int i = 0; i < 28; ++i) specs.push_back({glyphs[i % 12], colours[(i / 12) % 3]});
  return glyphImages(16, 16, specs);
}

std::vector<QImage> projectRowImages() {
  std::vector<QImage> images;
  // Each row kind without, then with, the check-out mark.
  auto pair = [&](const std::function<void(QPainter&)>& draw) {
    images.push_back(picture(draw));
    // The mark is painted last so that it covers the row picture beneath it.
    images.push_back(picture([&](QPainter& p) {
      draw(p);
      drawCheckoutMark(p);
    }));
  };
  pair(drawProjectSheet);
  // The outer loop is the check-out state, so the index is 2 + open + 2 * checkedOut: an open,
  // checked-out folder is 5. The next loop repeats this pattern from 6.
  for (bool checkedOut : {false, true})
    for (bool open : {false, true})
      images.push_back(picture([&](QPainter& p) {
        drawFolder(p, open);
        if (checkedOut) drawCheckoutMark(p);
      }));
  for (bool checkedOut : {false, true})
    for (bool open : {false, true})
      images.push_back(picture([&](QPainter& p) {
        drawTaskWithRows(p, open);
        if (checkedOut) drawCheckoutMark(p);
      }));
  pair([](QPainter& p) { drawTaskBar(p, 2, 15); });
  const QRect cell(0, 0, 18, 16);
  pair([&](QPainter& p) { drawGlyph(p, Glyph::Page, cell, QColor(90, 90, 160)); });
  while (images.size() < 20) images.push_back(blank(18, 16));
  // The padding just before ends at index 19, so this picture is 20 however few row kinds precede
  // it.
  images.push_back(picture([&](QPainter& p) {
    drawGlyph(p, Glyph::Page, cell, QColor(90, 90, 160));
    drawOpenMark(p);
  }));
  images.push_back(picture([](QPainter& p) { drawCheckBox(p, false); }));
  images.push_back(picture([](QPainter& p) { drawCheckBox(p, true); }));
  // The column menu: hide, move right, move left, options, sort.
  images.push_back(picture([&](QPainter& p) { drawGlyph(p, Glyph::Cross, cell, QColor(200, 40, 40)); }));
  const QImage right = picture([&](QPainter& p) { drawGlyph(p, Glyph::Arrow, cell, QColor(60, 140, 200)); });
  images.push_back(right);
  // Flipping only horizontally turns the arrow to the left; the right column of the original is
  // white, so the new top-left corner is too.
  images.push_back(right.mirrored(true, false));
  images.push_back(picture([&](QPainter& p) { drawGlyph(p, Glyph::Bars, cell, QColor(90, 130, 90)); }));
  images.push_back(picture(drawSortArrows));
  return images;
}

}  // namespace IconArtwork
