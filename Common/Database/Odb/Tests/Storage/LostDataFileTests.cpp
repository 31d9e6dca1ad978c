// A storage whose data file was lost (removed, emptied, cut below its
// header) while its id maps are still there: the open refuses it as damage
// naming the data file, and never makes a new storage over the id maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "StorageTestSupport.h"

namespace lost_data_file_tests {

using namespace StorageTest;
namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Loss {
  const char* name;
  bool slave;
  std::uintmax_t keep;  // bytes the data file keeps; beyond any size: removed
};

void PrintTo(const Loss& l, std::ostream* os) { *os << l.name; }

constexpr std::uintmax_t kRemoved = ~std::uintmax_t(0);

class LostDataFile : public ::testing::TestWithParam<Loss> {};

TEST_P(LostDataFile, IsRefusedAsDamageAndTheIdMapsStayAsTheyWere) {
  const Loss& loss = GetParam();
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, loss.slave, kLockBudget);
    ASSERT_TRUE(storage.open());
    for (int i = 0; i < 50; ++i) new (&storage) TestItem;
    ASSERT_EQ(storage.commit(), 1);
    ASSERT_EQ(storage.close(), 1);
  }
  const std::string data = dir.file("store.odb");
  if (loss.keep == kRemoved)
    ASSERT_EQ(::unlink(data.c_str()), 0);
  else
    fs::resize_file(data, loss.keep);
  std::vector<std::string> maps{dir.file("store.gim")};
  if (loss.slave) maps.push_back(dir.file("store.lim"));
  std::vector<std::string> before;
  for (const std::string& map : maps) before.push_back(bytesOf(map));

  OdbStorage storage(dir.storagePath(), kMaxSize, loss.slave, kLockBudget);
  const std::string message = damageRefusal(storage);
  EXPECT_NE(message.find(data), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
  for (std::size_t i = 0; i < maps.size(); ++i)
    EXPECT_TRUE(bytesOf(maps[i]) == before[i]) << maps[i] << " was changed";
}

INSTANTIATE_TEST_SUITE_P(Losses, LostDataFile,
                         ::testing::Values(Loss{"ClientRemoved", true, kRemoved}, Loss{"ClientEmptied", true, 0},
                                           Loss{"ClientCutBelowItsHeader", true, 100},
                                           Loss{"MasterRemoved", false, kRemoved},
                                           Loss{"MasterEmptied", false, 0}),
                         [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

}  // namespace lost_data_file_tests
