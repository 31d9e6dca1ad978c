// The preview's pages: each page recorded as a QPicture at the resolution of
// the printer that will print them, so the preview breaks pages where the
// printout does. The pages are played back scaled to the screen.
#pragma once

#include <QPicture>
#include <QSize>
#include <memory>
#include <vector>

#include "ReportPrinter.h"

class PageStoreReportPrinter final : public ReportPrinter {
public:
  PageStoreReportPrinter(const ReportPage& page, int dpi);
  ~PageStoreReportPrinter() override;

  QPainter& painter() override { return *fPainter; }
  int dpiX() const override { return fDpi; }
  int dpiY() const override { return fDpi; }
  void newPage() override;
  // Ends the last page.
  bool finish() override;
  void abort() override;

  // The pages recorded so far (the last one complete after finish).
  std::vector<QPicture>& pages() { return fPages; }
  // The sheet in device pixels.
  QSize pageSizePixels() const;

private:
  void beginPage();
  void endPage();

  int fDpi;
  std::vector<QPicture> fPages;
  std::unique_ptr<QPainter> fPainter;
};
