// The component that draws a whole document: it lays out header, footer and
// body on each page and drives its printable page by page.
#pragma once

#include <memory>

#include "Printable.h"
#include "ReportPrinter.h"

class TableReporterDataProvider;

class Reporter {
public:
  explicit Reporter(PageDecorSource& decor) : fDecor(decor) {}
  virtual ~Reporter() = default;

  // A new printable that starts its content from the beginning.
  virtual std::unique_ptr<Printable> createPrintable() = 0;

  // The page loop. Pages before skipCount are worked through and not output;
  // output stops after lastPage (0: no limit).
  void print(ReportPrinter& printer, int skipCount, int lastPage);

  // The printing progress window is shown while pages are printed.
  bool fShowProgress = true;
  // Safety net against a printable that never ends.
  static constexpr int kMaxPages = 100000;

private:
  PageDecorSource& fDecor;
};

class TableReporter final : public Reporter {
public:
  // exportSlot receives the provider each time a printable is made (what
  // the preview's text export reads).
  TableReporter(PageDecorSource& decor, TableReporterDataProvider& provider,
                TableReporterDataProvider** exportSlot = nullptr)
      : Reporter(decor), fProvider(provider), fExportSlot(exportSlot) {}
  std::unique_ptr<Printable> createPrintable() override;

private:
  TableReporterDataProvider& fProvider;
  TableReporterDataProvider** fExportSlot;
};
