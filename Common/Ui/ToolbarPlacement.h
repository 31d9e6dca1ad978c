// Where an MDI view's tool bar sits: in the view, or in the frame's child
// tool-bar panel while the view is the maximised active one. A pure rule over
// the event that asks, so it is tested without windows.
#pragma once

namespace Ui {

enum class ToolbarPlace { Child, Frame };
enum class ToolbarEvent { Activate, Deactivate, Resize };

struct ToolbarSituation {
  ToolbarEvent event = ToolbarEvent::Activate;
  bool terminating = false;   // the application is closing down
  bool inActivation = false;  // an activation or deactivation is running
  bool isActiveChild = false; // the view is the frame's active child now
  bool maximized = false;     // the view's (new) state is maximised
  ToolbarPlace current = ToolbarPlace::Child;
};

constexpr ToolbarPlace toolbarPlace(const ToolbarSituation& s) {
  switch (s.event) {
    case ToolbarEvent::Activate:
      if (s.terminating) return s.current;
      return s.maximized ? ToolbarPlace::Frame : ToolbarPlace::Child;
    case ToolbarEvent::Deactivate:
      return s.isActiveChild ? s.current : ToolbarPlace::Child;
    case ToolbarEvent::Resize:
      if (s.inActivation || !s.isActiveChild) return s.current;
      return s.maximized ? ToolbarPlace::Frame : ToolbarPlace::Child;
  }
  return s.current;
}

}  // namespace Ui
