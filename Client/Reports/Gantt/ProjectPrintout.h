// Prints or previews a project window: its tree and Gantt chart on the
// pages of the user's project page set-up, the window's filter and the
// project's name in the header. Both forms are freed on every way out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TablePrintout.h"

class DBProjectPageProperties;
class QWidget;
class TGanttPrintForm;
class TProjectForm;

// The logged-in user's project page set-up; null without a profile.
DBProjectPageProperties* profileProjectPage();

// The title lines: the filter's text when one other than the first is
// chosen (else empty), then the project's name.
std::vector<std::string> projectPrintTitles(TProjectForm& window);

// The print form over the window: the project page set-up's header, footer
// and stretch (null: page numbers only, no stretch). The caller applies the
// paper and sets the titles.
std::unique_ptr<TGanttPrintForm> makeProjectPrintForm(TProjectForm& window, DBProjectPageProperties* pageProperties);

// Seen by tests and pictures before the print form shows or prints.
using ProjectPrintFormHook = std::function<void(TGanttPrintForm& form)>;
void setProjectPrintFormHook(ProjectPrintFormHook hook);

// pageProperties null: the profile's project page set-up (when there is
// none, A4 landscape with page numbers). Errors pass on.
void printProjectWindow(TProjectForm& window, PrintoutMode mode, QWidget* owner,
                        DBProjectPageProperties* pageProperties = nullptr);
