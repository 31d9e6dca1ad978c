// The pages of a project summary: the placed texts grow to the height their
// values need (pushing what stands below them down), then the long sheet is
// cut into row blocks down and pages across, each page laying itself out
// (moving texts that cross its right or bottom edge on) before it draws.
#pragma once

#include <vector>

#include "Printable.h"
#include "ProjectSummaryCells.h"
#include "Reporter.h"

class QFont;

class ProjectSummaryPrintable final : public Printable {
public:
  ProjectSummaryPrintable(Reporter* owner, std::vector<ProjectSumary> rows);

  void setScale(double sx, double sy) override;
  bool hasMorePages() override { return hasPendingPart() || hasMoreRows(); }
  bool hasPendingPart() override;
  bool hasMoreRows() override;
  void startRowBlock(QRect body) override;
  void continueRowBlock(QRect body) override;
  void printPage(QPainter& painter) override;
  int estimatePages(QRect) override { return 1; }

  // The rows as laid out so far, in y order.
  const std::vector<ProjectSumary>& rows() const { return fRows; }

private:
  void layoutPass(const QFont& font, double sy);
  void layoutPage();

  std::vector<ProjectSumary> fRows;
  int fHorizontalOffset = 0;
  int fVerticalOffset = 0;
  int fLaidOutEnd = 0;
  QRect fBody;
  int fRowBlock = 0;
  int fPage = 0;
};

// What a value prints as: a date in the short date format, a duration as
// hours with two decimals and " h", anything else its text.
std::string summaryValueText(const Vexil::Containers::PolyVar& value);

class ProjectSummaryReporter final : public Reporter {
public:
  ProjectSummaryReporter(PageDecorSource& decor, std::vector<ProjectSumary> rows)
      : Reporter(decor), fRows(std::move(rows)) {}
  // Each printable starts from the rows as the caller made them.
  std::unique_ptr<Printable> createPrintable() override;

private:
  std::vector<ProjectSumary> fRows;
};
