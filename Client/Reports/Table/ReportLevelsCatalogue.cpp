// The catalogue of the thirteen levels (names, kinds, sub-levels, icons,
// offered fields) and their single instances in the iterator table.
#include <QImage>
#include <array>
#include <initializer_list>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "IconsEditor.h"
#include "ReportLevelWalk.h"
#include "ReportLevels.h"
#include "TableOutputModel.h"
#include "Ui/Bitmap.h"
#include "_OdbStorage.h"

namespace I = ReportIterIndex;

namespace {

// One row of the catalogue. A level finds its row by position alone, through its fIndex, and
// subLevels holds such positions too, not pointers.
struct Entry {
  const char* name;
  std::int32_t kind;
  bool root;
  std::vector<std::uint16_t> subLevels;
  int icon;
  std::vector<IterRepAttrib> fields;
};

// Both ends are included and the extras follow: range(0, 13, {15, 18, 19}) gives 0 to 13 and then
// 15, 18 and 19, seventeen fields in all.
std::vector<IterRepAttrib> range(int from, int to, std::initializer_list<IterRepAttrib> more = {}) {
  std::vector<IterRepAttrib> fields;
  for (int k = from; k <= to; ++k) fields.push_back(static_cast<IterRepAttrib>(k));
  fields.insert(fields.end(), more);
  return fields;
}

const std::array<Entry, iterClassCount>& catalogue() {
  static const std::vector<IterRepAttrib> projectFields = {0, 5, 6, 11, 12, 13, 15, 26};
  static const std::vector<IterRepAttrib> todoFields = range(0, 13, {15, 18, 19});
  static const std::vector<IterRepAttrib> accountFields = {0, 23, 24, 25};
  static const std::array<Entry, iterClassCount> entries = {{
      {"Organization Structure Nodes", 0, true, {I::ProjectsByOrgStructIter, I::AccountIter}, 0, {0}},
      {"Accounts", 2, true, {I::TodosByAccountIter, I::ProjectsOfAccountTodosIter}, 6, accountFields},
      {"Projects", 1, false, {I::TaskIter, I::AccountsByProjectIter}, 2, projectFields},
      {"Tasks", 3, false, {I::TodosByTaskIter, I::AssignmentIter, I::DocumentIter}, 3, range(0, 17, {28})},
      {"Todo Items", 4, false, {}, 3, todoFields},
      {"Scheduled Assignments for Task", 5, false, {}, 7, {0, 19}},
      {"Task Documents", 6, false, {}, 4, {0, 2, 3, 4, 20, 21}},
      {"Todo Items", 4, false, {}, 8, {0, 11, 12, 13, 15, 18, 19, 23, 24, 25}},
      {"Projects", 1, false, {I::TodosGrouppedByProjectsIter}, 2, projectFields},
      {"Todo Items", 4, false, {}, 3, todoFields},
      {"Projects", 1, true, {I::TaskIter, I::AccountsByProjectIter}, 2, projectFields},
      {"Accounts", 2, false, {I::TodosOfAccountByProjectIter}, 6, accountFields},
      {"Todo Items", 4, false, {}, 3, todoFields},
  }};
  return entries;
}

}  // namespace

// Returns the pointer by reference, so a caller sets the storage by assigning to the result. Until
// then it is null, and accounts() and orgRoot() answer null.
Vexil::Odb::OdbStorage*& reportStorage() {
  static Vexil::Odb::OdbStorage* storage = nullptr;
  return storage;
}

std::string CatalogueLevel::getName() const { return catalogue()[fIndex].name; }

// Replaces what the caller had in the list. The indexes become instances only here, at each call,
// so the levels have to be registered first. One instance can stand below several parents:
// TaskIter is offered under both entry 2 and entry 10.
void CatalogueLevel::getSubIterClasses(std::vector<RepIterClass*>& out) const {
  out.clear();
  for (std::uint16_t index : catalogue()[fIndex].subLevels) out.push_back(iterClassAt(index));
}

bool CatalogueLevel::isRootIterator() const { return catalogue()[fIndex].root; }

// Without an icon source the bitmap stays as it was passed in.
void CatalogueLevel::drawIcon(QImage& bitmap) const {
  if (IconsEdit) IconsEdit->getMultiImage(bitmap, catalogue()[fIndex].icon);
}

std::int32_t CatalogueLevel::getObjectKind() const { return catalogue()[fIndex].kind; }

// Adds to the set without clearing it, so a caller can gather the fields of several levels; fields
// offered twice collapse into one.
void CatalogueLevel::getAvailableFields(std::set<IterRepAttrib>& fields) const {
  const std::vector<IterRepAttrib>& offered = catalogue()[fIndex].fields;
  fields.insert(offered.begin(), offered.end());
}

// The same icon for every row of the level, whatever the object. Levels whose picture depends on
// the row, such as ProjectsByOrgStructIter, override this.
void CatalogueLevel::getImage(Object*, TblCellValue& cell) { drawIcon(cell.bitmap(true)->image()); }

namespace ReportLevelWalk {

// Null when no storage is set, when it has no common root, or when the object found there is of
// another class; callers have to test the result.
Accounts* accounts() {
  Vexil::Odb::OdbStorage* storage = reportStorage();
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  return common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
}

// Null under the same conditions as accounts(). The organisation walk then starts finished, and
// AllProjectIter gets an empty list.
OrgStructNode* orgRoot() {
  Vexil::Odb::OdbStorage* storage = reportStorage();
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  return common ? dynamic_cast<OrgStructNode*>(common->orgStructRoot()) : nullptr;
}

void requireContext(const RepIterClass::Object* context) { VEXIL_ASSERT(context, "context"); }

}  // namespace ReportLevelWalk

// ---- the instances ----

OrgStructIter& orgStructLevel() {
  // Built at the first call and kept to the end of the program. registerReportLevels takes this
  // same object, so the accessor and the table give one instance.
  static OrgStructIter level;
  return level;
}
AccountsByProjectIter& accountsByProjectLevel() {
  static AccountsByProjectIter level;
  return level;
}
ProjectsOfAccountTodosIter& projectsOfAccountTodosLevel() {
  static ProjectsOfAccountTodosIter level;
  return level;
}
AllProjectIter& allProjectLevel() {
  static AllProjectIter level;
  return level;
}

// The instances are static because the table keeps bare pointers to them. A repeated call
// registers the same objects again under the same indexes. The four levels that have accessors of
// their own come from those, not from a second static.
void registerReportLevels() {
  static AccountIter accounts;
  static ProjectsByOrgStructIter projectsByNode;
  static TaskIter tasks;
  static TodosByAccountIter todosByAccount;
  static AssignmentIter assignments;
  static DocumentIter documents;
  static TodosByTaskIter todosByTask;
  static TodosGrouppedByProjectsIter todosOfGroup;
  static TodosOfAccountByProjectIter todosOfAccountOnProject;
  // The position in this array becomes the index under which a level is registered. A level put at
  // the wrong place would be found under another level's number and so be listed as a sub-level
  // where it does not belong.
  RepIterClass* const levels[iterClassCount] = {&orgStructLevel(),
                                                &accounts,
                                                &projectsByNode,
                                                &tasks,
                                                &todosByAccount,
                                                &assignments,
                                                &documents,
                                                &todosByTask,
                                                &projectsOfAccountTodosLevel(),
                                                &todosOfGroup,
                                                &allProjectLevel(),
                                                &accountsByProjectLevel(),
                                                &todosOfAccountOnProject};
  for (std::uint16_t i = 0; i < iterClassCount; ++i) registerIterClass(i, levels[i]);
}
