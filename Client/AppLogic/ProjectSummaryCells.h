// The cells of a project summary: each element of a summary design once per
// picked project, stacked project below project on one long sheet in screen
// pixels, each with the value it shows for its project.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "_datetime.h"
#include "_polyvar.h"

class AccountExtraParamDescr;
class Project;
class SummaryReportDesign;

// One placed text of the summary printout; the layout fills the last three.
struct ProjectSumary {
  std::string caption;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t valueX = 0;
  std::uint32_t valueWidth = 0;
  std::int32_t height = 0;
  Vexil::Containers::PolyVar value;
  std::int32_t rowPage = 0;  // 0 until placed; row blocks count from 1
  std::int32_t columnPage = 0;
  std::uint8_t singleLine = 0;
};

namespace AppLogic {

// One element of a design as the cells need it.
struct SummaryElementSource {
  enum class Kind { Label, Standard, Custom };
  Kind kind = Kind::Label;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::string text;                                  // Label
  std::uint16_t detailKind = 0;                      // Standard: 0 name .. 4 working week
  const AccountExtraParamDescr* descriptor = nullptr;  // Custom
};

// What one project shows; a field left out is empty.
struct SummaryProjectValues {
  std::string name{};
  Vexil::DateTime::GDateTime start{}, finish{};
  Vexil::DateTime::GTimeDuration workingDay{}, workingWeek{};
  std::function<Vexil::Containers::PolyVar(const AccountExtraParamDescr*)> custom{};
};

// "H hour M minute ": the hours in single precision, the minutes rounded
// up from a tenth below.
std::string summaryDurationText(const Vexil::DateTime::GTimeDuration& duration);

// Projects one below the other: each starts 16 below the previous one's
// lowest element plus 16.
std::vector<ProjectSumary> buildSummaryCells(const std::vector<SummaryElementSource>& elements,
                                             const std::vector<SummaryProjectValues>& projects);

// The model behind the two lists above.
std::vector<SummaryElementSource> summaryElementsOf(const SummaryReportDesign& design);
SummaryProjectValues summaryValuesOf(const Project& project);
std::vector<ProjectSumary> buildSummaryCells(const SummaryReportDesign& design, const std::vector<Project*>& projects);

}  // namespace AppLogic
