/*
 * Walks the groups in index order and collects their resolved colours until the limit is reached.
 */
#include "GroupCustomColours.h"

#include "DbAccounts.h"
#include "Ui/Prompts.h"

namespace UserAccounts {

std::vector<Ui::Color> groupCustomColours(const Accounts& accounts) {
  std::vector<Ui::Color> colours;
  // A null group takes no slot: the limit counts colours, not indexes.
  for (std::uint32_t i = 0; i < accounts.groupCount() && colours.size() < std::size_t(Ui::kCustomColourCount); ++i)
    if (const AccountGroup* group = accounts.group(i)) colours.push_back(Ui::resolveColor(group->colour()));
  return colours;
}

}  // namespace UserAccounts
