// Where a report's pages go: a painter on the current page, the device
// resolution, page values turned into device positions, new pages and the
// progress figure. PdfReportPrinter writes a PDF file; QtReportPrinter
// (QtReportPrinter.h) prints; PageStoreReportPrinter (PageStoreReportPrinter.h)
// keeps the pages for the preview.
#pragma once

#include <QPainter>
#include <QString>
#include <memory>

#include "ReportPage.h"

class QPdfWriter;

// The resolution of printouts written as PDF files.
constexpr int kPdfDpi = 600;

class ReportPrinter {
public:
  explicit ReportPrinter(const ReportPage& page) : fPage(page) {}
  virtual ~ReportPrinter() = default;

  virtual QPainter& painter() = 0;
  virtual int dpiX() const = 0;
  virtual int dpiY() const = 0;
  virtual void newPage() = 0;
  // Ends the document; true when it was written.
  virtual bool finish() = 0;
  // Ends the document and throws away what it holds (a failed print).
  virtual void abort() = 0;
  // True when the device itself makes the copies it was told to make.
  virtual bool makesCopies() const { return false; }
  virtual void setProgress(int percent) { fProgress = percent; }
  int progress() const { return fProgress; }
  const ReportPage& page() const { return fPage; }

  // A page value in the page's units to a device position (the sheet corner
  // is the origin: nothing of the sheet is unprintable here).
  int xPos(double value) const;
  int yPos(double value) const;

private:
  ReportPage fPage;
  int fProgress = 0;
};

class PdfReportPrinter final : public ReportPrinter {
public:
  // The sheet of the page at the given resolution; the margins are left to
  // the report, which draws from the sheet's corner.
  PdfReportPrinter(const QString& path, const ReportPage& page, int dpi = kPdfDpi);
  ~PdfReportPrinter() override;

  QPainter& painter() override { return *fPainter; }
  int dpiX() const override { return fDpi; }
  int dpiY() const override { return fDpi; }
  void newPage() override;
  bool finish() override;
  // Ends the document and removes the file.
  void abort() override;

private:
  QString fPath;
  int fDpi;
  std::unique_ptr<QPdfWriter> fWriter;
  std::unique_ptr<QPainter> fPainter;
};
