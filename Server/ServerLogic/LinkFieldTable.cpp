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
    {"SyncObject", 20, "group", L::named},
    {"SyncCheckoutable", 33, "check-out holder", L::named},
    // A group's own record: the server's bookkeeping, never taken from an
    // image (enumerated only when set, so the walk of new objects misses it).
    {"SyncGroupId", 32, "group record", L::named},
    // The task tree.
    {"TaskTreeNodeBase", 45, "root", L::tree},
    {"TaskTreeNodeBase", 49, "parent", L::tree},
    {"TaskTreeNode", 175, "assignments", L::record},
    {"TaskTreeNode", 179, "to-do list", L::record},
    {"TaskTreeNode", 183, "extra", L::record},
    {"TaskTreeRoot", 207, "project", L::holder},
    {"TaskTreeNodeExtra", 32, "access list", L::accessList},
    {"TaskTreeNodeExtra", 37, "task", L::holder},
    {"TaskTodoList", 45, "task", L::holder},
    {"TaskTodoList", 93, "template assignments", L::record},
    {"TaskAssignments", 45, "task", L::holder},
    {"TaskAssignment", 32, "account", L::named},
    {"TaskAssignment", 40, "assignment list", L::holder},
    {"TaskAssignment", 44, "assigner", L::named},
    {"TemplateAssignment", 32, "account", L::named},
    {"TaskLink", 32, "earlier end", L::moved},
    {"TaskLink", 36, "later end", L::moved},
    {"TaskDocument", 61, "task", L::moved},
    {"TaskDocument", 65, "content", L::record},
    {"TaskDocument", 88, "extra", L::record},
    {"DocRevision", 48, "content", L::record},
    {"DocRevision", 52, "document", L::holder},
    // To-dos and an account's records.
    {"TodoElem", 32, "account", L::named},
    {"TodoElem", 40, "task's to-do list", L::moved},
    {"TodoElem", 104, "notification register", L::todoRecord},
    {"TodoElem", 120, "timesheet", L::todoRecord},
    {"TodoElem", 128, "documents", L::record},
    {"TodoElem", 144, "assigner", L::named},
    {"AccountTodoList", 58, "timesheet", L::record},
    {"AccountNotifications", 45, "account", L::holder},
    {"TodoNotification", 33, "to-do", L::holder},
    {"Account", 64, "employment state", L::named},
    {"Account", 72, "grade", L::named},
    {"Account", 94, "notifications", L::record},
    {"Account", 115, "directory", L::holder},
    {"Account", 119, "to-do list", L::record},
    {"Account", 144, "organisation unit", L::named},
    {"Account", 164, "custom details", L::record},
    {"AccountGroup", 67, "directory", L::holder},
    {"Accounts", 64, "employment states", L::record},
    {"Accounts", 68, "grades", L::record},
    {"Accounts", 72, "custom detail descriptors", L::record},
    {"ClientCertificate", 32, "account", L::named},
    // A project and its options.
    {"Project", 32, "options", L::record},
    {"Project", 36, "calendar", L::record},
    {"Project", 40, "task tree", L::record},
    {"Project", 49, "folder", L::named},
    {"Project", 53, "log", L::record},
    {"Project", 57, "task state model", L::named},
    {"Project", 61, "attributes", L::record},
    {"Project", 65, "document state model", L::named},
    {"ProjectOptions", 80, "access list", L::accessList},
    {"ProjectOptions", 96, "project", L::holder},
    {"ProjectOptions", 100, "default view", L::record},
    {"ProjectOptions", 104, "public group", L::named},
    {"ProjectOptions", 108, "account parameters", L::record},
    // The company's records: the administrator's rows.
    {"CommonRoot", 32, "account directory", L::record},
    {"CommonRoot", 36, "organisation structure", L::record},
    {"CommonRoot", 40, "task state models", L::record},
    {"CommonRoot", 44, "custom views", L::record},
    {"CommonRoot", 48, "document state models", L::record},
    {"CommonRoot", 52, "project details", L::record},
    {"CommonRoot", 56, "timesheet value kinds", L::record},
    {"CommonRoot", 60, "table report designs", L::record},
    {"CommonRoot", 64, "task details", L::record},
    {"CommonRoot", 68, "summary report designs", L::record},
    {"CommonRoot", 72, "to-do views", L::record},
    {"OrgStructNodeBase", 32, "root", L::named},
    {"OrgStructNodeBase", 36, "parent", L::named},
    {"OrgStructNode", 90, "project folder", L::record},
    {"OrgStructNode", 94, "project templates", L::record},
    {"OrgStructNode", 98, "task templates", L::record},
    {"OrgStructNode", 102, "document templates", L::record},
    {"SyncObjectFolder", 61, "parent folder", L::named},
    {"DBPageProperties", 32, "header", L::record},
    {"DBPageProperties", 36, "footer", L::record},
    {"DBPageProperties", 40, "paper", L::record},
    {"DBTGColumnDescr", 45, "custom detail", L::named},
    {"SummaryReportCustomDetail", 50, "custom detail", L::named},
    {"SummaryReportDesign", 52, "element group", L::named},
    {"IterReportDesign", 40, "columns", L::record},
    {"IterReportDesign", 44, "root node", L::record},
    {"IterReportDesign", 87, "access group", L::named},
    {"TimesheetValueDescrList", 50, "default kind", L::named},
    {"TimesheetValueDescr", 44, "list", L::holder},
};
}  // namespace

const LinkField* linkField(const char* className, std::uint32_t offset) {
  // Up the ancestors, bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    for (const LinkField& field : kLinkFields)
      if (field.offset == offset && std::strcmp(field.className, className) == 0) return &field;
    const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(className);
    className = descriptor ? descriptor->parentName : nullptr;
  }
  return nullptr;
}

const char* linkRuleName(LinkRule rule) {
  switch (rule) {
    case L::holder: return "stays with its holder";
    case L::moved: return "a move judged by both ends";
    case L::record: return "kept, dropped or made new";
    case L::todoRecord: return "the to-do's own record";
    case L::accessList: return "judged by the list's holder";
    case L::tree: return "judged with the task tree";
    case L::named: return "judged by the class's row";
  }
  return "";
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object) {
  return ownLinks(object, object->getClass());
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object,
                                                              const Vexil::Odb::OdbClassDescriptor* descriptor) {
  // The object's members write their id slots' addresses; those inside its
  // bytes are its own fields, the others its lists' entries.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  Vexil::Odb::OdbIdSlotList slots;
  {
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumIds, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  }
  const auto* base = reinterpret_cast<const char*>(object);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const auto* slot = reinterpret_cast<const char*>(slots[i]);
    if (slot >= base && slot + 4 <= base + descriptor->size) links.emplace_back(std::uint32_t(slot - base), slots[i]->id);
  }
  return links;
}

}  // namespace TolmServer
