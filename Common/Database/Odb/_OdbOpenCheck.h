// The structure of a data file checked at open, before anything follows a
// reference in it: the header's fields, the walk of every block, the class
// record chain, the page map, the blob map and the list of undo images.
// Whatever the file holds, the open then either goes on over references
// that lie inside the file and name blocks of the right kind, or is refused
// with OdbStorageDamagedError naming the file and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_OdbStorageHeap.h"

namespace Vexil::Odb {

class OdbStorageImp;

class OdbOpenStructureCheck {
public:
  explicit OdbOpenStructureCheck(OdbStorageImp& storage);
  // Throws OdbStorageDamagedError at the first fault.
  void run();

private:
  [[noreturn]] void fail(const std::string& what) const;
  void walkBlocks();
  // The offset of the block whose body `ref` names, checked to be a block
  // start with class `cid` (any object class when cid is scFirstCid).
  std::uint32_t blockOfRef(std::uint32_t ref, std::uint16_t cid, const char* what) const;
  const BlockHdr* blockAt(std::uint32_t offset) const;
  void checkClassChain();
  void checkImageList();

  OdbStorageImp& fStorage;
  OdbStorageHeader* fHeader;
  char* fBase;
  std::uint32_t fFileSize = 0;
  std::vector<bool> fBlockStarts;  // per 8 bytes
};

}  // namespace Vexil::Odb
