// A project's task tree as the windows expect it before they walk it: every
// task reached once from the root, each listed by its own parent, and not
// deeper than the walks' recursion can take. A database written by an older
// server or restored from a backup may hold a tree that fails this; the
// project is then refused instead of walked.
#pragma once

#include <string>

class Project;

namespace AppLogic {

// Deeper than any plan is made, shallow enough for the recursive walks.
constexpr unsigned kMaxTaskTreeDepth = 10000;

// Empty for a sound tree; else the message naming the project and the first
// task found out of place.
std::string damagedTaskTree(Project* project);

}  // namespace AppLogic
