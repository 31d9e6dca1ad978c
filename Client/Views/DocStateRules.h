// Who may move a document out of its state and into which states: pure
// rules over the state's flags and the current account's rights, shared by
// the document-state menus and their enabling.
#pragma once

#include <cstdint>

namespace Views {

// The current account's rights that the document-state rules read.
struct DocStateRights {
  bool systemAdministrator = false;
  bool manageProjects = false;
  bool createProjects = false;
};

// A state's change-by (0 nobody, 1 a System Administrator, 2 an
// administrator or an account that may manage projects, 3 anyone; other
// values nobody): whether the account may change a document out of it.
bool canChangeDocState(std::uint8_t changeBy, const DocStateRights& rights);

// Whether the account may give a document a state with these select flags.
bool canSelectDocState(bool selectByManager, bool selectByUser, const DocStateRights& rights);

}  // namespace Views
