#include "CellTextCache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

// Texts the painter lays out exactly as one line of glyphs from the left.
bool plainText(const QString& text) {
  if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
  for (const QChar c : text)
    // Line breaks, tabs and length variants are rewritten by the painter;
    // right-to-left scripts start beyond U+058F.
    if (c.unicode() < 0x20 || c.unicode() == 0x9c || c.unicode() >= 0x590) return false;
  return true;
}

bool decorated(const QFont& font) { return font.underline() || font.strikeOut() || font.overline(); }

}  // namespace

CellTextCache::Laid CellTextCache::layOut(const QFont& font, QPaintDevice* device, const std::string& text) {
  Laid laid;
  const QString s = QString::fromStdString(text);
  if (decorated(font) || !plainText(s)) return laid;
  QTextLayout layout(s, font, device);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The painter's width for an unwrapped line.
  line.setLineWidth(0x01000000);
  line.setPosition(QPointF(0, 0));
  const bool oneLine = !layout.createLine().isValid();
  layout.endLayout();
  if (!oneLine) return laid;
  laid.width = line.naturalTextWidth();
  laid.advance = line.horizontalAdvance();
  laid.height = line.height();
  laid.runs = layout.glyphRuns();
  laid.plain = true;
  return laid;
}

const CellTextCache::Laid& CellTextCache::laidOut(const QFont& font, QPaintDevice* device,
                                                  const std::string& text) {
  if (fLast >= fFonts.size() || fFonts[fLast].device != device || !(fFonts[fLast].font == font)) {
    fLast = 0;
    while (fLast < fFonts.size() && (fFonts[fLast].device != device || !(fFonts[fLast].font == font))) ++fLast;
    if (fLast == fFonts.size()) fFonts.push_back({font, device, {}});
  }
  auto& texts = fFonts[fLast].texts;
  if (const auto at = texts.find(text); at != texts.end()) return at->second;
  if (fKept >= kMaxKept) {
    for (FontTexts& kept : fFonts) kept.texts.clear();
    fKept = 0;
  }
  ++fKept;
  return texts.emplace(text, layOut(font, device, text)).first->second;
}

bool CellTextCache::draw(QPainter& painter, const QRect& rect, int flags, const std::string& text) {
  // Kept glyphs carry no text: a PDF writer maps them back to their
  // characters, a recording (the preview's pages) would keep mere outlines.
  if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Pdf) return false;
  const Laid& laid = laidOut(painter.font(), painter.device(), text);
  if (!laid.plain) return false;
  const QRectF r(rect);
  qreal left = 0;
  if (flags & Qt::AlignRight) left = r.width() - laid.width;
  else if (flags & Qt::AlignHCenter) left = (r.width() - laid.width) / 2;
  // The painter clips a text its rectangle cuts: left to it.
  if (!r.contains(QRectF(r.x() + left, r.y(), laid.width, laid.height))) return false;
  qreal x = 0;
  if (flags & Qt::AlignRight) x = r.width() - laid.advance;
  else if (flags & Qt::AlignHCenter) x = (r.width() - laid.advance) / 2;
  for (const QGlyphRun& run : laid.runs) painter.drawGlyphRun(QPointF(r.x() + x, r.y()), run);
  return true;
}

int CellTextCache::height(const QFont& font, QPaintDevice* device, const std::string& text) {
  const Laid& laid = laidOut(font, device, text);
  return laid.plain ? static_cast<int>(std::ceil(laid.height)) : -1;
}
