// A lock or a put granted while the commit before it on the same group is
// still being written goes out at once: a grant shows nothing of that
// commit (a change of what was asked for would have refused it). The
// transaction's own commit is written after the earlier one, so its answer
// waits for both, and is never "saved" when the earlier write fails.
#include <gtest/gtest.h>

#include "HeldCommit.h"

namespace {

using namespace ServerTest;

using GrantWhileWriteUnderWay = HeldCommitTest;

TEST_F(GrantWhileWriteUnderWay, TheLockAndThePutGoOutAtOnceAndTheCommitSharesTheEarlierWritesFate) {
  ServerProcess server;
  startOnFaultyDisk(server);
  ASSERT_FALSE(HasFatalFailure());
  Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
  logIn(writer, reader);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(reader.fetch(0, {groups[0]}));
  holdACommit(writer);
  ASSERT_FALSE(HasFatalFailure());

  // A note of G the held commit did not change: locked and put while the
  // writer's write is held (each answer read within the usual bound).
  EXPECT_EQ(reader.lockObject(spareNote), kDone);
  EXPECT_EQ(reader.putAnswer({spareNote}), kDone);
  ASSERT_TRUE(reader.wire().u16(130).send());

  failTheWrite();
  EXPECT_EQ(writer.wire().readU16(), kCannotSaveStatus);
  EXPECT_EQ(reader.wire().readU16(), kCannotSaveStatus);
  EXPECT_EQ(server.waitExit(), TolmServer::kExitStorageFailed) << server.stderrText();
}

}  // namespace
