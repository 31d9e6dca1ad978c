// A writer's commit on group G held in its page log write, on a disk whose
// faults the test sets, and failed or let go when the test says.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "../E2E/DataClient.h"

namespace ServerTest {

class HeldCommitTest : public ::testing::Test {
protected:
  // G, where the write is held, and H; a note of the writer's in each, and
  // in G a spare note the held commit does not change.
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
      auto* spare = new (&storage) Notification(groups[0]);
      listNotification(storage, writer, spare);
      spareNote = spare->getId();
      images[spareNote] = imageOf(spare);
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

  ServerFolder folder;
  std::uint32_t groups[2] = {}, notes[2] = {};
  std::uint32_t spareNote = 0;
  std::map<std::uint32_t, Bytes> images;
  Vexil::Testing::TempDir scratch{"heldcommit"};
  const std::string faults = scratch.path("write-faults");
};

}  // namespace ServerTest
