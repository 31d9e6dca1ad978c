// Report designs made for one test in the fixture's profile, and the rows a
// design gives: its level tree, columns, header and row provider built the
// way a run builds them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DbReport.h"
#include "ReportColumns.h"
#include "ReportFieldNames.h"
#include "ReportParams.h"
#include "ReportRowProvider.h"
#include "ReportTreeWalk.h"
#include "SharedLists.h"
#include "TableHeaderSink.h"
#include "TableOutputModel.h"
#include "_OdbStorage.h"

namespace ReportTest {

struct ColumnSpec {
  std::uint16_t kind;
  const char* caption;
  std::uint8_t flags = 0;
  std::int32_t index = 0;
  const char* formula = "";
};

// A design level and its children (inside the caller's transaction).
inline IterReportDesignNode* designLevel(Vexil::Odb::OdbStorage* storage, std::int16_t iterator,
                                         std::initializer_list<IterReportDesignNode*> children = {}) {
  auto* n = new (storage) IterReportDesignNode();
  n->setIteratorIndex(iterator);
  for (IterReportDesignNode* child : children) n->appendChild(child);
  return n;
}

// A design with the level tree and columns (inside the caller's transaction).
inline IterReportDesign* makeDesign(Vexil::Odb::OdbStorage* storage, IterReportDesignNode* levels,
                                    const std::vector<ColumnSpec>& columns, std::uint8_t timeFrame = 0) {
  const std::uint32_t group = (new (storage) Vexil::Sync::SyncGroupId())->getId();
  auto* design = new (storage) IterReportDesign(group);
  design->setTitle("Test design");
  if (levels) {
    design->setRootNode(levels);
    levels->moveTreeToGroup(levels->groupId());
  }
  design->setTimeFrame(timeFrame);
  for (const ColumnSpec& c : columns) {
    auto* column = new (storage) IterReportDesignColumn();
    column->set(c.kind, c.caption, 80, c.flags, c.index, c.formula);
    design->columns()->append(column);
  }
  return design;
}

// The table of a design over [from, to] in its own time frame, without
// sorting, as a run makes it.
struct DesignTable {
  DesignTable(IterReportDesign& design, const ReportParams& params, const std::string& filter = {})
      : root(*design.rootNode(), params, true) {
    TableHeaderSink sink(header);
    buildReportColumns(reportColumnSpecsOf(design), design.timeFrame(), params.from, params.to, {},
                       reportFieldNamesOf(design.storage()), reportSelections(), columns, sink);
    provider = std::make_unique<IterReportProvider>(design, root, columns, header, filter);
  }

  RepIterNode root;
  std::vector<RepIterColumnDesign> columns;
  TableHeader header;
  std::unique_ptr<IterReportProvider> provider;
};

// One pass: each row's cells as texts, with the first cell's indent.
struct PassRow {
  std::vector<std::string> texts;
  std::int32_t indent = 0;
  TableRow cells;
};

inline std::vector<PassRow> readPass(TableReporterDataProvider& provider, std::size_t limit = 100000) {
  std::vector<PassRow> rows;
  provider.reset();
  TableRow row;
  while (rows.size() < limit && provider.nextRow(row)) {
    PassRow r;
    for (const TblCellValue& cell : row) r.texts.push_back(cell.fText);
    r.indent = row.empty() ? 0 : row[0].fIndent;
    r.cells = row;
    rows.push_back(std::move(r));
    for (TblCellValue& cell : row) cell.clear();
  }
  return rows;
}

inline std::vector<std::string> firstCells(const std::vector<PassRow>& rows) {
  std::vector<std::string> texts;
  for (const PassRow& r : rows) texts.push_back(r.texts.empty() ? std::string() : r.texts[0]);
  return texts;
}

}  // namespace ReportTest
