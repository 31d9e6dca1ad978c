// A commit whose write is under way has its stamp; a fetch of another group
// answers above it meanwhile. The write then fails: the commit never was,
// the server stops, and its next start must still stamp every commit at or
// above what that fetch answered, or the client that holds the answer never
// sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "../E2E/DataClient.h"

namespace {

using namespace ServerTest;

TEST(StampAboveUnwrittenCommit, CommitsAfterTheRestartReachTheClientTheFetchAnswered) {
  ServerFolder folder;
  std::uint32_t groups[2] = {}, notes[2] = {};  // G, where the write fails, and H, read meanwhile
  std::map<std::uint32_t, Bytes> images;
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
  Vexil::Testing::TempDir scratch("stampfaults");
  const std::string faults = scratch.path("write-faults");
  ASSERT_EQ(::mkfifo((faults + ".release").c_str(), 0600), 0);
  writeFile(faults + ".hits", "");
  folder.set("General", "Stop Time Limit", "5000");
  std::uint64_t told = 0;
  {
    ServerProcess server;
    ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
    ::setenv("TOLM_WRITE_FAULTS", faults.c_str(), 1);
    const bool started = folder.start(server);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TOLM_WRITE_FAULTS");
    ASSERT_TRUE(started);
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
    std::uint32_t account = 0;
    ASSERT_EQ(writer.logIn("writer", "secret", account), kDone);
    ASSERT_EQ(reader.logIn("reader", "secret", account), kDone);
    ASSERT_TRUE(reader.fetch(0, {groups[1]}));
    ASSERT_EQ(writer.commitChange(groups[0], {notes[0]}), kDone);

    // The next commit is held in its page log write.
    writeFile(faults, "hold pwrite /LOGS/CURRENT.LOG\n");
    ASSERT_EQ(writer.lock(groups[0], {writer.lastOwnStamp()}), kDone);
    ASSERT_TRUE(writer.put({notes[0]}));
    ASSERT_TRUE(writer.wire().u16(130).send());
    ASSERT_TRUE(waitForLogLines(faults + ".hits", "hold pwrite", 1));
    ::unlink(faults.c_str());
    ASSERT_TRUE(reader.fetch(0, {groups[1]}));
    told = reader.stamp();
    EXPECT_GT(told, writer.lastOwnStamp());

    const int fifo = ::open((faults + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(::write(fifo, "f", 1), 1);
    ::close(fifo);
    EXPECT_EQ(writer.wire().readU16(), kCannotSave);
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

}  // namespace
