// A blob change whose blob log cannot be written (the disk is full: the log
// is /dev/full here): what the storage raises and throws says the system's
// reason, and the storage keeps the failed write for those who must say
// why it cannot save (a server stops on it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "BlobTestSupport.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

class HeardErrors : public OdbErrorHandler {
public:
  int onOdbError(OdbStorage*, int code, const char* message, void*) override {
    heard.push_back(std::to_string(code) + " " + message);
    return 0;
  }
  std::vector<std::string> heard;
};

class BlobLogWriteFailure : public BlobStorageTest {};

TEST_F(BlobLogWriteFailure, SaysTheSystemsReasonAndIsKeptAsTheStoragesFailedWrite) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "Skipped: this machine has no /dev/full to write to";
  BlobHolder* kept = holder();
  writeAt(kept->fBlob, 0, pattern(5000, 7));
  ASSERT_EQ(storage->commit(), 1);
  reopen();
  ASSERT_EQ(storage->writeFailure(), 0);
  kept = static_cast<BlobHolder*>(storage->findObject(kept->getId()));
  ASSERT_NE(kept, nullptr);
  // The log is made at the first change: a full disk meets it there.
  fs::remove(logPath());
  fs::create_directories(fs::path(logPath()).parent_path());
  fs::create_symlink("/dev/full", logPath());
  HeardErrors errors;
  storage->setErrorHandler(&errors);

  const std::string reason = std::strerror(ENOSPC);
  std::string thrown;
  try {
    writeAt(kept->fBlob, 0, pattern(3000, 9));
    ADD_FAILURE() << "the change was written without its before-image";
  } catch (const OdbExceptionBase& e) {
    thrown = e.what();
  }
  storage->setErrorHandler(nullptr);
  EXPECT_NE(thrown.find(reason), std::string::npos) << thrown;
  ASSERT_FALSE(errors.heard.empty());
  for (const std::string& line : errors.heard) EXPECT_NE(line.find(reason), std::string::npos) << line;
  EXPECT_EQ(storage->writeFailure(), ENOSPC);
  // Nor can the rollback empty that log: the storage then refuses commits
  // until it is reopened.
  try {
    storage->rollback();
  } catch (const OdbExceptionBase&) {
  }
  fs::remove(logPath());
}

}  // namespace
