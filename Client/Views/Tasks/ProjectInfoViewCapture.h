// "Save Current View As Default" of the project information dialog: what a
// project window shows now (its panes, row kinds, bar labels and tree
// columns) written into a project view.
#pragma once

class ProjectView;
namespace Views {
class ProjectWindowController;
}

namespace ProjectDialogs {

// Inside the caller's transaction block. False (nothing written) when the
// window shows neither its task tree nor its chart.
bool captureWindowView(Views::ProjectWindowController& window, ProjectView& view);

}  // namespace ProjectDialogs
