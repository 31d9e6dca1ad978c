// Which objects the start's collection keeps though the root does not reach
// them: new work whose holder is checked out. Its client sends a new object
// (a sub-task, a document, a to-do) when it is checked in, while the change
// of its holder that files it stays on that client until the holder's own
// check-in, which can be days later. Until then the object names its
// holder and nothing stored refers to it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

namespace TolmServer {

// The ids the object's own link fields name as what holds it (its parent,
// task or list: the fields whose rule is holder, moved or tree), read from
// its image; zeros and its own id left out.
void holderFieldIds(const Vexil::Odb::OdbObject* object, std::vector<std::uint32_t>& holders);

// Those of them that are stored objects.
std::vector<std::uint32_t> namedHolders(Vexil::Odb::OdbStorage& storage, Vexil::Odb::OdbObject* object);

// True when a holder the object names is checked out, or is a record of a
// checked-out holder (a task's to-do list for a new to-do), and the root
// reaches that holder (`reached`). Read only; the storage's objects are
// read in place, as the collection reads them.
bool waitsForCheckedOutHolder(Vexil::Odb::OdbStorage& storage, Vexil::Odb::OdbObject* object,
                              const std::function<bool(std::uint32_t)>& reached);

}  // namespace TolmServer
