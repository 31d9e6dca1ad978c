/*
 * Lays a report out page by page on a ReportPrinter, with a header, a footer and between them a
 * body drawn by a Printable. print measures the two bands once, derives the body rectangle from
 * them, and then loops while the Printable has more pages. Sizes are scaled from 96 dpi to the
 * device, so one layout routine serves different resolutions. PagePropertiesDecor supplies the
 * band texts, and TableReporter the Printable for tables.
 */
#include "Reporter.h"

#include <QImage>
#include <QPointer>
#include <optional>
#include <stdexcept>

#include "PrintFonts.h"
#include "PrintingProgressForm.h"
#include "TablePrintable.h"
#include "Ui/QtConvert.h"

namespace {

constexpr double kScreenDpi = 96.0;  // layout resolution, not the screen's

int measuredHeight(QPainter& painter, const QFont& font, int width, const std::string& text) {
  if (text.empty()) return 0;
  painter.save();
  painter.setFont(font);
  // The rectangle is only 1 high because boundingRect grows past it as the text wraps.
  const QRect r = painter.boundingRect(QRect(0, 0, width, 1), Qt::TextWordWrap, QString::fromStdString(text));
  painter.restore();
  return r.height();
}

int drawFlags(int format) {
  const int h = format == 1 ? Qt::AlignHCenter : (format == 2 ? Qt::AlignRight : Qt::AlignLeft);
  return h | Qt::AlignTop | Qt::TextWordWrap;
}

void drawLine(QPainter& painter, const QFont& font, const QRect& rect, const PrintStrValue& value) {
  if (value.text.empty()) return;
  painter.setFont(font);
  painter.setPen(Ui::toQColor(static_cast<Ui::Color>(value.color)));
  painter.drawText(rect, drawFlags(value.alignment), QString::fromStdString(value.text));
}

// Ends the progress window however the loop ends.
struct ProgressGuard {
  // Becomes null if the form is deleted first, so done is not called on a dead window.
  QPointer<TPrintingProgressForm> form;
  ~ProgressGuard() {
    if (form) form->done();
  }
};

}  // namespace

bool endsWithCrLf(const std::string& text) {
  return text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
}

PrintStrValue PagePropertiesDecor::build(const DBPageHeaderFooter* record, int page) {
  // A missing record gives an empty text, which takes no height and is not drawn.
  if (!record) return {};
  static const std::vector<std::string> none;
  return buildPrintString(*record, fTitles ? *fTitles : none, page);
}

PrintStrValue PagePropertiesDecor::header(int page) { return build(fProperties.header(), page); }
PrintStrValue PagePropertiesDecor::footer(int page) { return build(fProperties.footer(), page); }

// skipCount acts as the number of the first page to output, so 0 and 1 both start at page 1. With
// 3, pages 1 and 2 go to scratch images and page 3 is drawn without newPage, as the device already
// stands on its first sheet. lastPage 0 sets no limit.
void Reporter::print(ReportPrinter& printer, int skipCount, int lastPage) {
  const ReportPage& page = printer.page();
  const int left = printer.xPos(page.leftMargin);
  const int right = printer.xPos(page.width() - page.rightMargin);
  const int top = printer.yPos(page.topMargin);
  const int bottom = printer.yPos(page.length() - page.bottomMargin);
  const double sx = printer.dpiX() / kScreenDpi;
  const double sy = printer.dpiY() / kScreenDpi;
  // Fetched once, so newPage must keep this same painter in use.
  QPainter& device = printer.painter();

  const PrintStrValue header0 = fDecor.header(0);
  const PrintStrValue footer0 = fDecor.footer(0);
  const QFont headerFont = scaledFont(header0.font, sy);
  const QFont footerFont = scaledFont(footer0.font, sy);
  const QFont bodyFont = scaledFont(Ui::Font{}, sy);
  const int hh = measuredHeight(device, headerFont, right - left, header0.text);
  const QRect headerRect(QPoint(left, top), QPoint(right - 1, top + hh - 1));
  // Leaves a gap of 2 layout pixels: at 600 dpi sy is 6.25, so top 300 without a header gives
  // 312.5, cut to 312.
  const int bodyTop = static_cast<int>(top + hh + 2 * sy);
  const int fh = measuredHeight(device, footerFont, right - left, footer0.text);
  const QRect footerRect(QPoint(left, bottom - fh), QPoint(right - 1, bottom - 1));
  const int bodyBottom = static_cast<int>(bottom - (fh + 5 * sy));
  const QRect body(QPoint(left, bodyTop), QPoint(right - 1, bodyBottom - 1));

  ProgressGuard progress;
  if (fShowProgress) progress.form = new TPrintingProgressForm;
  std::unique_ptr<Printable> printable = createPrintable();
  printable->setScale(sx, sy);
  int estimate = printable->estimatePages(body);
  // The progress figure divides by the estimate.
  if (estimate == 0) estimate = 1;

  int skip = skipCount;
  int i = 0;
  while (printable->hasMorePages() && (lastPage == 0 || i + 1 <= lastPage)) {
    if (i >= kMaxPages) throw std::runtime_error("The document does not end");
    if (i > 0 && skip == 0) printer.newPage();
    if (skip > 0) --skip;
    printer.setProgress(i * 100 / estimate);
    if (progress.form) progress.form->showPage(i + 1);
    // A skipped page is laid out on a scratch device of the printer's
    // resolution and not output.
    std::optional<QImage> scratch;
    // Declared after the image so that it is destroyed before it.
    std::optional<QPainter> scratchPainter;
    QPainter* target = &device;
    if (skip > 0) {
      // The size hardly matters, the resolution does: text must measure as on the printer for the
      // page breaks to agree.
      scratch.emplace(16, 16, QImage::Format_RGB32);
      scratch->setDotsPerMeterX(static_cast<int>(printer.dpiX() / 0.0254));
      scratch->setDotsPerMeterY(static_cast<int>(printer.dpiY() / 0.0254));
      scratchPainter.emplace(&*scratch);
      target = &*scratchPainter;
    }
    QPainter& p = *target;
    p.save();
    p.setClipRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    // Skipped pages count too, so the numbers stay those of the whole document.
    drawLine(p, headerFont, headerRect, fDecor.header(i + 1));
    drawLine(p, footerFont, footerRect, fDecor.footer(i + 1));
    p.setClipping(false);
    p.setClipRect(body);
    if (printable->hasMoreRows() && !printable->hasPendingPart()) printable->startRowBlock(body);
    // Tested after the start above, so it takes up both a part left from the page before and one
    // pending in a block just started.
    if (printable->hasPendingPart()) printable->continueRowBlock(body);
    p.setFont(bodyFont);
    p.setPen(Qt::black);
    printable->printPage(p);
    p.restore();
    ++i;
  }
  printer.setProgress(100);
}

std::unique_ptr<Printable> TableReporter::createPrintable() {
  // print calls this before its page loop, so the slot is filled before the first page is drawn.
  if (fExportSlot) *fExportSlot = &fProvider;
  return std::make_unique<TablePrintable>(this, fProvider);
}
