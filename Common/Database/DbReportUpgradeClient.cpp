// The client build's report-design upgrades drop what the server converts;
// the client fetches the designs again.
#ifndef VEXIL_SERVER_BUILD

#include "DbReportUpgrade.h"

void IterReportDesign::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion <= 1) delete static_cast<IterReportDesign*>(object);
}

void IterReportDesignColumn::postUpgrade(OdbObject*, std::uint32_t) {}

void SummaryReportDesign::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* design = static_cast<SummaryReportDesign*>(object);
  ReportUpgrade::elements(design).clear();
}

#endif  // !VEXIL_SERVER_BUILD
