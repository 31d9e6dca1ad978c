// The columns of one report run: the design's columns, with timesheet
// columns spread over the period's time frames (and their totals), and the
// table header above them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReportFieldTypes.h"
#include "TimeFrame.h"

class IterReportDesign;
class IterReportDesignColumn;
struct ReportFieldNames;

// One run column: the field it shows and how.
struct RepIterColumnDesign : ReportValueDescr {
  std::uint16_t fWidth = 0;
  // A time-frame column: the design caption, a line feed, the frame caption.
  std::string fCaption;
  // A calculated column's formula in display form.
  std::string fFormula;
  // The name a filter formula knows the column by; empty for none.
  std::string fIdentifier;
  // Position among the run's sort keys; -1 not sorted.
  std::int32_t fSortIndex = -1;
  std::uint8_t fSortFlag = 0;
};

// A design column as the builder needs it (read from IterReportDesignColumn).
struct ReportColumnSpec {
  // Flag bits.
  static constexpr std::uint8_t kTotal = 0x01;
  static constexpr std::uint8_t kUsesTimesheet = 0x02;
  static constexpr int kFormatShift = 2;

  IterRepAttrib kind = 0;
  std::uint32_t index = 0;
  std::string caption;
  std::uint16_t width = 0;
  std::uint8_t flags = 0;
  // Stored form.
  std::string formula;

  std::uint8_t durationFormat() const { return static_cast<std::uint8_t>((flags >> kFormatShift) & 7); }
  // Spread over the time frames: timesheet values and calculated columns
  // that use them.
  bool isTimeFrameColumn() const;
};

ReportColumnSpec reportColumnSpecOf(const IterReportDesignColumn& column);
std::vector<ReportColumnSpec> reportColumnSpecsOf(const IterReportDesign& design);

// A run sort key: the design column it names and its direction byte.
struct ReportSortKey {
  std::int32_t column = -1;
  std::uint8_t direction = 0;
};

// The report's selections, kept for the whole program and refilled by each
// run; every run column points to them.
struct ReportSelections {
  ReportSelection accounts;
  ReportSelection projects;
  ReportSelection orgNodes;
  void clear();
};
ReportSelections& reportSelections();

// The header the builder writes: rows of cells, merges and alignments
// (0 left, 1 centre). The table output model's header implements it.
class ReportHeaderSink {
public:
  virtual ~ReportHeaderSink() = default;
  virtual int rowCount() const = 0;
  virtual void addRow() = 0;
  virtual int cellCount(int row) const = 0;
  virtual void appendCell(int row, const std::string& text, int alignment) = 0;
  virtual std::string cellText(int row, int column) const = 0;
  virtual void setCellText(int row, int column, const std::string& text) = 0;
  virtual void setCellAlignment(int row, int column, int alignment) = 0;
  // From (row1, column1) to (row2, column2), inclusive.
  virtual void merge(int row1, int column1, int row2, int column2) = 0;
};

void fillColumn(RepIterColumnDesign& column, const ReportColumnSpec& wanted, const ReportFieldNames& names,
                const ReportSelections& selections);
void fillColumn(RepIterColumnDesign& column, const ReportColumnSpec& wanted, const ReportFieldNames& names,
                const ReportSelections& selections, const Vexil::DateTime::GDateTime& start,
                const Vexil::DateTime::GDateTime& end);

// `periodEnd` is the first moment of the period's last day (that day is
// inside). A period that starts after its end gives no frames.
void buildReportColumns(const std::vector<ReportColumnSpec>& design, ReportTimeFrame timeFrame,
                        const Vexil::DateTime::GDateTime& periodStart, const Vexil::DateTime::GDateTime& periodEnd,
                        const std::vector<ReportSortKey>& sortColumns, const ReportFieldNames& names,
                        const ReportSelections& selections, std::vector<RepIterColumnDesign>& columns,
                        ReportHeaderSink& header);
