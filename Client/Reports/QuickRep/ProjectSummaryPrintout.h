// The project summary command: the user picks projects, the design's cells
// are built for them and shown in the print preview over the project page
// set-up.
#pragma once

#include <functional>
#include <vector>

class DBPageProperties;
class Project;
class QWidget;
class SummaryReportDesign;

// pickProjects appends the chosen projects and answers false on cancel.
// pageProperties: null prints without header and footer. False when
// nothing was shown (cancelled).
bool runProjectSummary(const SummaryReportDesign& design,
                       const std::function<bool(std::vector<Project*>&)>& pickProjects,
                       DBPageProperties* pageProperties, QWidget* owner = nullptr);
