// The parameters of one table report run, as the run dialog fills them.
// The caller keeps the record and what it points to; the run reads it and
// writes back only the period, cut to whole days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SortedTableProvider.h"
#include "_datetime.h"

namespace Ui {
struct Font;
}
namespace Vexil::Odb {
class OdbObject;
}

using ReportObjectList = std::vector<Vexil::Odb::OdbObject*>;

// Every field has its default, so a caller names only the leading ones it sets.
struct ReportParams {
  // In the user's order; the lists exist, possibly empty.
  ReportObjectList* manualProjects = nullptr;
  ReportObjectList* manualAccounts = nullptr;
  ReportObjectList* manualOrgStructs = nullptr;
  Vexil::DateTime::GDateTime from{};
  Vexil::DateTime::GDateTime to{};
  // 0 none, 1 daily, 2 weekly, 3 monthly, 4 quarterly, 5 yearly, 6 all.
  std::uint8_t timeFrame = 0;
  // Design column indexes with their direction (1 ascending).
  std::vector<SortColumnDescr>* sortColumns = nullptr;
  // The title's font (not owned); null for the printout's default.
  const Ui::Font* headerFont = nullptr;
  std::string headerText{};
  // 0 left, 1 centre, 2 right.
  std::int32_t headerAlignment = 0;
  // A formula; empty keeps every row.
  std::string filter{};
};
