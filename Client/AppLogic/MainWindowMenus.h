// The main window's menus built at run time, as plain items: the Reopen
// menu from the recent-project list, the table and summary report menus and
// the two custom-view menus. The window turns the items into menu entries
// and does the stores the results ask for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace AppLogic {

struct MenuEntry {
  std::string caption;
  // The project id (Reopen), the design's or view's index in its list, -1 for "<None>".
  std::int64_t tag = 0;
  int imageIndex = -1;
};

// ---- Reopen

// What the profile storage says of one recent id.
struct RecentLookup {
  enum Kind { Stale, NotProject, Project } kind = Stale;
  // The project's own id (an older id may resolve to the object).
  std::uint32_t projectId = 0;
  std::string name;
};

struct ReopenInput {
  // Accounts without project rights never get the menu filled.
  bool hasProjectRights = true;
  std::vector<std::uint32_t> recentIds;  // most recent first
  std::function<RecentLookup(std::uint32_t id)> lookup;
  // Whether a project window other than the excluded one shows the project.
  std::function<bool(std::uint32_t projectId)> shownInWindow;
};

struct ReopenMenu {
  // False: leave the menu as it is.
  bool rebuild = false;
  std::vector<MenuEntry> items;
  bool enabled = false;
  // The last id that named no object: the caller drops it from the list.
  std::optional<std::uint32_t> staleId;
  // Recent-list positions whose id resolved to a project with another id.
  struct IdUpdate {
    std::size_t index;
    std::uint32_t projectId;
  };
  std::vector<IdUpdate> idUpdates;
};

constexpr int kReopenMaxItems = 5;
constexpr int kReopenImage = 43;

ReopenMenu buildReopenMenu(const ReopenInput& input);

// ---- Reports

struct TableReportDesignInfo {
  std::string name;
  // The design names an account group...
  bool restrictedToGroup = false;
  // ...and the current account is in it.
  bool accountInGroup = false;
};

// One item per design the account may use, tagged with its list index.
std::vector<MenuEntry> tableReportItems(const std::vector<TableReportDesignInfo>& designs);
// Every summary design, tagged with its list index.
std::vector<MenuEntry> summaryReportItems(const std::vector<std::string>& designNames);

// ---- Custom views

// "<None>" (tag -1), then one item per view (tag its list index).
std::vector<MenuEntry> customViewItems(const std::vector<std::string>& viewNames);
// The stored selection (position: view index + 1, 0 for "<None>") as the
// item to mark; none when the position is outside the menu.
std::optional<std::size_t> markedCustomViewItem(std::int32_t storedPosition, std::size_t itemCount);
// What choosing the item with this tag stores.
inline std::int32_t customViewPositionOf(std::int64_t tag) { return static_cast<std::int32_t>(tag + 1); }
// The view list index a tag names; none for "<None>" or outside the list.
std::optional<std::size_t> customViewIndexOf(std::int64_t tag, std::size_t listSize);

}  // namespace AppLogic
