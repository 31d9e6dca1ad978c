#include "TablePrintable.h"

#include <QFontMetrics>
#include <QPen>
#include <QPainter>
#include <algorithm>

#include "PrintFonts.h"
#include "Ui/Bitmap.h"
#include "Ui/PrintedLine.h"
#include "Ui/QtConvert.h"

namespace {

int truncated(double v) { return static_cast<int>(v); }

// Lines end with CR LF in cell texts; Qt breaks at LF alone.
QString drawableText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.remove(QLatin1Char('\r'));
  return s;
}

int alignFlags(int alignment) {
  if (alignment == 1) return Qt::AlignHCenter;
  if (alignment == 2) return Qt::AlignRight;
  return Qt::AlignLeft;
}

// The organisation root row carries indent -1: drawn and measured as 0.
int indentOf(const TblCellValue& cell) { return std::max(0, cell.fIndent); }

}  // namespace

TablePrintable::TablePrintable(Reporter* owner, TableReporterDataProvider& provider)
    : Printable(owner), fProvider(provider) {
  fProvider.reset();
  fProvider.getColumns(fColumns);
  fHasRow = fProvider.nextRow(fCurrentRow);
  if (!fHasRow) fMoreRows = false;
  fProvider.getHeader(fHeader);
}

int TablePrintable::columnWidth(std::size_t column) const {
  return column < fColumns.size() ? fColumns[column].fWidth : 10;
}

int TablePrintable::drawnWidth(std::size_t column) const {
  return truncated(columnWidth(column) * fScaleX + fScaleX - 1);
}

void TablePrintable::countColumns() {
  const int width = fRight - fLeft;
  double c = 0;
  std::uint32_t n = 0;
  for (std::size_t k = fFirstColumn; k < fColumns.size(); ++k) {
    const double w = fColumns[k].fWidth * fScaleX + fScaleX;
    if (c + w > width) break;
    ++n;
    c = truncated(c + w);
  }
  // A column wider than the page is placed anyway (clipped) so pages advance.
  if (n == 0 && fFirstColumn < fColumns.size()) n = 1;
  fFitting = n;
}

void TablePrintable::startRowBlock(QRect body) {
  fLeft = body.left();
  fTop = body.top();
  fRight = body.right() + 1;
  fBottom = body.bottom() + 1;
  fFirstColumn = 0;
  countColumns();
  fContinuing = false;
  fTitleHeight = 0;
}

void TablePrintable::continueRowBlock(QRect body) {
  fLeft = body.left();
  fTop = body.top() + fTitleHeight;
  fRight = body.right() + 1;
  fBottom = body.bottom() + 1;
  fContinuing = !fColumnBuffers.empty();
  countColumns();
}

int TablePrintable::rowHeight(QPainter& painter, const std::vector<const TblCellValue*>& cells) {
  int best = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const TblCellValue& cell = *cells[i];
    if (cell.fHidden) continue;
    int v;
    if (cell.fFixedHeight != 0) {
      v = truncated((cell.fFixedHeight - 1) * fScaleY + 1);
    } else {
      const QFont& font = cell.font() ? printFont(*cell.font()) : painter.font();
      const Ui::Bitmap* image = cell.bitmap();
      // A text kept from an earlier row: one line, its height known.
      int h = cell.fWordWrap ? -1 : fTexts.height(font, painter.device(), cell.fText);
      if (h < 0) {
        const QFontMetrics metrics(font, painter.device());
        int left = truncated(5 * (indentOf(cell) + 1) * fScaleX);
        if (image && !image->isNull()) left += truncated((image->width() + 4) * fScaleX);
        const int right = truncated(columnWidth(i) * fScaleX);
        const QString text = drawableText(cell.fText);
        // An empty text still takes one line, as the system's text measuring does.
        h = metrics.height();
        if (!text.isEmpty()) {
          const int flags = cell.fWordWrap ? Qt::TextWordWrap : 0;
          h = metrics.boundingRect(QRect(left, 0, std::max(1, right - left), 1), flags, text).height();
        }
      }
      v = truncated(h + 4 * fScaleY);
      if (image && !image->isNull()) v = std::max(v, truncated(image->height() * fScaleY));
    }
    best = std::max(best, v);
  }
  return best == 0 ? 18 : best;
}

const QFont& TablePrintable::printFont(const Ui::Font& font) {
  if (fFontsScale != fScaleY) fFonts.clear();
  fFontsScale = fScaleY;
  for (const auto& [kept, scaled] : fFonts)
    if (kept == font) return scaled;
  if (fFonts.size() >= 8) fFonts.erase(fFonts.begin());
  fFonts.emplace_back(font, scaledFont(font, fScaleY));
  return fFonts.back().second;
}

QPen TablePrintable::rulePen() const {
  // One screen pixel wide, as the grid's lines: a hairline on a printer or
  // in a PDF all but vanishes, and viewers thicken some rows' lines and not
  // others.
  QPen pen(Qt::black);
  pen.setWidth(Ui::printedLineWidth(fScaleY));
  return pen;
}

void TablePrintable::drawCell(QPainter& painter, const TblCellValue& cell, int left, int top, int right,
                              int bottom, bool shrinkToFit) {
  // The colour first: the rules, wider than a device pixel, go over it.
  if ((cell.fColor & 0xFFFFFF) != TblCellValue::kWhite)
    painter.fillRect(QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1)),
                     Ui::toQColor(static_cast<Ui::Color>(cell.fColor)));
  painter.setPen(rulePen());
  painter.drawLine(left, top, right, top);
  painter.drawLine(right, top, right, bottom);
  left = truncated(left + 8 * fScaleX * (indentOf(cell) + 0.25));
  int flags = alignFlags(cell.fAlignment);
  if (cell.fAlignment == 2) {
    right = truncated(right - 2 * fScaleX);
    left = truncated(left - 2 * fScaleX);
  }
  const Ui::Bitmap* image = cell.bitmap();
  if (image && !image->isNull()) {
    const int w = truncated(image->width() * fScaleX), h = truncated(image->height() * fScaleY);
    painter.drawImage(QRect(truncated(left + fScaleX), truncated(top + fScaleY), w, h), fImages.once(image->image()));
    // As the grid leaves it on the screen: the text clear of the picture.
    left = truncated(left + w + 4 * fScaleX);
  }
  top = truncated(top + 2 * fScaleY);
  if (cell.fText.empty() || right <= left || bottom <= top) return;
  // The painter's state is kept for the next cell only where the cell
  // changes it.
  const bool ownState = cell.font() || shrinkToFit;
  if (ownState) painter.save();
  if (cell.font()) {
    painter.setFont(printFont(*cell.font()));
    painter.setPen(Ui::toQColor(cell.font()->color));
  }
  if (cell.fWordWrap) flags |= Qt::TextWordWrap;
  else if (shrinkToFit) fitFont(painter, drawableText(cell.fText), right - 1 - left);
  const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  if (cell.fWordWrap || shrinkToFit || !fTexts.draw(painter, rect, flags | Qt::AlignTop, cell.fText))
    painter.drawText(rect, flags | Qt::AlignTop, drawableText(cell.fText));
  if (ownState) painter.restore();
}

void TablePrintable::fitFont(QPainter& painter, const QString& text, int width) {
  if (width <= 0 || text.isEmpty()) return;
  QFont font = painter.font();
  const QFontMetricsF metrics(font, painter.device());
  qreal widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  // Text widths do not scale evenly with the resolution: a caption that the
  // screen shows whole in its column may run a little wider on paper. One
  // far wider than its column is cut, as on the screen.
  if (widest <= width || width < 0.75 * widest) return;
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * width / widest)));
  else
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * width / widest));
  painter.setFont(font);
}

void TablePrintable::drawHeader(QPainter& painter, int n) {
  const std::size_t first = fFirstColumn;
  const std::size_t last = first + static_cast<std::size_t>(n) - 1;  // w
  // Spans cut at a page edge are split in a copy made at the start of each
  // row block, so every row block prints the header the report gave.
  if (first == 0) {
    fBlockHeader = fHeader;
    // Measured once per row block, before any split: a split caption in a
    // narrower column could make the header taller on a later page, and the
    // rows the first page placed would no longer fit below it.
    fHeaderHeights.clear();
    for (std::size_t r = 0; r < fHeader.rowCount(); ++r) {
      std::vector<const TblCellValue*> all;
      for (const auto& c : fHeader.row(r)) all.push_back(&c);
      fHeaderHeights.push_back(rowHeight(painter, all));
    }
  }
  TableHeader& header = fBlockHeader;
  for (std::size_t r = 0; r < header.rowCount(); ++r) {
    HeaderRow& row = header.row(r);
    const int h = r < fHeaderHeights.size() ? fHeaderHeights[r] : 18;
    fX = fLeft;
    for (std::size_t col = first; col <= last && col < row.size(); ++col) {
      const int w = drawnWidth(col);
      HeaderCellValue& cell = row[col];
      if (!cell.fHidden) {
        int l = fX, t = fY;
        if (cell.fSpanCorner) {
          l = cell.fSpanOrigin.x;
          t = cell.fSpanOrigin.y;
        }
        drawCell(painter, cell, l, t, fX + w, fY + h, true);
      } else if (cell.fSpanCorner) {
        const auto u = static_cast<std::size_t>(cell.fSpanRow);
        auto t = static_cast<std::size_t>(cell.fSpanCol);
        if (u < header.rowCount() && t < header.row(u).size()) {
          if (t > last) {
            // The span runs past the page edge: split it there.
            const HeaderCellValue corner = cell;
            header.cell(u, last) = header.cell(u, t);
            if (last + 1 < row.size()) row[last + 1] = corner;
            if (u == r) {
              if (last == col) {
                HeaderCellValue& only = header.cell(u, last);
                only.fSpanCorner = 0;
                only.fHidden = 0;
                drawCell(painter, only, fX, fY, fX + w, fY + h, true);
              }
              if (last + 1 == t) {
                header.cell(u, t).fSpanCorner = 0;
                header.cell(u, t).fHidden = 0;
              }
            }
            t = last;
          }
          header.cell(u, t).fSpanOrigin = {fX, fY};
        }
      }
      fX += w;
    }
    fY += h;
  }
  fTop = fY;
}

void TablePrintable::printPage(QPainter& painter) {
  if (fTitlePending) {
    std::string text;
    int alignment = 1;
    const Ui::Font* font = fProvider.getTitle(text, alignment);
    fTitleHeight = 0;
    if (!text.empty()) {
      painter.save();
      if (font) {
        painter.setFont(scaledFont(*font, fScaleY));
        painter.setPen(Ui::toQColor(font->color));
      }
      QRect drawn;
      painter.drawText(QRect(QPoint(fLeft, fTop), QPoint(fRight - 1, fBottom - 1)),
                       alignFlags(alignment) | Qt::AlignTop | Qt::TextWordWrap, drawableText(text), &drawn);
      painter.restore();
      fTitleHeight = truncated(drawn.height() + 5 * fScaleY);
      fTop += fTitleHeight;
    }
    fTitlePending = false;
  }
  fY = fTop;
  fX = fLeft;
  const int y0 = fY;
  int rowEnd = fLeft;

  if (fContinuing) {
    const std::size_t n = std::min<std::size_t>(fFitting, fColumnBuffers.size());
    if (n > 0) {
      drawHeader(painter, static_cast<int>(n));
      const int bodyHeight = fBottom - fTop;
      for (std::size_t k = 0; k < fRowHeights.size(); ++k) {
        const int h = static_cast<int>(fRowHeights[k]);
        if (!(fY + h < fBottom || h > bodyHeight || k == 0)) break;
        int x = fLeft;
        for (std::size_t c = 0; c < n; ++c) {
          const int w = drawnWidth(fFirstColumn + c);
          if (k < fColumnBuffers[c].size()) drawCell(painter, fColumnBuffers[c][k], x, fY, x + w, fY + h);
          x += w;
        }
        rowEnd = x;
        fY += h;
      }
      fColumnBuffers.erase(fColumnBuffers.begin(), fColumnBuffers.begin() + static_cast<std::ptrdiff_t>(n));
    }
    fPending = !fColumnBuffers.empty();
    fFirstColumn += n;
  } else {
    fFirstColumn = 0;
    fRowHeights.clear();
    fColumnBuffers.assign(fColumns.size() > fFitting ? fColumns.size() - fFitting : 0, {});
    const std::size_t n = std::min<std::size_t>(fFitting, fColumns.size());
    drawHeader(painter, static_cast<int>(n));
    const int bodyHeight = fBottom - fTop;
    auto heightOfCurrent = [&] {
      std::vector<const TblCellValue*> cells;
      for (const auto& c : fCurrentRow) cells.push_back(&c);
      return rowHeight(painter, cells);
    };
    int h = fHasRow ? heightOfCurrent() : 0;
    fBlockFirstRow = fRowsPlaced;
    std::uint32_t placedHere = 0;
    // A row taller than the page is placed anyway (clipped) so pages advance.
    while ((fY + h < fBottom || h > bodyHeight || placedHere == 0) && fHasRow) {
      for (std::size_t c = n; c < fCurrentRow.size() && c - n < fColumnBuffers.size(); ++c)
        fColumnBuffers[c - n].push_back(fCurrentRow[c]);
      fRowHeights.push_back(static_cast<std::uint32_t>(h));
      int x = fLeft;
      for (std::size_t c = 0; c < n && c < fCurrentRow.size(); ++c) {
        const int w = drawnWidth(c);
        drawCell(painter, fCurrentRow[c], x, fY, x + w, fY + h);
        x += w;
      }
      rowEnd = x;
      ++fRowsPlaced;
      ++placedHere;
      fY += h;
      for (TblCellValue& cell : fCurrentRow) cell.clear();
      if (!fProvider.nextRow(fCurrentRow)) {
        fHasRow = false;
        fMoreRows = false;
        break;
      }
      h = heightOfCurrent();
    }
    fPending = !fColumnBuffers.empty() && placedHere > 0;
    if (!fPending) fColumnBuffers.clear();
    fFirstColumn = n;
  }
  fRowEnd = rowEnd;
  painter.setPen(rulePen());
  // A line of no length would be written to a PDF as a broken path.
  if (fY > y0) painter.drawLine(fLeft, y0, fLeft, fY);
  if (rowEnd > fLeft) painter.drawLine(fLeft, fY, rowEnd, fY);
}
