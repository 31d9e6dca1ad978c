// The server build's report-design upgrades migrate the master database:
// designs and their parts move into groups of their own, and column
// references to custom details change from object ids to detail numbers.
#ifdef VEXIL_SERVER_BUILD

#include "CustomDetails.h"
#include "DbReportUpgrade.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncGroupId;

namespace {

constexpr std::uint16_t kAccountDetail = 25;
constexpr std::uint16_t kProjectDetail = 26;
constexpr std::uint16_t kCalculated = 27;

std::optional<std::uint32_t> detailIdOf(const OdbObject* holder, std::uint32_t objectId) {
  auto* descr = objectId ? dynamic_cast<AccountExtraParamDescr*>(holder->storage()->findObject(objectId)) : nullptr;
  if (!descr) return std::nullopt;
  return descr->detailId();
}

}  // namespace

void IterReportDesignColumn::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* column = static_cast<IterReportDesignColumn*>(object);
  std::uint16_t& kind = ReportUpgrade::kind(column);
  std::uint8_t& flags = ReportUpgrade::flags(column);
  if (storedVersion == 0) flags = std::uint8_t(kind == 22 ? (flags | 1) : (flags & ~1));
  if (storedVersion > 1) return;
  bool failed = false;
  if (kind == kAccountDetail || kind == kProjectDetail) {
    if (std::optional<std::uint32_t> id = detailIdOf(column, ReportUpgrade::fieldIndex(column)))
      ReportUpgrade::fieldIndex(column) = *id;
    else
      failed = true;
  } else if (kind == kCalculated) {
    const std::string text = ReportUpgrade::formula(column).c_str() ? ReportUpgrade::formula(column).c_str() : "";
    std::optional<std::string> converted = convertFormulaReferences(
        text, [column](std::uint32_t refKind, std::uint32_t index) -> std::optional<std::uint32_t> {
          if (refKind != kAccountDetail && refKind != kProjectDetail) return index;
          return detailIdOf(column, index);
        });
    if (converted)
      ReportUpgrade::formula(column) = *converted;
    else
      failed = true;
  }
  if (!failed) return;
  // A column whose detail is gone becomes a plain name column.
  kind = 0;
  ReportUpgrade::caption(column) = "Name";
  flags = std::uint8_t(flags & ~3);
  ReportUpgrade::fieldIndex(column) = 0;
  ReportUpgrade::formula(column) = "";
}

void IterReportDesign::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* design = static_cast<IterReportDesign*>(object);
  if (storedVersion == 0) ReportUpgrade::setNewDesignStyle(design);
  if (storedVersion > 1) return;
  const std::uint32_t g = (new (design->storage()) SyncGroupId())->getId();
  if (IterReportDesignColumns* columns = design->columns()) {
    VTRACE(1, "DB: changing subGroupId from %X to %X", unsigned(columns->groupId()), unsigned(g));
    VTRACE(1, "DB: changing IterReportDesignColumns %X groupId from %X to %X", unsigned(columns->getId()),
           unsigned(columns->groupId()), unsigned(g));
    columns->setGroupId(g);
    for (std::uint32_t i = 0; i < columns->size(); ++i)
      if (IterReportDesignColumn* column = columns->at(i)) column->setGroupId(g);
  }
  if (IterReportDesignNode* root = design->rootNode()) root->moveTreeToGroup(g);
}

void SummaryReportDesign::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* design = static_cast<SummaryReportDesign*>(object);
  auto* group = new (design->storage()) SyncGroupId();
  VTRACE(1, "DB: changing subGroupId from %X to %X", unsigned(design->elementGroup()), unsigned(group->getId()));
  ReportUpgrade::elementGroup(design) = group;
  auto& elements = ReportUpgrade::elements(design);
  for (std::uint32_t i = 0; i < elements.size(); ++i)
    if (SummaryReportElem* element = elements.at(i)) element->setGroupId(group->getId());
}

#endif  // VEXIL_SERVER_BUILD
