// A commit whose write is under way has its stamp and, ordered, has let its
// locks go. A fetch of another group answers above it meanwhile; a fetch of
// its own group reads its change and owes its durability. The write then
// fails: the commit never was (it is answered as one the server cannot
// save), and the server stops. The fetch of its group must not have told
// the change; and the server's next start must still stamp every commit at
// or above what the other fetch answered, or the client that holds the
// answer never sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "HeldCommit.h"

namespace {

using namespace ServerTest;

class StampAboveUnwrittenCommit : public HeldCommitTest {
protected:
  std::size_t fetchesSeen() {
    return logLines(readFile(folder.path("tolmsrv9x.log")), "DSL: processGetGroupsAndObject, iterating").size();
  }
};

TEST_F(StampAboveUnwrittenCommit, CommitsAfterTheRestartReachTheClientTheFetchAnswered) {
  std::uint64_t told = 0;
  {
    ServerProcess server;
    startOnFaultyDisk(server);
    ASSERT_FALSE(HasFatalFailure());
    Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
    logIn(writer, reader);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(reader.fetch(0, {groups[1]}));
    holdACommit(writer);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(reader.fetch(0, {groups[1]}));
    told = reader.stamp();
    EXPECT_GT(told, writer.lastOwnStamp());

    failTheWrite();
    EXPECT_EQ(writer.wire().readU16(), kCannotSaveStatus);
    EXPECT_EQ(server.waitExit(), TolmServer::kExitStorageFailed) << server.stderrText();
  }
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
  std::uint32_t account = 0;
  ASSERT_EQ(writer.logIn("writer", "secret", account), kDone);
  ASSERT_EQ(writer.commitChange(groups[1], {notes[1]}), kDone);
  ASSERT_EQ(reader.logIn("reader", "secret", account), kDone);
  reader.setStamp(told);
  const auto changed = reader.fetch(0, {groups[1]});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->count(notes[1])) << "stamp told " << told << ", commit stamped " << writer.lastOwnStamp();
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

// The fetch of both groups reads the ordered change of G: it is answered
// only once that change is durable, and here it never is.
TEST_F(StampAboveUnwrittenCommit, AFetchOfItsGroupNeverTellsTheChange) {
  ServerProcess server;
  startOnFaultyDisk(server);
  ASSERT_FALSE(HasFatalFailure());
  Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
  logIn(writer, reader);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(reader.fetch(0, {groups[0], groups[1]}));
  holdACommit(writer);
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t before = fetchesSeen();
  std::optional<std::set<std::uint32_t>> told;
  std::thread fetching([&] { told = reader.fetch(0, {groups[0], groups[1]}); });
  const bool reached = waitForLogLines(folder.path("tolmsrv9x.log"), "DSL: processGetGroupsAndObject, iterating", before + 1);
  failTheWrite();
  fetching.join();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(!told || !told->count(notes[0])) << "the fetch told a change whose write failed";
  EXPECT_EQ(writer.wire().readU16(), kCannotSaveStatus);
  EXPECT_EQ(server.waitExit(), TolmServer::kExitStorageFailed) << server.stderrText();
}

}  // namespace
