// A first write to a committed object of a server storage from an atexit
// handler: by then the thread's thread_local objects are destroyed, and
// taking the object's undo image must neither need nor touch them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../Storage/CrashChild.h"
#include "ServerTxnSupport.h"

namespace first_modify_at_exit_tests {

using namespace ServerTxnTest;

std::unique_ptr<OdbStorage> gAtExitStorage;

void changeAtExit() {
  gAtExitStorage->beginTransaction();
  static_cast<TxnItem*>(gAtExitStorage->getWriteableObject(gAtExitStorage->getRoot()->getId()))->fValue = 2;
  int code = gAtExitStorage->commit() == 1 ? 0 : 2;
  if (code == 0 && gAtExitStorage->close() != 1) code = 4;
  gAtExitStorage.reset();
  std::_Exit(code);
}

TEST(FirstModifyAtExit, AnUndoImageTakenAfterTheThreadLocalsAreGoneIsCommitted) {
  Vexil::Testing::TempDir dir{"odbexit"};
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path("master");
  const int code = OdbTest::runInChild([&] {
    gAtExitStorage = openMaster(path);
    if (!gAtExitStorage) return 5;
    gAtExitStorage->beginTransaction();
    auto* item = new (gAtExitStorage.get()) TxnItem;
    item->fValue = 1;
    gAtExitStorage->setRoot(item);
    if (gAtExitStorage->commit() != 1) return 6;
    // A first write: the thread's image memory now exists.
    gAtExitStorage->beginTransaction();
    static_cast<TxnItem*>(gAtExitStorage->getWriteableObject(item->getId()))->fValue = 1;
    if (gAtExitStorage->commit() != 1) return 7;
    std::atexit(&changeAtExit);
    std::exit(0);  // thread_local destructors first, then the handler
  });
  ASSERT_EQ(code, 0);
  auto storage = openMaster(path);
  ASSERT_TRUE(storage);
  auto* root = static_cast<TxnItem*>(storage->getRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->fValue, 2u);
  storage->close();
}

}  // namespace first_modify_at_exit_tests
