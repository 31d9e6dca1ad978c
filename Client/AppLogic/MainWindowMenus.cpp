/*
 * Turns lists of projects, report designs and views into plain menu items, without touching a
 * window or the profile. The Reopen builder also returns the corrections its caller should store
 * in the recent list. Elsewhere an item's tag is its index in the source list, which
 * customViewIndexOf checks again before use.
 */
#include "MainWindowMenus.h"

namespace AppLogic {

ReopenMenu buildReopenMenu(const ReopenInput& input) {
  ReopenMenu menu;
  if (!input.hasProjectRights) return menu;
  menu.rebuild = true;
  // Counts the items added, not the ids read. If id 7 is stale, 9 is already shown and 12 is free,
  // the menu holds one item numbered 0, for project 12.
  int number = 0;
  // Stops at the fifth item, so ids behind it are not looked up.
  for (std::size_t i = 0; i < input.recentIds.size() && menu.items.size() < kReopenMaxItems; ++i) {
    const std::uint32_t id = input.recentIds[i];
    const RecentLookup found = input.lookup ? input.lookup(id) : RecentLookup{};
    if (found.kind == RecentLookup::Stale) {
      // A later stale id replaces an earlier one: one is dropped per rebuild.
      menu.staleId = id;
      continue;
    }
    if (found.kind != RecentLookup::Project) continue;
    // Noted before the window test, so a project left out of the menu still gets its id corrected.
    if (found.projectId != id) menu.idUpdates.push_back({i, found.projectId});
    if (input.shownInWindow && input.shownInWindow(found.projectId)) continue;
    menu.items.push_back({std::to_string(number) + " " + found.name, found.projectId, kReopenImage});
    ++number;
  }
  menu.enabled = !menu.items.empty();
  return menu;
}

std::vector<MenuEntry> tableReportItems(const std::vector<TableReportDesignInfo>& designs) {
  std::vector<MenuEntry> out;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const TableReportDesignInfo& d = designs[i];
    // A skipped design leaves a gap in the tags: with the second of three left out, they are 0 and
    // 2.
    if (d.restrictedToGroup && !d.accountInGroup) continue;
    out.push_back({d.name, static_cast<std::int64_t>(i)});
  }
  return out;
}

std::vector<MenuEntry> summaryReportItems(const std::vector<std::string>& designNames) {
  std::vector<MenuEntry> out;
  for (std::size_t i = 0; i < designNames.size(); ++i) out.push_back({designNames[i], static_cast<std::int64_t>(i)});
  return out;
}

std::vector<MenuEntry> customViewItems(const std::vector<std::string>& viewNames) {
  std::vector<MenuEntry> out{{"<None>", -1}};
  for (std::size_t i = 0; i < viewNames.size(); ++i) out.push_back({viewNames[i], static_cast<std::int64_t>(i)});
  return out;
}

std::optional<std::size_t> markedCustomViewItem(std::int32_t storedPosition, std::size_t itemCount) {
  // The sign is tested first, because a negative value cast to the unsigned type would become
  // huge.
  if (storedPosition < 0 || static_cast<std::size_t>(storedPosition) >= itemCount) return std::nullopt;
  return static_cast<std::size_t>(storedPosition);
}

std::optional<std::size_t> customViewIndexOf(std::int64_t tag, std::size_t listSize) {
  if (tag < 0 || static_cast<std::uint64_t>(tag) >= listSize) return std::nullopt;
  return static_cast<std::size_t>(tag);
}

}  // namespace AppLogic
