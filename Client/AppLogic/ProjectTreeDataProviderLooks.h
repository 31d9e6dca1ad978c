// What the task-tree providers need from the window around them: the display
// options' colours and fonts, and the services that live in window-side
// libraries (document watcher, account icons) or in the session (access).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "_datetime.h"
#include "Ui/Color.h"
#include "Ui/Font.h"

class TaskDocument;
namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncObject;
}

struct TaskRowLooks {
  std::vector<Ui::Color> levelColours{0xFFFFFF};  // first entry: level 0
  std::array<Ui::Color, 8> taskStateColours{};    // font colour by progress class
  std::array<Ui::Color, 8> ganttStateColours{};   // background by progress class
  // The profile option that colours tasks by their progress state.
  bool progressColouring = false;
  Ui::Font parentFont;
  Ui::Font leafFont;
  int yScale = 1;
  int pixelsPerInch = 96;
};

struct TaskRowServices {
  // The logged-in account's access to an object (2: write); AccessRights by default.
  std::function<std::uint32_t(Vexil::Odb::OdbObject*)> accessOf;
  // A document open in its program.
  std::function<bool(const TaskDocument*)> isWatched;
  // The person icon of an account (variant 0 to-do, 1 assignment); -1 none.
  std::function<int(Vexil::Sync::SyncObject*, int)> accountImage;
  // Local "now"; the clock by default.
  std::function<Vexil::DateTime::GDateTime()> now;
};

// Progress colour class 1 to 6 of a task, 0 for a task in planning (never coloured).
class TaskTreeNode;
int progressColourClass(const TaskTreeNode* task, const Vexil::DateTime::GDateTime& now);
