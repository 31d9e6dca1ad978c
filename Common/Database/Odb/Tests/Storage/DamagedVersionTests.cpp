// A data file whose header gives a format version after this program's (no
// program writes one: the header is damaged) is refused as damage, naming
// the file and the way out, never with a bare failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "StorageTestSupport.h"

namespace damaged_version_tests {

using namespace StorageTest;

class DamagedVersion : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(DamagedVersion, TheOpenIsRefusedAsDamageNamingTheFile) {
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    ASSERT_EQ(storage.close(), 1);
  }
  const std::string path = dir.file("store.odb");
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::uint16_t version = GetParam();
    // The format version follows the base address, the size and the signature.
    ASSERT_EQ(::pwrite(fd, &version, 2, 24), 2);
    ::close(fd);
  }
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  const std::string message = damageRefusal(storage);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("damaged"), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Versions, DamagedVersion, ::testing::Values(std::uint16_t(6), std::uint16_t(0xFFFF)));

}  // namespace damaged_version_tests
