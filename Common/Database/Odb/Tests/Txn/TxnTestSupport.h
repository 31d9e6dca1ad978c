// Helpers of the transaction, integrity and conversion tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../Storage/StorageTestSupport.h"
#include "_OdbStorageImp.h"

namespace TxnTest {

using namespace StorageTest;

// The mapped bytes of a storage's data file and id maps, to compare the
// state before and after a rollback.
struct StorageImage {
  std::vector<char> data, localMap, globalMap;

  static std::vector<char> bytesOf(const MapFile* file) {
    if (!file) return {};
    const char* base = static_cast<const char*>(file->getBase());
    return std::vector<char>(base, base + file->getSize());
  }
  static StorageImage of(OdbStorage& storage) {
    OdbStorageImp& imp = *storage.imp();
    return StorageImage{bytesOf(&imp.baseFile()), bytesOf(imp.idManager().getLocalMap()),
                        bytesOf(imp.idManager().getGlobalMap())};
  }
  bool operator==(const StorageImage&) const = default;
};

}  // namespace TxnTest
