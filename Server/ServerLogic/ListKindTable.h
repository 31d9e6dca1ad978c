// Which rule judges the entries of each list a put can change. Every list
// member of every synchronised class (a member whose entries live in a
// block of their own, outside the object's bytes: a vector of references
// or of values, a string) has an entry, found by the offset of its block
// pointer in the object; the test beside the server's tests walks every
// registered class and fails on a member without one. Entries of a list
// are checked for the class it may list; a list of records (entries the
// list holds and nobody else) never takes one that another object holds.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexil::Odb {
class OdbClassDescriptor;
class OdbObject;
}  // namespace Vexil::Odb

namespace TolmServer {

enum class EntryRule {
  values,   // no references: numbers, dates, text
  records,  // records the list holds: never one another object holds
  named,    // names what it does not hold: the class's row judges
};

struct ListKind {
  const char* className;
  std::uint32_t offset;  // of the member's block pointer, the table pointer included
  const char* name;
  EntryRule rule;
  const char* holds;  // the class its entries may name, "A|B" for either; null for values
};

// The entry of the member at `offset` of an object of the class, declared
// by the class or by one of its ancestors; null when there is none.
const ListKind* listKind(const char* className, std::uint32_t offset);

const char* entryRuleName(EntryRule rule);

// Whether the class, or one of its ancestors, has a list of records; a
// list of references of any rule.
bool hasRecordLists(const char* className);
bool hasReferenceLists(const char* className);

// The offsets of the object's list members (their block pointers) in its
// bytes; the object's bytes need not be in a storage.
std::vector<std::uint32_t> listMembers(Vexil::Odb::OdbObject* object, const Vexil::Odb::OdbClassDescriptor* descriptor);

// The entries of a stored object's lists that name objects, in the order
// its image holds them: (offset of the list's member, id), zero ids
// included.
std::vector<std::pair<std::uint32_t, std::uint32_t>> listLinks(Vexil::Odb::OdbObject* object);

}  // namespace TolmServer
