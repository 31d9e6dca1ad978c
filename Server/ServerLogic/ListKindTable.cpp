/*
 * Answers two questions about the lists in an object: which rule and held class go with a list
 * member, and which ids its entries hold. The rules come from a constant table searched by class
 * name and offset, climbing from the class to its ancestors. The offsets and ids come from the
 * object: copying it in an enumerating transfer mode collects pointers to its slots, which are
 * then turned into offsets or matched to the block they lie in. Both halves meet on the offset,
 * since what listMembers and listLinks report for a member is the key listKind looks up.
 */
#include "ListKindTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "_OdbAllocators.h"
#include "_OdbClassDef.h"
#include "_OdbObject.h"
#include "_OdbTransfer.h"

namespace TolmServer {

namespace {

using E = EntryRule;

// Offsets are those of the stored layout, the members of a class in the
// order its image holds them.
const ListKind kListKinds[] = {
    // A list of synchronised objects, and the lists built on it.
    {"SyncObjPtrVectorBase", 41, "entries", E::named, "SyncObject"},
    {"AccountNotifications", 41, "notifications", E::records, "Notification"},
    {"AccountGradeList", 41, "grades", E::records, "AccountGrade"},
    {"EmploymentStatusList", 41, "employment states", E::records, "EmploymentStatus"},
    {"AccountExtraParamDescrList", 41, "descriptors", E::records, "AccountExtraParamDescr"},
    {"AccountExtraParamDescrList", 53, "decorations", E::records, "CustomDetailDecoration"},
    {"TaskStateModelList", 41, "models", E::records, "TaskStateModel"},
    {"DocStateModelList", 41, "models", E::records, "DocStateModel"},
    {"TaskStateModel", 41, "states", E::records, "TaskStateDescr"},
    {"TaskStateModel", 45, "name", E::values, nullptr},
    {"DocStateModel", 41, "states", E::records, "DocStateDescr"},
    {"DocStateModel", 45, "name", E::values, nullptr},
    {"TaskStateDescr", 32, "name", E::values, nullptr},
    {"DocStateDescr", 32, "name", E::values, nullptr},
    {"CustomViewList", 41, "views", E::records, "ProjectView"},
    {"TaskTreeNodeList", 41, "tasks", E::named, "TaskTreeNode"},
    {"TaskFolder", 41, "templates", E::named, "TaskTreeNode"},
    {"TaskFolder", 53, "sub-folders", E::named, "TaskFolder"},
    {"TaskFolder", 57, "name", E::values, nullptr},
    {"DocTemplateList", 41, "templates", E::named, "DocTemplate"},
    {"DocFolder", 41, "templates", E::named, "DocTemplate"},
    {"DocFolder", 53, "sub-folders", E::named, "DocFolder"},
    {"DocFolder", 57, "name", E::values, nullptr},
    {"SyncObjectFolder", 53, "sub-folders", E::named, "SyncObjectFolder"},
    {"SyncObjectFolder", 57, "name", E::values, nullptr},
    {"ProjectFolder", 41, "projects", E::named, "Project"},
    // The task tree, its lists and documents.
    {"InProjCheckoutable", 41, "name", E::values, nullptr},
    {"TaskTreeNodeBase", 62, "sub-tasks", E::named, "TaskTreeNode"},
    {"TaskTreeNode", 72, "notes", E::values, nullptr},
    {"TaskTreeNode", 100, "detail values", E::named, "AccountExtraParamDescr"},
    {"TaskTreeNode", 137, "documents", E::named, "TaskDocument"},
    {"TaskTreeNode", 150, "predecessors", E::named, "TaskLink"},
    {"TaskTreeNode", 163, "successors", E::named, "TaskLink"},
    {"TaskTreeNode", 187, "outline number", E::values, nullptr},
    {"TaskTreeNode", 191, "reference", E::values, nullptr},
    {"TaskTodoList", 41, "to-dos", E::named, "TodoElem"},
    // Each assignment names the list that holds it, judged as a holder.
    {"TaskAssignments", 41, "assignments", E::named, "TaskAssignment"},
    {"TemplateAssignmentList", 40, "entries", E::records, "TemplateAssignment"},
    {"TemplateAssignment", 44, "groups", E::named, "AccountGroup"},
    {"TemplateAssignment", 60, "notes", E::values, nullptr},
    {"TaskDocument", 45, "description", E::values, nullptr},
    {"TaskDocument", 49, "reference", E::values, nullptr},
    {"TaskDocument", 57, "type", E::values, nullptr},
    {"TaskDocument", 78, "revisions", E::records, "DocRevision"},
    {"TaskDocument", 83, "file name", E::values, nullptr},
    {"Revision", 32, "author", E::values, nullptr},
    {"Revision", 44, "comment", E::values, nullptr},
    // To-dos, timesheets and an account's records.
    {"TodoElem", 92, "notes", E::values, nullptr},
    {"TodoElem", 140, "pending days", E::values, nullptr},
    {"TaskTimesheet", 48, "days", E::values, nullptr},
    {"TaskTimesheet", 68, "exported weeks", E::values, nullptr},
    {"TodoNotifyRegisterList", 40, "registrations", E::named, "Account"},
    {"AccountTodoList", 40, "active to-dos", E::named, "TodoElem"},
    {"AccountTodoList", 53, "closed to-dos", E::named, "TodoElem"},
    {"Account", 32, "login", E::values, nullptr},
    {"Account", 36, "password", E::values, nullptr},
    {"Account", 40, "name", E::values, nullptr},
    {"Account", 52, "phone", E::values, nullptr},
    {"Account", 60, "text", E::values, nullptr},
    {"Account", 68, "employer number", E::values, nullptr},
    {"Account", 85, "groups", E::named, "AccountGroup"},
    {"Account", 110, "explicit rights", E::named, "ProjectOptions|TaskTreeNodeExtra"},
    {"Account", 148, "e-mail", E::values, nullptr},
    {"Account", 160, "to-dos to approve", E::named, "TodoElem"},
    {"AccountParams", 40, "details", E::named, "AccountExtraParamDescr"},
    {"AccessRightList", 40, "entries", E::named, "Account"},
    {"Accounts", 41, "accounts", E::records, "Account"},
    {"Accounts", 55, "groups", E::records, "AccountGroup"},
    {"Accounts", 84, "deleted accounts", E::records, "Account"},
    {"AccountGroup", 32, "name", E::values, nullptr},
    {"AccountGroup", 58, "members", E::named, "Account"},
    {"AccountGroup", 63, "description", E::values, nullptr},
    {"AccountGrade", 32, "name", E::values, nullptr},
    {"EmploymentStatus", 32, "name", E::values, nullptr},
    {"AccountExtraParamDescr", 32, "name", E::values, nullptr},
    {"AccountExtraParamDescr", 41, "list items", E::values, nullptr},
    {"CustomDetailDecoration", 49, "caption", E::values, nullptr},
    {"ClientCertificate", 52, "address", E::values, nullptr},
    // A project: its log, calendar, formats and views.
    {"Project", 44, "name", E::values, nullptr},
    {"ProjectOptions", 32, "minute unit", E::values, nullptr},
    {"ProjectOptions", 36, "hour unit", E::values, nullptr},
    {"ProjectOptions", 40, "day unit", E::values, nullptr},
    {"ProjectOptions", 44, "week unit", E::values, nullptr},
    {"ProjectOptions", 84, "outline separator", E::values, nullptr},
    {"ProjectOptions", 88, "company", E::values, nullptr},
    {"ProjectOptions", 92, "details", E::values, nullptr},
    {"SyncRawLog", 40, "chunks", E::records, "SyncLogBlob"},
    {"SyncRawLog", 52, "entries", E::records, "SyncLogElem"},
    {"SyncLogElem", 40, "text", E::values, nullptr},
    {"WorkingTime", 446, "exceptions", E::values, nullptr},
    {"TaskAttributes", 40, "tasks", E::named, "TaskTreeNode"},
    {"TaskAttributes", 52, "attributes", E::values, nullptr},
    {"ProjectList", 41, "projects", E::named, "Project"},
    {"ProjectView", 32, "name", E::values, nullptr},
    {"ProjectView", 58, "columns", E::records, "DBTGColumnDescr"},
    {"DBTGColumnDescr", 40, "caption", E::values, nullptr},
    {"TodoCustomViewList", 40, "views", E::records, "TodoCustomView"},
    {"TodoCustomView", 44, "columns", E::values, nullptr},
    {"TodoCustomView", 48, "name", E::values, nullptr},
    // The company's records: the organisation, templates, designs.
    {"OrgStructNodeBase", 49, "sub-units", E::named, "OrgStructNode"},
    {"OrgStructNode", 57, "name", E::values, nullptr},
    {"OrgStructNode", 61, "description", E::values, nullptr},
    {"OrgStructNode", 65, "phone", E::values, nullptr},
    {"OrgStructNode", 69, "e-mail", E::values, nullptr},
    {"OrgStructNode", 73, "person in charge", E::values, nullptr},
    {"OrgStructNode", 86, "accounts", E::named, "Account"},
    {"DocTemplate", 36, "name", E::values, nullptr},
    {"DocTemplate", 40, "second text", E::values, nullptr},
    {"DocTemplate", 44, "type", E::values, nullptr},
    {"DocTemplate", 48, "file name", E::values, nullptr},
    {"TimesheetValueDescrList", 46, "kinds", E::records, "TimesheetValueDescr"},
    {"TimesheetValueDescr", 34, "name", E::values, nullptr},
    {"TimesheetValueDescr", 48, "items", E::values, nullptr},
    {"DBPageHeaderFooter", 36, "text", E::values, nullptr},
    {"DBPageHeaderFooter", 68, "font", E::values, nullptr},
    {"IterReportDesignList", 40, "designs", E::records, "IterReportDesign"},
    {"IterReportDesign", 32, "title", E::values, nullptr},
    {"IterReportDesign", 36, "description", E::values, nullptr},
    {"IterReportDesign", 78, "font", E::values, nullptr},
    {"IterReportDesignColumns", 40, "columns", E::records, "IterReportDesignColumn"},
    {"IterReportDesignColumns", 72, "font", E::values, nullptr},
    {"IterReportDesignColumn", 34, "first text", E::values, nullptr},
    {"IterReportDesignColumn", 45, "second text", E::values, nullptr},
    {"IterReportDesignNode", 42, "children", E::records, "IterReportDesignNode"},
    {"IterReportDesignNode", 74, "font", E::values, nullptr},
    {"SummaryReportDesignList", 40, "designs", E::records, "SummaryReportDesign"},
    {"SummaryReportDesign", 32, "title", E::values, nullptr},
    {"SummaryReportDesign", 36, "description", E::values, nullptr},
    {"SummaryReportDesign", 48, "elements", E::records, "SummaryReportElem"},
    {"SummaryReportLabel", 50, "label", E::values, nullptr},
};

// The object's slots of one kind, as its members enumerate them in `mode`.
template <class Slots>
Slots enumerated(Vexil::Odb::OdbObject* object, const Vexil::Odb::OdbClassDescriptor* descriptor, std::int32_t mode) {
  // Rounds the size up to whole eight-byte words and adds a spare one: 45 bytes give (45 + 7) / 8
  // + 1 = 7 words. The target starts zeroed and is freed as plain integers, so no destructor runs
  // on it.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  // No constructor has run on this memory, so the class's table has to be in place before it is
  // used as an object.
  descriptor->installTable(scratch.data());
  Slots slots;
  // The copy must run while this scope is alive: it hands the mode and the list to fill to the
  // members' transfer code.
  Vexil::Odb::TransferModeScope scope(mode, &slots);
  // The copy is made for its side effect, filling `slots` with addresses in the source object and
  // its blocks, which the callers compare with the object's own address. The target is gone on
  // return, so it serves for nothing else.
  object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  return slots;
}

// True when a whole four-byte slot lies in the object's own bytes. With a size of 45, a slot at
// offset 41 passes, since 41 + 4 = 45, and one at 42 does not. The test separates an object's own
// members from what lies in the blocks they point to.
bool inside(const void* slot, const Vexil::Odb::OdbObject* object, std::uint32_t size) {
  const auto* base = reinterpret_cast<const char*>(object);
  const auto* at = static_cast<const char*>(slot);
  return at >= base && at + 4 <= base + size;
}

}  // namespace

// A class's own rows are all tried before its parent's, so the nearest declaration wins when both
// have a row at one offset. A null or empty name gives null at once.
const ListKind* listKind(const char* className, std::uint32_t offset) {
  // Up the ancestors, bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    // Both parts of the key are needed: offset 41 occurs under many classes, and TaskFolder alone
    // has rows at 41, 53 and 57. The result points into the constant table, so it stays valid and
    // the caller does not free it.
    for (const ListKind& kind : kListKinds)
      if (kind.offset == offset && std::strcmp(kind.className, className) == 0) return &kind;
    // A name without a descriptor ends the climb, as does a class whose parent name is null or
    // empty; the answer is then null.
    const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(className);
    className = descriptor ? descriptor->parentName : nullptr;
  }
  return nullptr;
}

namespace {

// Climbs as listKind does but ignores offsets: one row whose rule satisfies `wanted`, on the class
// or an ancestor, is enough. It answers from the table alone, so it says nothing about whether a
// given object's list has entries.
bool hasListOf(const char* className, bool (*wanted)(EntryRule)) {
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    for (const ListKind& kind : kListKinds)
      if (wanted(kind.rule) && std::strcmp(kind.className, className) == 0) return true;
    const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(className);
    className = descriptor ? descriptor->parentName : nullptr;
  }
  return false;
}

}  // namespace

bool hasRecordLists(const char* className) {
  // The lambda must capture nothing, or it would not convert to the plain function pointer
  // hasListOf takes.
  return hasListOf(className, [](EntryRule rule) { return rule == E::records; });
}

// Counts lists of records as well as named ones, so it holds wherever hasRecordLists does.
// Account's own rows, for one, are values and named lists: they satisfy this test but not the
// other.
bool hasReferenceLists(const char* className) {
  return hasListOf(className, [](EntryRule rule) { return rule != E::values; });
}

const char* entryRuleName(EntryRule rule) {
  switch (rule) {
    case E::values: return "no references";
    case E::records: return "records the list holds";
    case E::named: return "judged by the class's row";
  }
  // Reached only by a value outside the enumerators; the caller still gets a printable string, not
  // null.
  return "";
}

// The descriptor must be that of the object's actual class: its size sets both the scratch copy
// and the bounds within which a slot counts as a member.
std::vector<std::uint32_t> listMembers(Vexil::Odb::OdbObject* object, const Vexil::Odb::OdbClassDescriptor* descriptor) {
  const auto raws = enumerated<Vexil::Odb::OdbRawSlotList>(object, descriptor, Vexil::Odb::tmEnumRawData);
  std::vector<std::uint32_t> offsets;
  // Slots outside the object's bytes are passed over, as a distance from its start would name no
  // member. One that lies 53 bytes in gives 53.
  for (std::uint32_t i = 0; i < raws.size(); ++i)
    if (inside(raws[i], object, descriptor->size))
      offsets.push_back(std::uint32_t(reinterpret_cast<const char*>(raws[i]) - reinterpret_cast<const char*>(object)));
  return offsets;
}

// Goes over the object twice, for its blocks and then for its ids, and matches the two by address,
// so the object must not change in between. The result follows the order of the id pass, not that
// of the sorted blocks.
std::vector<std::pair<std::uint32_t, std::uint32_t>> listLinks(Vexil::Odb::OdbObject* object) {
  const Vexil::Odb::OdbClassDescriptor* descriptor = object->getClass();
  const auto raws = enumerated<Vexil::Odb::OdbRawSlotList>(object, descriptor, Vexil::Odb::tmEnumRawData);
  // Each list's entries lie in its block: an entry belongs to the list
  // whose block starts last at or before it.
  std::vector<std::pair<const char*, std::uint32_t>> blocks;  // start, member offset
  // A member with a null block has no entries to match. If it were kept, its null start would sort
  // first and claim slots that lie before every real block.
  for (std::uint32_t i = 0; i < raws.size(); ++i)
    if (inside(raws[i], object, descriptor->size))
      if (const auto* start = static_cast<const char*>(raws[i]->getRaw()))
        blocks.emplace_back(start, std::uint32_t(reinterpret_cast<const char*>(raws[i]) -
                                                 reinterpret_cast<const char*>(object)));
  // The binary search below needs the blocks in order of address; the member offset only breaks
  // ties.
  std::sort(blocks.begin(), blocks.end());
  const auto ids = enumerated<Vexil::Odb::OdbIdSlotList>(object, descriptor, Vexil::Odb::tmEnumIds);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    // An id within the object's own bytes is a reference field, not a list entry.
    if (inside(ids[i], object, descriptor->size)) continue;
    const auto* slot = reinterpret_cast<const char*>(ids[i]);
    // The largest offset is paired with the slot so that a block starting exactly there counts as
    // before it. With blocks at 1000 (member 41) and 2000 (member 53), a slot at 2000 finds the
    // end, and the block before that is member 53; paired with zero it would stop at 2000 and
    // yield member 41.
    auto after = std::upper_bound(blocks.begin(), blocks.end(), std::make_pair(slot, ~std::uint32_t(0)));
    // No block starts at or before this slot, so no list can claim it. The check also covers an
    // object without blocks and keeps std::prev from stepping off the front.
    if (after == blocks.begin()) continue;
    links.emplace_back(std::prev(after)->second, ids[i]->id);
  }
  return links;
}

}  // namespace TolmServer
