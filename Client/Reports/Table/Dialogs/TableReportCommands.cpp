/*
 * Finds a table report design by menu position, makes the profile's own when needed, and runs a
 * design: its node tree is checked, the run dialog collects the parameters and buildTableReport
 * gets them with the viewer.
 */
#include "TableReportCommands.h"

#include "ClientDatabaseRoot.h"
#include "DbReport.h"
#include "ReportDesignListForm.h"
#include "ReportPrepareForm.h"
#include "TableReportRun.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

IterReportDesign* tableReportDesignAt(int tag) {
  IterReportDesignList* list = tableReportDesigns();
  // With three designs, tags 0 to 2 find one, while 3 or a negative tag gives null. The sign is
  // tested before the cast to unsigned.
  if (!list || tag < 0 || static_cast<std::uint32_t>(tag) >= list->size()) return nullptr;
  return list->at(static_cast<std::uint32_t>(tag));
}

bool prepareAndRunTableReport(IterReportDesign* design, TableReportViewer& viewer) {
  VTRACE(1, "TMainForm::preperReportParams(design=%p)", static_cast<void*>(design));
  if (!design || !ReportPrepareForm) return false;
  // A damaged design is refused before the dialog shows.
  if (const IterReportDesignNode* root = design->rootNode()) {
    // The lambda is passed to itself as self so that it can recurse. Iterator indexes 0 to 12
    // pass; -1 or 13 at any depth throws out of the whole function. A design without a root node
    // skips this check.
    const auto check = [](const auto& self, const IterReportDesignNode& node) -> void {
      if (node.iteratorIndex() < 0 || node.iteratorIndex() >= 13)
        throw Vexil::Exceptions::UserException("The report design is invalid");
      for (std::uint32_t i = 0; i < node.childCount(); ++i)
        if (const IterReportDesignNode* child = node.childAt(i)) self(self, *child);
    };
    check(check, *root);
  }
  if (ReportPrepareForm->execute(design) != 1) return false;
  ReportDesignDialogs::PreparedRun run;
  ReportPrepareForm->fillRun(run);
  buildTableReport(design, run.params, viewer);
  VTRACE(1, "TMainForm::preperReportParams done.");
  return true;
}

IterReportDesign* customTableReportDesign(ClientDatabaseRoot& root) {
  if (IterReportDesign* design = root.reportDesign()) return design;
  IterReportDesignList* list = tableReportDesigns();
  if (!list) return nullptr;
  IterReportDesign* made = nullptr;
  // The new design is set on root in the same block that makes it, so the next call returns it at
  // the top instead of making another.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    made = new (list->storage()) IterReportDesign(list->groupId());
    root.setReportDesign(made);
  });
  return made;
}
