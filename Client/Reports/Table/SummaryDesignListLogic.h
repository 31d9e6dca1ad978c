// The summary design list's changes to the model (each inside the caller's
// transaction block) and its button rules, apart from the dialog.
#pragma once

#include <cstdint>
#include <string>

class AccountExtraParamDescrList;
class SummaryReportDesign;
class SummaryReportDesignList;

namespace SummaryDesigns {

// Throws a user error unless the logged-in account is a System
// Administrator: design lists are shared by every client.
void requireDesignRights();

// A new design appended to the list, titled titleBase and the list's size
// after the append, with the default layout.
SummaryReportDesign* createDesign(SummaryReportDesignList& list, const AccountExtraParamDescrList* descriptors,
                                  const std::string& titleBase);

// The five standard details with their captions beside them, then each
// live custom detail where its page places it, below the five rows.
void addDefaultLayout(SummaryReportDesign& design, const AccountExtraParamDescrList* descriptors);

struct ButtonStates {
  bool edit = false, remove = false, moveUp = false, moveDown = false;
  friend bool operator==(const ButtonStates&, const ButtonStates&) = default;
};
// selected: -1 for none.
ButtonStates buttonStates(int selected, int count);

}  // namespace SummaryDesigns
