/*
 * Runs Qt's print and page set-up dialogs for the plain setup structures. Each function loads the
 * setup into a local QPrinter, lets the dialog edit that printer, and after acceptance reads the
 * answer back from it. The printer dies with the call, so the returned structure is all that
 * remains; cancelling gives nullopt.
 */
#include "QtPrintDialogs.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>

#include "PaperCodes.h"

namespace Ui {

namespace {

// Any value other than kPortrait counts as landscape, and so comes back from a dialog as
// kLandscape.
QPageLayout::Orientation qtOrientation(int orientation) {
  return orientation == kPortrait ? QPageLayout::Portrait : QPageLayout::Landscape;
}

int ourOrientation(QPageLayout::Orientation orientation) {
  return orientation == QPageLayout::Portrait ? kPortrait : kLandscape;
}

}  // namespace

std::optional<PrintDialogChoice> runQtPrintDialog(const PrintDialogSetup& setup) {
  QPrinter printer(QPrinter::HighResolution);
  if (!setup.printerName.empty()) printer.setPrinterName(QString::fromStdString(setup.printerName));
  printer.setPageSize(pageSizeOfPaperCode(setup.paperCode));
  printer.setPageOrientation(qtOrientation(setup.orientation));
  printer.setFromTo(setup.fromPage, setup.toPage);
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  dialog.setMinMax(setup.minPage, setup.maxPage);
  // No selection; a PDF file stays offered (there may be no printer at all).
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  PrintDialogChoice choice;
  // Only one of outputFile and printerName is filled, which tells the caller where the output
  // goes.
  if (printer.outputFormat() == QPrinter::PdfFormat) choice.outputFile = printer.outputFileName().toStdString();
  else choice.printerName = printer.printerName().toStdString();
  choice.pageRange = printer.printRange() == QPrinter::PageRange;
  choice.fromPage = printer.fromPage();
  choice.toPage = printer.toPage();
  choice.copies = std::max(1, printer.copyCount());
  choice.collate = printer.collateCopies();
  choice.paperCode = paperCodeOf(printer.pageLayout().pageSize(), setup.paperCode);
  choice.orientation = ourOrientation(printer.pageLayout().orientation());
  return choice;
}

std::optional<PaperSetup> runQtPaperDialog(const PaperSetup& setup) {
  QPrinter printer(QPrinter::HighResolution);
  const QPageLayout::Unit unit = setup.metric ? QPageLayout::Millimeter : QPageLayout::Inch;
  // Margins are whole hundredths of a millimetre or thousandths of an inch: 2540 metric becomes
  // 25.4 mm, 1000 otherwise becomes 1 inch. Their order is left, top, right, bottom, both here and
  // in the result.
  const double scale = setup.metric ? 100.0 : 1000.0;
  const QMarginsF margins(setup.margins[0] / scale, setup.margins[1] / scale, setup.margins[2] / scale,
                          setup.margins[3] / scale);
  printer.setPageLayout(QPageLayout(pageSizeOfPaperCode(setup.paperCode), qtOrientation(setup.orientation), margins,
                                    unit, QMarginsF()));
  QPageSetupDialog dialog(&printer, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QPageLayout layout = printer.pageLayout();
  PaperSetup paper;
  paper.paperCode = paperCodeOf(layout.pageSize(), setup.paperCode);
  paper.orientation = ourOrientation(layout.orientation());
  // The units the dialog answers in decide how the margins are kept.
  paper.metric = layout.units() != QPageLayout::Inch;
  // Any unit but inches counts as metric, so a layout in points, say, is converted to millimetres
  // here.
  const QMarginsF m = layout.margins(paper.metric ? QPageLayout::Millimeter : QPageLayout::Inch);
  const double outScale = paper.metric ? 100.0 : 1000.0;
  // Rounding matters because a margin may return as a fraction just below the whole number, and a
  // plain cast would then lose one unit each time the dialog is accepted.
  paper.margins = {std::int32_t(std::lround(m.left() * outScale)), std::int32_t(std::lround(m.top() * outScale)),
                   std::int32_t(std::lround(m.right() * outScale)), std::int32_t(std::lround(m.bottom() * outScale))};
  return paper;
}

}  // namespace Ui
