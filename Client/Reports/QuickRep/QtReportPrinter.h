// Printing through Qt's printer: a named printer (the default when none is
// named), or a PDF file through the printer's own PDF output, which needs no
// print server. The whole sheet is the page, without margins: the report
// lays out its margins itself.
#pragma once

#include <memory>
#include <string>

#include "ReportPrinter.h"

class QPrinter;

// Where a print goes: a PDF file when outputFile is set, else the printer.
struct PrintTarget {
  std::string printerName;  // empty: the default printer
  std::string outputFile;
};

class QtReportPrinter final : public ReportPrinter {
public:
  // copies: what the printer is told to make of each page. dpi 0: the
  // printer's high resolution (kPdfDpi for a file). Throws
  // UserException when the printer or the file cannot be opened.
  QtReportPrinter(const PrintTarget& target, const ReportPage& page, int copies, int dpi = 0);
  ~QtReportPrinter() override;

  QPainter& painter() override { return *fPainter; }
  int dpiX() const override;
  int dpiY() const override;
  void newPage() override;
  bool finish() override;
  // Cancels the job; a PDF file begun is removed.
  void abort() override;

  // A real printer that supports copies; never a PDF file.
  bool makesCopies() const override;
  int copies() const;
  const PrintTarget& target() const { return fTarget; }

private:
  PrintTarget fTarget;
  std::unique_ptr<QPrinter> fPrinter;
  std::unique_ptr<QPainter> fPainter;
};
