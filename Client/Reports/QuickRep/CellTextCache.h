// Cell texts of one printed document laid out once per font: a text drawn
// again in the same font is placed from its kept glyphs instead of being
// laid out and shaped anew, and its height is known without measuring. Kept
// are plain texts of one line (no line breaks or tabs, no spaces at either
// end, no right-to-left scripts, no decorated font); the painter itself draws
// every other text, and any text its cell would cut.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRect>
#include <string>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;

class CellTextCache {
public:
  // As painter.drawText(rect, flags, text) with flags Qt::AlignTop and one
  // of Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, in the painter's
  // font and pen. False, drawing nothing, when the text is not one the cache
  // keeps or the rectangle would cut it, and on any device but a PDF
  // writer's (a printer's or a file's).
  bool draw(QPainter& painter, const QRect& rect, int flags, const std::string& text);
  // The height QFontMetrics(font, device).boundingRect gives the text on
  // one line; -1 when the text is not one the cache keeps.
  int height(const QFont& font, QPaintDevice* device, const std::string& text);

  std::size_t kept() const { return fKept; }
  // Texts kept at most; the cache starts afresh beyond. A page holds a few
  // hundred, so a page's measuring and drawing meet while memory stays small.
  static constexpr std::size_t kMaxKept = 1 << 11;

private:
  struct Laid {
    bool plain = false;
    qreal width = 0;    // the natural width
    qreal advance = 0;  // where the next text would start
    qreal height = 0;
    QList<QGlyphRun> runs;  // from the line's top left corner
  };
  struct FontTexts {
    QFont font;
    QPaintDevice* device = nullptr;
    std::unordered_map<std::string, Laid> texts;
  };
  const Laid& laidOut(const QFont& font, QPaintDevice* device, const std::string& text);
  static Laid layOut(const QFont& font, QPaintDevice* device, const std::string& text);

  std::vector<FontTexts> fFonts;
  std::size_t fLast = 0;
  std::size_t fKept = 0;
};
