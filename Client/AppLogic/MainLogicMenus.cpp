// The two custom-view submenus of the main window's View menu.
#include "ClientDatabaseRoot.h"
#include "DbRoot.h"
#include "DisplayOptions.h"
#include "MainLogic.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

// Group indexes keep the two radio groups apart.
constexpr int kProjectViewsGroup = 4;
constexpr int kTodoViewsGroup = 14;
constexpr const char* kNone = "<None>";

// Without an installed main window the item is dropped silently. The group index follows from the
// menu, so checking an item in one menu leaves the other's check alone.
void addItem(CustomViewMenu menu, const std::string& caption, int tag) {
  if (DesktopViews* views = DesktopViews::current())
    views->addCustomViewMenuItem(menu, caption, tag,
                                 menu == CustomViewMenu::Project ? kProjectViewsGroup : kTodoViewsGroup);
}

// Position 0 is "<None>"; a stored position past the items checks nothing.
void checkStored(DesktopViews& views, CustomViewMenu menu, std::int32_t position) {
  // Compares with the items now in the menu, so it has to run after the menu is filled. With
  // "<None>" and two views the count is 3, and positions 0 to 2 are accepted.
  if (position >= 0 && position < views.customViewMenuCount(menu)) views.checkCustomViewMenuItem(menu, position);
}

}  // namespace

void createCustomViewMenuItem(const std::string& caption, int tag) { addItem(CustomViewMenu::Project, caption, tag); }

void createTodoCustomViewMenuItem(const std::string& caption, int tag) { addItem(CustomViewMenu::Todo, caption, tag); }

// Each menu goes through the same order: clear, add "<None>", add the views, check the stored
// position. Clearing first keeps a repeated call from doubling the items.
void fillCustomViewMenus() {
  DesktopViews* views = DesktopViews::current();
  ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
  if (!root) return;
  // May be null; both menus then hold "<None>" alone.
  CommonRoot* common = root->common();

  views->clearCustomViewMenu(CustomViewMenu::Project);
  // Comes first so that it takes position 0. Views A and B get the tags 0 and 1, and a stored
  // position of 2 checks B.
  createCustomViewMenuItem(kNone, -1);
  if (CustomViewList* list = common ? common->customViews() : nullptr)
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (ProjectView* view = list->at(i)) createCustomViewMenuItem(view->getName().c_str(), int(i));
  if (DisplayOptions* display = root->displayOptions())
    checkStored(*views, CustomViewMenu::Project, display->projectViewIndex());

  views->clearCustomViewMenu(CustomViewMenu::Todo);
  createTodoCustomViewMenuItem(kNone, -1);
  if (TodoCustomViewList* list = common ? common->todoCustomViews() : nullptr)
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (TodoCustomView* view = list->at(i)) createTodoCustomViewMenuItem(view->getName().c_str(), int(i));
  // The to-do selection is read from the profile's options, the project one above from the display
  // options; either may be missing, and then nothing is checked.
  ProfileOptions* options = root->profileOptions();
  if (TodoListOptions* todo = options ? options->todoListOptions() : nullptr)
    checkStored(*views, CustomViewMenu::Todo, todo->todoViewIndex());
}

}  // namespace AppLogic
