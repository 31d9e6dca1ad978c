// A storage of its own in a new private folder, for objects that are read
// only to be dropped (the rest of a put's images, once the database had no
// room for them). Nothing of it is ever committed; its folder goes with
// everything in it when the object goes.
#pragma once

#include <memory>
#include <string>

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

class ScratchStorage {
public:
  // In a new folder inside `parent` (empty: the system's temporary
  // folder), a transaction open. Throws Vexil::Exceptions::ExceptionBase
  // when it cannot be made.
  explicit ScratchStorage(const std::string& parent);
  ~ScratchStorage();
  ScratchStorage(const ScratchStorage&) = delete;
  ScratchStorage& operator=(const ScratchStorage&) = delete;

  Vexil::Odb::OdbStorage& storage() const { return *fStorage; }

private:
  std::string fFolder;
  std::unique_ptr<Vexil::Odb::OdbStorage> fStorage;
};

}  // namespace TolmServer
