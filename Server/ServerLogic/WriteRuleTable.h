// Which rule judges a put of each class. Every class a put can carry has
// an entry; a class without one is refused for everyone but an
// administrator. WriteRules.md beside this file is the same table with who
// may create, change and remove objects of each class.
#pragma once

namespace TolmServer {

enum class WriteNeed {
  administrator,   // company-wide records, the roots and the directory
  manageProjects,  // custom views: the manage-projects setting
  projectOrAdministrator,  // a project's own (in its groups): project write
  projectOrManager,        // likewise, else the manage-projects setting
  projectFiling,   // project list and folders: a new project filed by its creator
  projectWrite,    // right 2 on the project
  projectMember,   // the project's change log: a right on the project or a task
  taskWrite,       // right 2 on the task (its parent for a new task)
  todo,            // one's own to-do, its booking records; else task write
  accessList,      // the list's holder's writer, judged by the rights before
  account,         // an account record: its own fields and the two lists
  accountRecord,   // an account's to-do list and notifications
  syncGroup,       // a new group; a stored one only as its objects change
};

struct ClassRule {
  const char* className;
  WriteNeed need;
};

// Null for a class no rule admits.
const ClassRule* classRule(const char* className);

const char* needName(WriteNeed need);

// "<class>: <why>", kept for the life of the process (one text per class
// and reason), so a refusal can name the class it refuses.
const char* classRefusal(const char* className, const char* why);

}  // namespace TolmServer
