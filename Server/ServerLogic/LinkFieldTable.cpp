/*
 * Says which fields of stored classes refer to other objects, and under which rule a change of
 * each is judged. The table is keyed by declaring class and byte offset, and linkField searches it
 * from an object's class up through its ancestors. ownLinks supplies the other side: it reads a
 * live object and yields the offset and id of each link within its own bytes, so an offset can be
 * looked up in the table. isOfHeldClass tests an object against a row's list of class names, and
 * linkRuleName puts a rule into words. The table is constant and no function here keeps state
 * between calls.
 */
#include "LinkFieldTable.h"

#include <cstring>

#include "_OdbClassDef.h"
#include "_OdbObject.h"
#include "_OdbTransfer.h"

namespace TolmServer {

namespace {

using L = LinkRule;

// Offsets are those of the stored layout (fixed by the wire format), the
// fields of a class in the order its image holds them.
const LinkField kLinkFields[] = {
    // Every synchronised object: its group (the put's locks judge it) and
    // a check-out's holder (the check-out rules judge it).
    {"SyncObject", 20, "group", L::named, "SyncGroupId"},
    {"SyncCheckoutable", 33, "check-out holder", L::named, "Account"},
    // A group's own record: the server's bookkeeping, never taken from an
    // image (enumerated only when set, so the walk of new objects misses it).
    {"SyncGroupId", 32, "group record", L::named, "OdbObject"},
    // The task tree.
    {"TaskTreeNodeBase", 45, "root", L::tree, "TaskTreeRoot"},
    {"TaskTreeNodeBase", 49, "parent", L::tree, "TaskTreeNode"},
    {"TaskTreeNode", 175, "assignments", L::record, "TaskAssignments"},
    {"TaskTreeNode", 179, "to-do list", L::record, "TaskTodoList"},
    {"TaskTreeNode", 183, "extra", L::record, "TaskTreeNodeExtra"},
    {"TaskTreeRoot", 207, "project", L::holder, "Project"},
    {"TaskTreeNodeExtra", 32, "access list", L::accessList, "AccessRightList"},
    {"TaskTreeNodeExtra", 37, "task", L::holder, "TaskTreeNode"},
    {"TaskTodoList", 45, "task", L::holder, "TaskTreeNode"},
    {"TaskTodoList", 93, "template assignments", L::record, "TemplateAssignmentList"},
    {"TaskAssignments", 45, "task", L::holder, "TaskTreeNode"},
    {"TaskAssignment", 32, "account", L::named, "Account|AccountGroup"},
    {"TaskAssignment", 40, "assignment list", L::holder, "TaskAssignments"},
    {"TaskAssignment", 44, "assigner", L::named, "Account|AccountGroup"},
    {"TemplateAssignment", 32, "account", L::named, "Account"},
    {"TaskLink", 32, "earlier end", L::moved, "TaskTreeNode"},
    {"TaskLink", 36, "later end", L::moved, "TaskTreeNode"},
    {"TaskDocument", 61, "task", L::moved, "TaskTreeNode"},
    {"TaskDocument", 65, "content", L::record, "MutableSyncBlob"},
    {"TaskDocument", 88, "extra", L::record, "TaskDocumentExtra"},
    {"DocRevision", 48, "content", L::record, "MutableSyncBlob"},
    {"DocRevision", 52, "document", L::holder, "TaskDocument"},
    // To-dos and an account's records.
    {"TodoElem", 32, "account", L::named, "Account"},
    {"TodoElem", 40, "task's to-do list", L::moved, "TaskTodoList"},
    {"TodoElem", 104, "notification register", L::todoRecord, "TodoNotifyRegisterList"},
    {"TodoElem", 120, "timesheet", L::todoRecord, "TaskTimesheet"},
    {"TodoElem", 128, "documents", L::record, "SyncObjPtrVectorBase"},
    {"TodoElem", 144, "assigner", L::named, "Account"},
    {"AccountTodoList", 58, "timesheet", L::record, "SyncBlob"},
    {"AccountNotifications", 45, "account", L::holder, "Account"},
    {"TodoNotification", 33, "to-do", L::holder, "TodoElem"},
    {"Account", 64, "employment state", L::named, "EmploymentStatus"},
    {"Account", 72, "grade", L::named, "AccountGrade"},
    {"Account", 94, "notifications", L::record, "AccountNotifications"},
    {"Account", 115, "directory", L::holder, "Accounts"},
    {"Account", 119, "to-do list", L::record, "AccountTodoList"},
    {"Account", 144, "organisation unit", L::named, "OrgStructNode"},
    {"Account", 164, "custom details", L::record, "AccountParams"},
    {"AccountGroup", 67, "directory", L::holder, "Accounts"},
    {"Accounts", 64, "employment states", L::record, "EmploymentStatusList"},
    {"Accounts", 68, "grades", L::record, "AccountGradeList"},
    {"Accounts", 72, "custom detail descriptors", L::record, "AccountExtraParamDescrList"},
    {"ClientCertificate", 32, "account", L::named, "Account"},
    // A project and its options.
    {"Project", 32, "options", L::record, "ProjectOptions"},
    {"Project", 36, "calendar", L::record, "WorkingTime"},
    {"Project", 40, "task tree", L::record, "TaskTreeRoot"},
    {"Project", 49, "folder", L::named, "ProjectFolder"},
    {"Project", 53, "log", L::record, "SyncRawLog"},
    {"Project", 57, "task state model", L::named, "TaskStateModel"},
    {"Project", 61, "attributes", L::record, "TaskAttributes"},
    {"Project", 65, "document state model", L::named, "DocStateModel"},
    {"ProjectOptions", 80, "access list", L::accessList, "AccessRightList"},
    {"ProjectOptions", 96, "project", L::holder, "Project"},
    {"ProjectOptions", 100, "default view", L::record, "ProjectView"},
    {"ProjectOptions", 104, "public group", L::named, "AccountGroup"},
    {"ProjectOptions", 108, "account parameters", L::record, "AccountParams"},
    // The company's records: the administrator's rows.
    {"CommonRoot", 32, "account directory", L::record, "Accounts"},
    {"CommonRoot", 36, "organisation structure", L::record, "OrgStructRoot"},
    {"CommonRoot", 40, "task state models", L::record, "TaskStateModelList"},
    {"CommonRoot", 44, "custom views", L::record, "CustomViewList"},
    {"CommonRoot", 48, "document state models", L::record, "DocStateModelList"},
    {"CommonRoot", 52, "project details", L::record, "AccountExtraParamDescrList"},
    {"CommonRoot", 56, "timesheet value kinds", L::record, "TimesheetValueDescrList"},
    {"CommonRoot", 60, "table report designs", L::record, "IterReportDesignList"},
    {"CommonRoot", 64, "task details", L::record, "AccountExtraParamDescrList"},
    {"CommonRoot", 68, "summary report designs", L::record, "SummaryReportDesignList"},
    {"CommonRoot", 72, "to-do views", L::record, "TodoCustomViewList"},
    {"OrgStructNodeBase", 32, "root", L::named, "OrgStructRoot"},
    {"OrgStructNodeBase", 36, "parent", L::named, "OrgStructNode|OrgStructRoot"},
    {"OrgStructNode", 90, "project folder", L::record, "ProjectFolder"},
    {"OrgStructNode", 94, "project templates", L::record, "SyncObjectFolder"},
    {"OrgStructNode", 98, "task templates", L::record, "SyncObjectFolder"},
    {"OrgStructNode", 102, "document templates", L::record, "SyncObjectFolder"},
    {"SyncObjectFolder", 61, "parent folder", L::named, "SyncObjectFolder"},
    {"DBPageProperties", 32, "header", L::record, "DBPageHeaderFooter"},
    {"DBPageProperties", 36, "footer", L::record, "DBPageHeaderFooter"},
    {"DBPageProperties", 40, "paper", L::record, "DBPaperProperties"},
    {"DBTGColumnDescr", 45, "custom detail", L::named, "AccountExtraParamDescr"},
    {"SummaryReportCustomDetail", 50, "custom detail", L::named, "AccountExtraParamDescr"},
    {"SummaryReportDesign", 52, "element group", L::named, "SyncGroupId"},
    {"IterReportDesign", 40, "columns", L::record, "IterReportDesignColumns"},
    {"IterReportDesign", 44, "root node", L::record, "IterReportDesignNode"},
    {"IterReportDesign", 87, "access group", L::named, "AccountGroup"},
    {"TimesheetValueDescrList", 50, "default kind", L::named, "TimesheetValueDescr"},
    {"TimesheetValueDescr", 44, "list", L::holder, "TimesheetValueDescrList"},
};
}  // namespace

// A field has its row under the class that declares it, so a derived class finds it by climbing.
// Asked for "TaskTreeNode" and 45, the first round matches nothing, as that class's own rows start
// at 175; if its parent is TaskTreeNodeBase, the next round returns the "root" row. The result
// points into the static table: it stays valid and must not be freed.
const LinkField* linkField(const char* className, std::uint32_t offset) {
  // Up the ancestors, bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    // The whole table is tried for one class before its parent's turn, so the nearest class wins
    // if both had a row at the same offset. The offset alone decides nothing: 32 occurs under many
    // classes.
    for (const LinkField& field : kLinkFields)
      if (field.offset == offset && std::strcmp(field.className, className) == 0) return &field;
    // A name without a descriptor turns className null, which ends the loop as the top of the
    // chain does.
    const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(className);
    className = descriptor ? descriptor->parentName : nullptr;
  }
  // Null means that no row covers the offset; a null or empty class name ends here too.
  return nullptr;
}

// True when the object's class or one of its ancestors is among the names in holds, which are
// separated by '|' without spaces. For "Account|AccountGroup" the outer loop compares "Account"
// (length 7) with the whole ancestry, then "AccountGroup" (length 12).
bool isOfHeldClass(const Vexil::Odb::OdbObject* object, const char* holds) {
  // A null object or list matches nothing, and an empty list falls through to the same answer.
  if (!object || !holds) return false;
  for (const char* at = holds; *at;) {
    const char* end = std::strchr(at, '|');
    const std::size_t length = end ? std::size_t(end - at) : std::strlen(at);
    // Up the object's ancestors, bounded: a broken parent chain must not loop.
    const char* name = object->getClass()->name;
    for (int depth = 0; name && *name && depth < 64; ++depth) {
      // Both tests are needed. The name in the list ends at a bar, not at a NUL, so strcmp would
      // not do; and strncmp alone over 7 characters would take the class "AccountGroup" for
      // "Account".
      if (std::strlen(name) == length && std::strncmp(name, at, length) == 0) return true;
      const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(name);
      name = descriptor ? descriptor->parentName : nullptr;
    }
    // The last name has no bar after it, so there is no next position to step to.
    if (!end) break;
    at = end + 1;
  }
  return false;
}

const char* linkRuleName(LinkRule rule) {
  // Without a default label, a compiler that warns about unhandled enumerators can point here when
  // a rule is added.
  switch (rule) {
    case L::holder: return "stays with its holder";
    case L::moved: return "a move judged by both ends";
    case L::record: return "kept, dropped or made new";
    case L::todoRecord: return "the to-do's own record";
    case L::accessList: return "judged by the list's holder";
    case L::tree: return "judged with the task tree";
    case L::named: return "judged by the class's row";
  }
  // Reached only by a value that none of the cases names; the caller still gets a valid string.
  return "";
}

// Takes the descriptor from the object itself, so the size used below fits its actual class.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object) {
  return ownLinks(object, object->getClass());
}

// Returns pairs of byte offset and object id, in the order the slots were enumerated. A Project
// whose calendar field at 36 holds id 512 would give (36, 512). The descriptor must fit the
// object, since its size sets both the scratch buffer and the range check.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object,
                                                              const Vexil::Odb::OdbClassDescriptor* descriptor) {
  // The object's members write their id slots' addresses; those inside its
  // bytes are its own fields, the others its lists' entries.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  // The scratch is raw zeroed memory, so this has to come before it is handed to copyTo as an
  // object. No destructor runs on it; the vector just frees the words.
  descriptor->installTable(scratch.data());
  Vexil::Odb::OdbIdSlotList slots;
  {
    // The inner block limits the enumeration mode to the one copyTo call; the scope ends before
    // the slots are read.
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumIds, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  }
  // A char pointer makes the differences below byte offsets.
  const auto* base = reinterpret_cast<const char*>(object);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const auto* slot = reinterpret_cast<const char*>(slots[i]);
    // All four bytes of the slot must lie inside the object. With a size of 100, a slot at 96 ends
    // at 100 and counts, while one at 97 would end at 101 and is left out. The id is passed on as
    // it is, without a test for zero.
    if (slot >= base && slot + 4 <= base + descriptor->size) links.emplace_back(std::uint32_t(slot - base), slots[i]->id);
  }
  return links;
}

}  // namespace TolmServer
