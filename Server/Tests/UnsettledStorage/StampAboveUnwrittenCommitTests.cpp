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

#include "../E2E/DataClient.h"

namespace {

using namespace ServerTest;

class StampAboveUnwrittenCommit : public ::testing::Test {
protected:
  // G, where the write fails, and H, read meanwhile; a note in each.
  void SetUp() override {
    ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
      const std::uint32_t writer = addAccount(database, "writer", "secret");
      addAccount(database, "reader", "secret");
      for (int i = 0; i < 2; ++i) {
        auto* group = new (&storage) Vexil::Sync::SyncGroupId;
        auto* note = new (&storage) Notification(group->getId());
        listNotification(storage, writer, note);
        groups[i] = group->getId();
        notes[i] = note->getId();
        images[groups[i]] = imageOf(group);
        images[notes[i]] = imageOf(note);
      }
    }));
    ASSERT_EQ(::mkfifo((faults + ".release").c_str(), 0600), 0);
    writeFile(faults + ".hits", "");
    folder.set("General", "Stop Time Limit", "5000");
    writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
  }

  // The server on a disk whose faults the test sets.
  void startOnFaultyDisk(ServerProcess& server) {
    ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
    ::setenv("TOLM_WRITE_FAULTS", faults.c_str(), 1);
    const bool started = folder.start(server);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TOLM_WRITE_FAULTS");
    ASSERT_TRUE(started);
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }
  void logIn(Client& writer, Client& reader) {
    std::uint32_t account = 0;
    ASSERT_EQ(writer.logIn("writer", "secret", account), kDone);
    ASSERT_EQ(reader.logIn("reader", "secret", account), kDone);
  }
  // The writer's commit on G, held in its page log write.
  void holdACommit(Client& writer) {
    ASSERT_EQ(writer.commitChange(groups[0], {notes[0]}), kDone);
    writeFile(faults, "hold pwrite /LOGS/CURRENT.LOG\n");
    ASSERT_EQ(writer.lock(groups[0], {writer.lastOwnStamp()}), kDone);
    ASSERT_TRUE(writer.put({notes[0]}));
    ASSERT_TRUE(writer.wire().u16(130).send());
    ASSERT_TRUE(waitForLogLines(faults + ".hits", "hold pwrite", 1));
    ::unlink(faults.c_str());
  }
  // The held write fails.
  void failTheWrite() {
    const int fifo = ::open((faults + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(::write(fifo, "f", 1), 1);
    ::close(fifo);
  }
  std::size_t fetchesSeen() {
    return logLines(readFile(folder.path("tolmsrv9x.log")), "DSL: processGetGroupsAndObject, iterating").size();
  }

  ServerFolder folder;
  std::uint32_t groups[2] = {}, notes[2] = {};
  std::map<std::uint32_t, Bytes> images;
  Vexil::Testing::TempDir scratch{"stampfaults"};
  const std::string faults = scratch.path("write-faults");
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
