// A commit from an atexit handler: by then the committing thread's
// thread_local objects are destroyed, and the commit must neither need nor
// touch them.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../Storage/CrashChild.h"
#include "TxnTestSupport.h"

using namespace TxnTest;

namespace {

std::unique_ptr<OdbStorage> gAtExitStorage;

// Enough changed pages that the commit's check fills its bit sets.
void changeMany(OdbStorage& storage, std::uint32_t value) {
  for (int i = 0; i < 2000; ++i) (new (&storage) TestItem)->fValue = value;
}

void commitAtExit() {
  changeMany(*gAtExitStorage, 2);
  int code = gAtExitStorage->commit() == 1 ? 0 : 2;
  if (code == 0 && gAtExitStorage->close() != 1) code = 4;
  gAtExitStorage.reset();
  // Heap damage left by the commit shows in the allocator's own checks.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (std::size_t size = 16; size < (1u << 20); size = size * 3 / 2 + 8) blocks.emplace_back(new char[size]());
  blocks.clear();
  ::malloc_trim(0);
  std::_Exit(code);
}

TEST(CommitAtExit, ACommitAfterTheThreadLocalsAreGoneSucceedsAndLeavesTheHeapSound) {
  TempDir dir;
  const int code = OdbTest::runInChild([&] {
    gAtExitStorage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
    if (!gAtExitStorage->open()) return 5;
    changeMany(*gAtExitStorage, 1);  // the thread's check memory now exists
    if (gAtExitStorage->commit() != 1) return 6;
    std::atexit(&commitAtExit);
    std::exit(0);  // thread_local destructors first, then the handler
  });
  ASSERT_EQ(code, 0);
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
}

}  // namespace
