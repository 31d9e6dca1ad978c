/*
 * Turns a summary design and a list of projects into placed cells for the printout. The design's
 * elements and the projects' values are first copied into plain structures, then combined by the
 * buildSummaryCells overload that takes those two lists, which also does the stacking. Custom
 * details are the exception to the copying: they are read through a callback while the cells are
 * built, so the projects must stay alive until then.
 */
#include "ProjectSummaryCells.h"

#include <algorithm>

#include "CustomDetails.h"
#include "DbCustomDetails.h"
#include "ProjectModel.h"
#include "DbReport.h"
#include "SharedLists.h"
#include "_OdbStorage.h"

using Vexil::Containers::PolyVar;

namespace AppLogic {

namespace {
constexpr std::int32_t kGap = 16;
}

// The text ends in a space and the words stay singular. One day plus 57600000 ms gives 24 + 16 =
// 40, so "40 hour 0 minute ".
std::string summaryDurationText(const Vexil::DateTime::GTimeDuration& duration) {
  // Single precision on purpose: the minutes of odd lengths come out as
  // they always have.
  const float hours = float(duration.dayCount()) * 24.0f + float(duration.msOfDay()) / 3600000.0f;
  const auto h = static_cast<std::int32_t>(hours);
  // The cast cuts off the fraction, so the 0.1 lifts a product that falls just short: 19.95
  // becomes 20.05 and gives 20, while 19.5 still gives 19.
  const auto m = static_cast<std::int32_t>((hours - float(h)) * 60.0f + 0.1f);
  return std::to_string(h) + " hour " + std::to_string(m) + " minute ";
}

namespace {

PolyVar valueOf(const SummaryElementSource& element, const SummaryProjectValues& project) {
  switch (element.kind) {
    case SummaryElementSource::Kind::Label:
      return PolyVar(element.text.c_str());
    case SummaryElementSource::Kind::Custom:
      // Without a callback or a descriptor the value is empty, but the cell keeps its place.
      return project.custom && element.descriptor ? project.custom(element.descriptor) : PolyVar();
    case SummaryElementSource::Kind::Standard:
      switch (element.detailKind) {
        case 0: return PolyVar(project.name.c_str());
        case 1: return PolyVar(project.start);
        case 2: return PolyVar(project.finish);
        case 3: return PolyVar(summaryDurationText(project.workingDay).c_str());
        case 4: return PolyVar(summaryDurationText(project.workingWeek).c_str());
        default: return PolyVar();
      }
  }
  return PolyVar();
}

}  // namespace

std::vector<ProjectSumary> buildSummaryCells(const std::vector<SummaryElementSource>& elements,
                                             const std::vector<SummaryProjectValues>& projects) {
  std::vector<ProjectSumary> cells;
  std::int32_t offset = 0;
  for (const SummaryProjectValues& project : projects) {
    std::int32_t bottom = 0;
    for (const SummaryElementSource& element : elements) {
      ProjectSumary cell;
      cell.x = element.left;
      cell.y = element.top + offset;
      cell.valueX = std::uint32_t(element.left);
      cell.valueWidth = std::uint32_t(element.width);
      cell.height = element.height;
      cell.value = valueOf(element, project);
      cells.push_back(std::move(cell));
      bottom = std::max(bottom, element.top + offset + element.height + kGap);
    }
    // The gap counts twice, here and in bottom. A single element with top 10 and height 20 gives
    // 10 + 0 + 20 + 16 = 46 and an offset of 62, so the next project shows it at y 72.
    offset = bottom + kGap;
  }
  return cells;
}

std::vector<SummaryElementSource> summaryElementsOf(const SummaryReportDesign& design) {
  std::vector<SummaryElementSource> out;
  for (std::uint32_t i = 0; i < design.elementCount(); ++i) {
    const SummaryReportElem* e = design.elementAt(i);
    if (!e) continue;
    SummaryElementSource s;
    s.left = e->left();
    s.top = e->top();
    s.width = e->width();
    s.height = e->height();
    // An element of none of the three classes stays a Label with empty text, so it still takes up
    // its room.
    if (auto* label = dynamic_cast<const SummaryReportLabel*>(e)) {
      s.kind = SummaryElementSource::Kind::Label;
      s.text = label->displayText().c_str();
    } else if (auto* standard = dynamic_cast<const SummaryReportStandardDetail*>(e)) {
      s.kind = SummaryElementSource::Kind::Standard;
      s.detailKind = standard->detailKind();
    } else if (auto* custom = dynamic_cast<const SummaryReportCustomDetail*>(e)) {
      s.kind = SummaryElementSource::Kind::Custom;
      s.descriptor = custom->descriptorId()
                         ? dynamic_cast<const AccountExtraParamDescr*>(custom->storage()->findObject(custom->descriptorId()))
                         : nullptr;
    }
    out.push_back(std::move(s));
  }
  return out;
}

SummaryProjectValues summaryValuesOf(const Project& project) {
  SummaryProjectValues v;
  v.name = project.name().c_str();
  if (const ProjectOptions* options = project.options()) {
    v.start = options->startDate();
    v.finish = options->finishDate();
    v.workingDay = options->workingDayDuration();
    v.workingWeek = options->workingWeekDuration();
    const auto* params = dynamic_cast<const AccountParams*>(options->accountParams());
    // The lambda holds the account parameters as a bare pointer without owning them, so it must
    // not be called after they are gone.
    v.custom = [params](const AccountExtraParamDescr* descr) { return params ? params->getValue(descr) : PolyVar(); };
  }
  return v;
}

std::vector<ProjectSumary> buildSummaryCells(const SummaryReportDesign& design, const std::vector<Project*>& projects) {
  std::vector<SummaryProjectValues> values;
  // Null entries are skipped and leave no gap on the sheet.
  for (const Project* p : projects)
    if (p) values.push_back(summaryValuesOf(*p));
  return buildSummaryCells(summaryElementsOf(design), values);
}

}  // namespace AppLogic
