// A client storage's global id map (its .gim file: the tree of the master
// ids it knows, and the list of its free blocks) damaged behind the
// storage's back: the open refuses it as damage naming the file, never with
// an assertion, and leaves the file as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "StorageTestSupport.h"

namespace damaged_id_tree_tests {

using namespace StorageTest;

// Offsets in the map's header block, and in a node behind its 2-byte block
// header: the count, 42 keys and values, then the child links.
constexpr std::size_t kFreeHead = 68, kRoot = 72, kCount = 76;
constexpr std::size_t kFirstKey = 2, kFirstChild = 2 + 42 * 8;
constexpr std::uint32_t kBlock = 512;

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
void putU32(std::string& bytes, std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct TreeDamage {
  const char* name;
  std::function<void(std::string&)> apply;
};

void PrintTo(const TreeDamage& d, std::ostream* os) { *os << d.name; }

const TreeDamage kDamages[] = {
    {"CutTo100Bytes", [](std::string& b) { b.resize(100); }},
    {"RootBeyondTheFile", [](std::string& b) { putU32(b, kRoot, 0x7FFFFE02); }},
    {"RootInsideABlockHeader", [](std::string& b) { putU32(b, kRoot, u32At(b, kRoot) - 2); }},
    {"CountOneTooMany", [](std::string& b) { putU32(b, kCount, u32At(b, kCount) + 1); }},
    {"EightBytesOverwrittenInTheHeader", [](std::string& b) { std::memcpy(b.data() + 68, "\x5A\xC3\x11\x9E\x01\xF0\x77\x2B", 8); }},
    {"FreeListIntoTheRoot", [](std::string& b) { putU32(b, kFreeHead, (u32At(b, kRoot) - 2) / kBlock); }},
    {"FreeListBeyondTheFile", [](std::string& b) { putU32(b, kFreeHead, 0x00FFFFFF); }},
    {"RootKeysOutOfOrder",
     [](std::string& b) {
       const std::size_t root = u32At(b, kRoot);
       const std::uint32_t first = u32At(b, root + kFirstKey);
       putU32(b, root + kFirstKey, u32At(b, root + kFirstKey + 8));
       putU32(b, root + kFirstKey + 8, first);
     }},
    {"ChildMarkedFree",
     [](std::string& b) {
       const std::size_t child = u32At(b, u32At(b, kRoot) + kFirstChild);
       b[child - 2] = 0;
     }},
    {"ChildIsTheRoot",
     [](std::string& b) {
       const std::size_t root = u32At(b, kRoot);
       putU32(b, root + kFirstChild, std::uint32_t(root));
     }},
};

class DamagedIdTree : public ::testing::TestWithParam<TreeDamage> {};

TEST_P(DamagedIdTree, TheOpenIsRefusedAsDamageNamingTheMap) {
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    // Enough master ids for a tree of two levels.
    for (std::uint32_t i = 0; i < 300; ++i) {
      auto* item = new (&storage) TestItem;
      storage.assignMaster(item->getId(), 0x08000100 + 3 * i);
    }
    ASSERT_EQ(storage.commit(), 1);
    ASSERT_EQ(storage.close(), 1);
  }
  const std::string map = dir.file("store.gim");
  std::string bytes = bytesOf(map);
  ASSERT_GT(u32At(bytes, kRoot), 0u);
  ASSERT_GE(u32At(bytes, kCount), 300u);
  ASSERT_NE(u32At(bytes, u32At(bytes, kRoot) + kFirstChild), 0u) << "the tree has one level only";
  GetParam().apply(bytes);
  writeBytes(map, bytes);

  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  const std::string message = damageRefusal(storage);
  EXPECT_NE(message.find(map), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
  EXPECT_TRUE(bytesOf(map) == bytes) << "the map was changed";
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedIdTree, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<TreeDamage>& info) { return std::string(info.param.name); });

}  // namespace damaged_id_tree_tests
