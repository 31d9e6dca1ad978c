// A profile's file lost or cut behind its back (a blob's file, the id
// map): the open is refused with a storage error that names the file, what
// is wrong with it and the way out, never an assertion (the client's log-in
// then offers to make the profile anew from the server); a blob's file
// stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BlobTestSupport.h"
#include "_OdbStorageDamagedError.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

struct Loss {
  const char* name;
  // The file it damages: 0 the blob's, 1 the global id map.
  int file;
  void (*damage)(const std::string& path);
  const char* found;  // what the refusal says of it
};

void PrintTo(const Loss& l, std::ostream* os) { *os << l.name; }

void cutTo(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

class LostFile : public BlobStorageTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(LostFile, TheOpenIsRefusedNamingTheFileAndTheWayOut) {
  BlobHolder* kept = holder();
  writeAt(kept->fBlob, 0, pattern(5000, 7));
  const std::string blobFile = kept->fBlob.getFileName().c_str();
  for (int i = 0; i < 40; ++i) holder()->fValue = std::uint32_t(i);  // an id map worth cutting
  storage->commit();
  const std::string idMap = storage->imp()->globalIdMapPath().c_str();
  ASSERT_EQ(storage->close(), 1);
  storage.reset();

  const std::string damaged = GetParam().file == 0 ? blobFile : idMap;
  ASSERT_TRUE(fs::exists(damaged));
  GetParam().damage(damaged);
  const bool existed = fs::exists(damaged);
  const std::uintmax_t size = existed ? fs::file_size(damaged) : 0;

  storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
  std::string message;
  try {
    storage->open();
    ADD_FAILURE() << "the damaged storage opened";
  } catch (const OdbStorageDamagedError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(damaged), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().found), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
  if (GetParam().file == 0) {
    EXPECT_EQ(fs::exists(damaged), existed);
    if (existed) {
      EXPECT_EQ(fs::file_size(damaged), size);
    }
  }
  storage.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Files, LostFile,
    ::testing::Values(Loss{"BlobFileRemoved", 0, [](const std::string& p) { fs::remove(p); }, "missing"},
                      Loss{"BlobFileCut", 0, [](const std::string& p) { cutTo(p, 20); },
                           "20 bytes where the blob map has 5000"},
                      Loss{"BlobFileEmptied", 0, [](const std::string& p) { cutTo(p, 0); }, "0 bytes"},
                      Loss{"IdMapCut", 1, [](const std::string& p) { cutTo(p, 20); }, "id maps"}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

}  // namespace
