/*
 * Lays out and draws the placed texts of a summary on one long sheet, cut into blocks down and
 * pages across. setScale comes first: it sorts the rows, lets them grow and turns their screen
 * units into device units in place, so it must run once per printable. Then startRowBlock opens a
 * block, and continueRowBlock lays out the next page across before printPage draws it. The row
 * positions are the shared state: layoutPage moves rows on to later pages or stamps them with
 * block and page, and printPage draws by those stamps.
 */
#include "ProjectSummaryPrintable.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "PrintFonts.h"
#include "ReportFieldValue.h"

using Vexil::Containers::PolyVar;
namespace PolyVarType = Vexil::Containers::PolyVarType;

namespace {

int truncated(double v) { return static_cast<int>(v); }

int textFlags(bool singleLine) {
  return Qt::AlignLeft | Qt::AlignTop | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
}

// The height the text takes in the given width.
int measuredHeight(const QFontMetrics& metrics, int width, bool singleLine, const QString& text) {
  if (text.isEmpty()) return 0;
  return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1), textFlags(singleLine), text).height();
}

QString valueString(const ProjectSumary& row) { return QString::fromStdString(summaryValueText(row.value)); }

}  // namespace

std::string summaryValueText(const PolyVar& value) {
  try {
    if (value.getType() == PolyVarType::DateTime) return reportDateText(value.toGDateTime());
    if (value.getType() == PolyVarType::Duration) {
      const auto d = value.toGTimeDuration();
      char text[64];
      // One day and 43200000 ms give 24 + 12, printed as "36.00 h".
      std::snprintf(text, sizeof text, "%.2f h", double(d.dayCount()) * 24.0 + double(d.msOfDay()) / 3600000.0);
      return text;
    }
    return value.toString().c_str();
  } catch (const std::exception&) {
    // A value that fails to convert prints as nothing instead of ending the printout.
    return {};
  }
}

ProjectSummaryPrintable::ProjectSummaryPrintable(Reporter* owner, std::vector<ProjectSumary> rows)
    : Printable(owner), fRows(std::move(rows)) {}

void ProjectSummaryPrintable::layoutPass(const QFont& font, double sy) {
  const QFontMetrics metrics(font);
  const int line = metrics.height();
  const int threshold = truncated(1.5 * line);
  const int gap = truncated(5 * sy);
  // Every row grows, the last one too.
  for (std::size_t i = 0; i < fRows.size(); ++i) {
    ProjectSumary& row = fRows[i];
    const int h = measuredHeight(metrics, int(row.valueWidth), row.singleLine != 0, valueString(row));
    // At screen scale a text of at most one and a half lines is fixed as single-line, so that
    // rounding in the scaled font cannot wrap it later.
    if (sy == 1.0 && h <= threshold) row.singleLine = 1;
    if (row.height < h) {
      const int oldBottom = row.y + row.height;
      // Relies on the y order made by setScale. A row at y 100 with height 20 that needs 50 moves
      // later rows below 120 down by 30 plus the gap; rows beside it stay.
      for (std::size_t j = i + 1; j < fRows.size(); ++j)
        if (fRows[j].y > oldBottom) fRows[j].y += (h - row.height) + gap;
      row.height = h;
    }
  }
}

void ProjectSummaryPrintable::setScale(double sx, double sy) {
  std::stable_sort(fRows.begin(), fRows.end(), [](const ProjectSumary& a, const ProjectSumary& b) { return a.y < b.y; });
  // When enlarging, the rows first grow in screen units, and the grown positions are then scaled.
  // The second pass below catches what the device font still needs beyond that.
  if (sx > 1) layoutPass(scaledFont(Ui::Font{}, 1.0), 1.0);
  fScaleX = sx;
  fScaleY = sy;
  for (ProjectSumary& row : fRows) {
    row.x = truncated(row.x * sx);
    row.valueX = std::uint32_t(truncated(row.valueX * sx));
    row.valueWidth = std::uint32_t(truncated(row.valueWidth * sx));
    row.y = truncated(row.y * sy);
    row.height = truncated(row.height * sy);
  }
  layoutPass(scaledFont(Ui::Font{}, sy), sy);
}

bool ProjectSummaryPrintable::hasPendingPart() {
  // A row on the block's left or top edge belongs to it.
  return std::any_of(fRows.begin(), fRows.end(), [this](const ProjectSumary& r) {
    // fHorizontalOffset is already past the page last laid out, so only rows further right in this
    // block count.
    return r.x >= fHorizontalOffset && r.y >= fVerticalOffset && r.y < fVerticalOffset + fBody.height();
  });
}

bool ProjectSummaryPrintable::hasMoreRows() {
  return std::any_of(fRows.begin(), fRows.end(), [this](const ProjectSumary& r) { return r.y >= fLaidOutEnd; });
}

void ProjectSummaryPrintable::startRowBlock(QRect body) {
  // Adds the height of the block just finished, which is 0 before the first one, while fLaidOutEnd
  // below adds the new block's. The two thus enclose the current block.
  fVerticalOffset += fBody.height();
  fHorizontalOffset = 0;
  fBody = QRect(0, body.top(), 0, body.height());
  fLaidOutEnd += body.height();
  // Blocks and pages count from 1, which leaves a rowPage of 0 to mean not yet placed.
  ++fRowBlock;
  fPage = 0;
}

void ProjectSummaryPrintable::continueRowBlock(QRect body) {
  fBody = body;
  ++fPage;
  layoutPage();
  // Moves on only after layoutPage, which takes the offset as this page's left edge.
  fHorizontalOffset += body.width();
}

void ProjectSummaryPrintable::layoutPage() {
  const int left = fHorizontalOffset;
  const int top = fVerticalOffset;
  const int right = left + fBody.width();
  const int bottom = top + fBody.height();
  const int gap = truncated(5 * fScaleY);
  for (std::size_t i = 0; i < fRows.size(); ++i) {
    ProjectSumary& row = fRows[i];
    // A row belongs to the page that holds its top left corner.
    if (row.x < left || row.x >= right || row.y < top || row.y >= bottom) continue;
    const int end = int(row.valueX + row.valueWidth);
    // On a page from 0 to 1000, a row from 800 to 1200 is shifted by 201 to start at 1001, and a
    // later page across places it. A row as wide as the page or wider stays and is clipped.
    if (end > right && end - row.x < fBody.width()) {
      // Fits on a page from one pixel in (a row exactly a page wide would
      // move on for ever): it starts just right of this one.
      const int shift = right + 1 - row.x;
      row.x += shift;
      row.valueX = std::uint32_t(int(row.valueX) + shift);
    } else if (row.y + row.height <= bottom || row.y - top <= gap) {
      // It fits, or no later block would give it more room: placed, clipped.
      row.rowPage = fRowBlock;
      row.columnPage = fPage;
    } else {
      // What an earlier page already placed stays where it is: moved down,
      // it would fall into the next block and print a second time.
      const int down = truncated(bottom + 5 * fScaleY - row.y);
      // With bottom 1000 and a scale of 3, a row at 900 moves by 115 to 1015. That is within the
      // gap below the next block's top, so it is placed there even if still too tall, and cannot
      // be pushed for ever.
      for (std::size_t j = i; j < fRows.size(); ++j)
        if (fRows[j].rowPage == 0) fRows[j].y += down;
    }
  }
}

void ProjectSummaryPrintable::printPage(QPainter& painter) {
  // The offset already points at the next page across.
  const int dx = fHorizontalOffset - (fBody.left() + fBody.width());
  const int dy = fVerticalOffset - fBody.top();
  const QFontMetrics metrics(painter.font());
  for (const ProjectSumary& row : fRows) {
    // With a vertical offset of 1000 and a body top of 50, dy is 950, so a row at 1015 is drawn at
    // 65.
    if (row.rowPage != fRowBlock || row.columnPage != fPage) continue;
    const int x = row.x - dx;
    const int valueX = int(row.valueX) - dx;
    const int y = row.y - dy;
    if (!row.caption.empty()) {
      const QString caption = QString::fromStdString(row.caption);
      const int h = measuredHeight(metrics, valueX - x, true, caption);
      painter.drawText(QRect(x, y, std::max(valueX - x, 1), h), textFlags(true), caption);
    }
    const QString value = valueString(row);
    const int h = measuredHeight(metrics, int(row.valueWidth), row.singleLine != 0, value);
    painter.drawText(QRect(valueX, y, std::max(int(row.valueWidth), 1), h), textFlags(row.singleLine != 0), value);
  }
}

std::unique_ptr<Printable> ProjectSummaryReporter::createPrintable() {
  return std::make_unique<ProjectSummaryPrintable>(this, fRows);
}
