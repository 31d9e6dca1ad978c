// What the project selection dialog changes: a project moved to another
// folder, the organisation structure fetched again from the server, and the
// list view styles kept in the profile. Each runs in one client transaction
// block; a failure inside rolls the block back and goes on to the caller.
#pragma once

#include <cstdint>
#include <functional>

#include "ListViewStyles.h"

class OrgStructRoot;
class Project;
class ProjectFolder;
class ProfileDesktop;

namespace Vexil::Odb {
class OdbObject;
}

namespace SelectProject {

// The project at `dataIndex` of `source` leaves it, keeping its task links,
// and joins `target` at the end. False when nothing moved: no such project,
// no target, or the same folder.
bool moveProjectToFolder(ProjectFolder* source, long long dataIndex, ProjectFolder* target);

// Whether a drop on the tree moves the dragged project: only while a row is
// dragged, a node is selected and the drop lands on another node.
bool dropMovesProject(bool dragging, const void* selectedNode, const void* targetNode);

// Fetches the organisation structure's root (request 128, which also brings
// every changed object of the groups the client holds). `fetch` gets the
// server's id of the root and answers the object it brought; anything but
// the local root is an internal error.
using ServerFetch = std::function<Vexil::Odb::OdbObject*(std::uint32_t masterId)>;
void refreshFromServer(OrgStructRoot* root, const ServerFetch& fetch);

// The profile's list view styles, by list number (a list view's tag).
constexpr int kServerListTag = 8;
constexpr int kLocalListTag = 9;
using ListViewStyles::kDefaultListStyle;
// Page 0 (" Local ") shows the local list, page 1 the server list.
int listTagOfPage(int page);
using ListViewStyles::storedListStyle;
using ListViewStyles::storeListStyle;

}  // namespace SelectProject
