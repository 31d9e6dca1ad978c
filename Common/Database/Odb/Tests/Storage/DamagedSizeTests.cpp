// A file's header records the size the storage uses of it. A damaged
// header page (a size far beyond the file, or beyond what can be mapped)
// refuses the open as damage, naming the file and the way out, and the file
// keeps its size: a refused open leaves the folder as it found it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "StorageTestSupport.h"

namespace damaged_size_tests {

using namespace StorageTest;
namespace fs = std::filesystem;

struct Damage {
  const char* name;
  const char* file;   // of the storage "store"
  std::uint32_t size;  // written over the header's size word; 0: the page filled with 0x5A
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedSize : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSize, TheOpenIsRefusedNamingTheFileAndTheFileKeepsItsSize) {
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* item = new (&storage) TestItem;
    item->fValue = 7;
    storage.setRoot(item);
    ASSERT_EQ(storage.commit(), 1);
    ASSERT_EQ(storage.close(), 1);
  }
  const std::string path = dir.file(GetParam().file);
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (GetParam().size) {
      // The size word follows the base address.
      ASSERT_EQ(::pwrite(fd, &GetParam().size, 4, 4), 4);
    } else {
      const std::vector<char> page(4096, 0x5A);
      ASSERT_EQ(::pwrite(fd, page.data(), page.size(), 0), ssize_t(page.size()));
    }
    ::close(fd);
  }
  const auto sizeBefore = fs::file_size(path);

  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  const std::string message = damageRefusal(storage);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
  EXPECT_EQ(fs::file_size(path), sizeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedSize,
    ::testing::Values(Damage{"DataFileSizeBeyondMapping", "store.odb", 0xFFFFF000u},
                      Damage{"DataFileHeaderPageFilled", "store.odb", 0},
                      Damage{"DataFileSizeFarBeyondTheFile", "store.odb", 0x10000000u},
                      Damage{"GlobalIdMapSizeBeyondMapping", "store.gim", 0x80000000u},
                      Damage{"GlobalIdMapHeaderPageFilled", "store.gim", 0},
                      Damage{"LocalIdMapHeaderPageFilled", "store.lim", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace damaged_size_tests
