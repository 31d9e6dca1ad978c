// What one fetch may take of the disk the database writes to, on a small
// tmpfs of its own (mounting needs root: a machine that does not allow it
// skips the tests, saying so).
// - A group listed again and again is sent once: a member who lists
//   another's group as often as would fill the disk with the reply, and
//   then takes none of it, gets the group's objects once, and the next
//   member's commit is saved.
// - Large replies their peer does not take wait on that disk only up to
//   half of its free room: past that the peer's connection ends, the
//   commits go on, and a member who takes the same replies gets them whole.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <vector>

#include "../E2E/DataClient.h"
#include "MountedFolder.h"

namespace reply_room_tests {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;

constexpr std::size_t kDisk = 96u << 20;
constexpr int kDocuments = 3;
constexpr std::uint32_t kDocumentBytes = 12u << 20;
// Listings of one group a request may carry.
constexpr std::uint32_t kMaxListings = 1u << 20;

std::uint64_t freeBytes(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return 0;
  return std::uint64_t(fs.f_bavail) * fs.f_frsize;
}

// A fetch of `groups` against stamp 0 (everything in them comes back).
void sendFetch(Connection& c, const std::vector<std::uint32_t>& groups) {
  c.u16(128).u32(0).u8(0).u32(0).u32(0).u32(std::uint32_t(groups.size()));
  for (std::uint32_t id : groups) c.u32(id);
  c.u32(0).send();
}

class ReplyRoom : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = mount.mountTmpfs(kDisk); !why.empty()) GTEST_SKIP() << "Skipped: " << why;
    ASSERT_TRUE(seedMaster(folder.root(), [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
      addAccount(database, "alice", "a-secret", false);
      const std::uint32_t bob = addAccount(database, "bob", "b-secret");
      auto* group = new (&storage) Vexil::Sync::SyncGroupId;
      bobsGroup = group->getId();
      auto* note = new (&storage) Notification(bobsGroup);
      listNotification(storage, bob, note);
      bobsNote = note->getId();
      images[bobsGroup] = imageOf(group);
      images[bobsNote] = imageOf(note);
      for (int d = 0; d < kDocuments; ++d)
        documentGroups.push_back(
            addDocument(storage, kDocumentBytes, [d](std::uint32_t) { return std::uint8_t(0x30 + d); }, images).group);
    }));
    // The stop does not wait long for a reply nobody takes.
    folder.set("General", "Stop Time Limit", "3000");
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    alice = std::make_unique<Client>(folder.dataPort(), images);
    bob = std::make_unique<Client>(folder.dataPort(), images);
    std::uint32_t account = 0;
    ASSERT_EQ(alice->logIn("alice", "a-secret", account), kDone);
    ASSERT_EQ(bob->logIn("bob", "b-secret", account), kDone);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }
  // How many object records the rest of a fetch's reply holds (after its
  // status and stamp), reading no more than `most` of them.
  std::optional<std::size_t> records(Connection& c, std::size_t most) {
    for (std::size_t count = 0; count <= most; ++count) {
      const Bytes marker = c.read(1);
      if (marker.size() != 1) return std::nullopt;
      if (marker[0] == 0) return count;
      const auto id = c.readU32();
      if (!id || !images.count(*id)) return std::nullopt;
      if (c.read(images.at(*id).size()).size() != images.at(*id).size()) return std::nullopt;
    }
    return std::nullopt;
  }

  ServerFolder folder;
  MountedFolder mount{folder.root()};
  ServerProcess server;
  std::map<std::uint32_t, Bytes> images;
  std::uint32_t bobsGroup = 0, bobsNote = 0;
  std::vector<std::uint32_t> documentGroups;
  std::unique_ptr<Client> alice, bob;
};

TEST_F(ReplyRoom, AGroupListedAgainAndAgainIsSentOnce) {
  // As often as its objects, sent each time, would fill what the disk has
  // free (besides the first MiB the reply keeps in memory).
  const std::size_t listing = 2 * (1 + 4) + images[bobsGroup].size() + images[bobsNote].size();
  const std::uint64_t fill = freeBytes(folder.root()) + (1u << 20) - 8192;
  const auto listings = std::uint32_t(std::min<std::uint64_t>(kMaxListings, fill / listing));
  alice->wire().shrinkReceiveBuffer(65536);
  sendFetch(alice->wire(), std::vector<std::uint32_t>(listings, bobsGroup));
  ASSERT_EQ(alice->wire().readU16(), kDone) << log();
  ASSERT_EQ(alice->wire().read(8).size(), 8u);
  EXPECT_GT(freeBytes(folder.root()), fill / 2);

  // Alice takes nothing more for now; bob's change is saved.
  EXPECT_EQ(bob->commitChange(bobsGroup, {bobsNote}), kDone) << log();
  EXPECT_EQ(records(alice->wire(), 2), 2u) << listings << " listings";
}

TEST_F(ReplyRoom, RepliesThePeerDoesNotTakeKeepAtMostHalfTheDisksFreeRoom) {
  const std::uint64_t freeBefore = freeBytes(folder.root());
  alice->wire().shrinkReceiveBuffer(65536);
  sendFetch(alice->wire(), documentGroups);
  ASSERT_EQ(alice->wire().readU16(), kDone) << log();

  EXPECT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "takes a large reply more slowly than it is built", 1))
      << log();
  EXPECT_TRUE(alice->wire().closedByPeer());
  EXPECT_GE(freeBytes(folder.root()), freeBefore / 2);
  EXPECT_EQ(bob->commitChange(bobsGroup, {bobsNote}), kDone) << log();
  // A reader that keeps up takes the same replies whole on this disk.
  bob->setStamp(0);
  const auto sent = bob->fetch(0, documentGroups);
  ASSERT_TRUE(sent) << log();
  EXPECT_EQ(sent->size(), std::size_t(2 * kDocuments));
}

}  // namespace reply_room_tests
