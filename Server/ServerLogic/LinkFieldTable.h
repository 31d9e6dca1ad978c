// Which rule judges each reference field a put can change. Every own
// reference field of every synchronised class (a field of the object's
// bytes, not an entry of one of its lists) has an entry, found by its
// offset in the object; a field without one is refused for everyone but an
// administrator. The test beside the server's tests walks every registered
// class and fails on a field without an entry. WriteRules.md describes the
// rules. Each entry also names the class the field may name.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexil::Odb {
class OdbClassDescriptor;
class OdbObject;
}  // namespace Vexil::Odb

namespace TolmServer {

enum class LinkRule {
  holder,     // what holds the object: no client command moves it
  moved,      // what holds it, moved by the client's commands: judged by both ends (ProjectWriteLinks)
  record,     // a record it holds: kept, dropped, or one new in the put; never another holder's
  todoRecord, // a to-do's timesheet or register: its own, or a to-do's the sender may change
  accessList, // a list of rights: judged by the holder that stores it
  tree,       // a task's parent and root: judged with the sub-task lists, no cycle
  named,      // names what it does not hold (an account, a model, a folder): the class's row judges
};

struct LinkField {
  const char* className;
  std::uint32_t offset;  // in the object, the table pointer included
  const char* name;
  LinkRule rule;
  const char* holds;     // the class it may name (or one derived from it); "A|B": either
};

// The entry of the field at `offset` of an object of the class, declared
// by the class or by one of its ancestors; null when there is none.
const LinkField* linkField(const char* className, std::uint32_t offset);

const char* linkRuleName(LinkRule rule);

// Whether the object is of one of the classes `holds` names ("A|B"), or
// derived from one of them.
bool isOfHeldClass(const Vexil::Odb::OdbObject* object, const char* holds);

// The object's own reference fields, in the order its image holds them:
// (offset in the object, id), zero ids included.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object);
// The same of an object's bytes that are not in a storage (its class given).
std::vector<std::pair<std::uint32_t, std::uint32_t>> ownLinks(Vexil::Odb::OdbObject* object,
                                                              const Vexil::Odb::OdbClassDescriptor* descriptor);

}  // namespace TolmServer
