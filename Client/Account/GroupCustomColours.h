// The colour dialog's custom colours when a user is given a colour of his
// own: the groups' colours, so the user can take one of them.
#pragma once

#include <vector>

#include "Ui/Color.h"

class Accounts;

namespace UserAccounts {

// The groups' colours as RGB values (system colours resolved), in group
// order; the first sixteen when there are more (the dialog holds sixteen).
std::vector<Ui::Color> groupCustomColours(const Accounts& accounts);

}  // namespace UserAccounts
