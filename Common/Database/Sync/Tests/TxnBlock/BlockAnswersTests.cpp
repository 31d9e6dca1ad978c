// The answers a block's questions got hold for every run of its outermost
// block (the server gave the commit up: the block runs again) and for the
// blocks nested in it, and go when it ends.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "../Support/SyncTestSupport.h"
#include "_SyncBlockAnswers.h"

using namespace SyncTest;

namespace block_answers_tests {

using BlockAnswersInABlock = SyncStorageTest;

}  // namespace block_answers_tests

using namespace block_answers_tests;

TEST_F(BlockAnswersInABlock, HoldForEveryRunAndNestedBlockAndGoWithTheBlock) {
  server.commitStatuses = {SyncClientTransactMngr::kBusyCode};
  SyncBlockAnswers& answers = SyncBlockAnswers::instance();
  int asked = 0;
  std::vector<int> given;
  const auto question = [&] { return answers.once<int>(7, 42, [&] { return ++asked; }); };
  int runs = 0;
  inBlock([&] {
    ++runs;
    SyncClientTransactMngr::instance().refresh();
    new (storage.get()) Thing;
    given.push_back(question());
    inBlock([&] { given.push_back(question()); });
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(given, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_FALSE(answers.inBlock());
  EXPECT_EQ(answers.size(), 0u);
  inBlock([&] { given.push_back(question()); });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(given.back(), 2);
}
