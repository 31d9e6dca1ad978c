// What the rights a transaction's puts were judged by were read from: each
// stored value a judgement followed to a right (an access list's entry for
// an account, the list an extra or a project's options name, a task's extra
// and parent, a project's options, an account's own rights). The commit
// reads them again as committed then, so that it stands on the rights as
// they are when it commits, not as they were at the put. What the
// transaction holds for writing is nobody else's to change meanwhile and is
// not read again.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

namespace TolmServer {

class RightsRead {
public:
  enum class Field : std::uint8_t {
    entry,            // an access list's right for the account `key`
    listOf,           // the list an extra or a project's options name
    optionsOf,        // a project's options
    extraOf,          // a task's extra
    parentOf,         // a task's parent
    administrator,    // an account's own rights
    managesProjects,
    createsProjects,
  };

  void clear() { fValues.clear(); }
  // The value as a judgement read it; the first read of a value counts.
  void note(std::uint32_t objectId, Field field, std::uint32_t key, std::uint32_t value);
  // Null when every value noted reads the same now, read-locked to the
  // commit; else why not, `objectId` naming the object whose value changed.
  const char* standNow(Vexil::Odb::OdbStorage& storage, std::uint32_t& objectId) const;

private:
  // The value as the object holds it; kGone for an object of another kind.
  static std::uint32_t valueOf(Vexil::Odb::OdbObject* object, Field field, std::uint32_t key);
  static constexpr std::uint32_t kGone = 0xFFFFFFFFu;

  std::map<std::tuple<std::uint32_t, Field, std::uint32_t>, std::uint32_t> fValues;
};

}  // namespace TolmServer
