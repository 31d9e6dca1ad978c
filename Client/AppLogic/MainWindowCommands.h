// The main window's smaller commands without their widgets: the full
// refresh and the way a document opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace AppLogic {

class MainWindowChild;

// The profile's refresh from the server, then every child's own refresh in
// the frame's index order. A failing refresh of the profile refreshes no
// child.
void refreshAll(const std::function<void()>& refreshDatabase, const std::vector<MainWindowChild*>& children);

enum class DocumentOpening { Edit, ReadOnly, Cancelled };

// A document the current account has checked out opens for editing; any
// other asks message 25 (OK opens it read-only).
DocumentOpening documentOpening(bool checkedOutByMe, const std::string& documentName);

}  // namespace AppLogic
