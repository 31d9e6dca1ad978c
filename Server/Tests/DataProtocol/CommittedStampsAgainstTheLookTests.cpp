// The committed changes' table against the group's look: whatever the
// table calls news, the look must find too, however commits are noted (one
// commit's changes in the order of their groups, commits noted late, large
// puts), and many connections noting and asking at once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CommittedGroupStamps.h"
#include "CommittedStampsModel.h"
#include "DataProtocolSupport.h"

namespace committed_stamps_against_the_look_tests {

using TolmServer::CommittedGroupStamps;
using Vexil::Sync::SyncTimeStamp;
using Vexil::Sync::SyncTimeStampSet;

// Ids as the server gives them: the group a commit moves an object into
// may sort before the group its earlier put left it in.
constexpr std::uint32_t kLowGroup = 0x080;
constexpr std::uint32_t kGroup = 0x100;
// A put of a branch: more objects than a few.
constexpr std::size_t kLarge = 65;

using CommittedStampsModel::objectsFrom;
using CommittedStampsModel::stamps;
using CommittedStampsModel::World;

// One transaction's puts, noted at its commit as the server notes them: by
// group, then stamp.
struct Transaction {
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint32_t>> putInto;
  void put(World& world, std::uint32_t group, std::uint64_t stamp, const std::vector<std::uint32_t>& objects) {
    for (std::uint32_t id : objects) {
      world.put(id, group, stamp);
      putInto[{group, stamp}].push_back(id);
    }
  }
  // `newest`, if given: each group's newest stamp noted, all a table that
  // kept that alone would know.
  void noteCommitted(CommittedGroupStamps& table, std::map<std::uint32_t, std::uint64_t>* newest = nullptr) {
    for (auto& [at, objects] : putInto) {
      if (newest) (*newest)[at.first] = std::max((*newest)[at.first], at.second);
      table.note(at.first, SyncTimeStamp::of(at.second), std::move(objects));
    }
  }
};

// One transaction puts an object into a group, then moves it on with a
// branch into a group of a lower id: its changes are noted by group, so the
// move comes first, and the earlier put must not count the object, which
// no longer lies in the first group. Another's commit on top of it makes
// the lock the client's own newest, below which nothing is news.
TEST(CommittedStampsAgainstTheLook, AnObjectMovedOnByALargerPutOfTheSameCommitCarriesNothingWhereItWas) {
  CommittedGroupStamps table;
  World world;
  const std::uint32_t moved = 1;
  Transaction bobs;
  bobs.put(world, kGroup, 10, {moved});
  std::vector<std::uint32_t> large = objectsFrom(0x1000, kLarge);
  large.push_back(moved);
  bobs.put(world, kLowGroup, 11, large);
  bobs.noteCommitted(table);
  Transaction alices;
  alices.put(world, kGroup, 12, {2});
  alices.noteCommitted(table);

  EXPECT_FALSE(world.lookFinds(kGroup, 5, {12}));
  EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), stamps({12})))
      << "news below alice's own change in a group her look finds unchanged";
}

// A commit noted late, after another commit put its object again (in a
// branch, or in a change its group has forgotten meanwhile). Noting happens
// after the commit has let its locks go, so the later commit may well be
// noted first.
TEST(CommittedStampsAgainstTheLook, ACommitNotedLateDoesNotTakeAnObjectThatALaterCommitPutAgain) {
  struct Case {
    const char* name;
    std::uint32_t laterGroup;
    bool large;  // else followed by as many commits of its group as are kept
    std::vector<std::uint64_t> own;
  };
  for (const Case& k : {
           Case{"put again by the client in a branch", kGroup, true, {12}},
           Case{"moved by a third in a branch", kLowGroup, true, {}},
           Case{"moved by a third, whose change its group forgot", kLowGroup, false, {}},
       }) {
    SCOPED_TRACE(k.name);
    CommittedGroupStamps table;
    World world;
    const std::uint32_t object = 1;
    std::uint64_t stamp = 12;
    std::vector<std::uint32_t> objects = k.large ? objectsFrom(0x1000, kLarge) : std::vector<std::uint32_t>{};
    objects.push_back(object);
    Transaction later;
    later.put(world, k.laterGroup, stamp, objects);
    later.noteCommitted(table);
    if (!k.large)
      for (std::size_t i = 0; i < CommittedGroupStamps::kKeptPerGroup; ++i) {
        Transaction next;
        next.put(world, k.laterGroup, ++stamp, {std::uint32_t(0x2000 + i)});
        next.noteCommitted(table);
      }
    // The commit at 10 put the object first; noted last.
    table.note(kGroup, SyncTimeStamp::of(10), {object});

    const std::set<std::uint64_t> own(k.own.begin(), k.own.end());
    EXPECT_FALSE(world.lookFinds(kGroup, 5, own));
    EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), stamps(k.own)));
  }
}

// Random commits of three clients into three groups, some of branches, some
// noted late: whatever the table calls news, the look finds, unless a table
// that kept each group's newest stamp alone called it news as well (an
// object moved out by a commit of a lower group, which that never knew).
TEST(CommittedStampsAgainstTheLook, TheTableCallsNewsOnlyWhatTheLookFinds) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "commits noted late" : "commits noted at once");
    int wrong = 0;
    std::string first;
    for (unsigned seed = 1; seed <= 60 && !wrong; ++seed) {
      std::mt19937 random(seed);
      const auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
      const std::uint32_t groupIds[] = {kLowGroup, kGroup, 0x180};
      CommittedGroupStamps table;
      World world;
      std::set<std::uint64_t> own[3];
      std::vector<Transaction> waiting;
      std::map<std::uint32_t, std::uint64_t> newest;
      std::ostringstream log;
      std::uint64_t stamp = 10;
      for (int step = 0; step < 40 && !wrong; ++step) {
        const std::uint32_t client = below(3);
        Transaction t;
        const std::uint32_t puts = 1 + below(3);
        for (std::uint32_t p = 0; p < puts; ++p) {
          const std::uint64_t at = ++stamp;
          own[client].insert(at);
          // A put's objects may go into several groups, each object once.
          const std::uint32_t count = below(8) == 0 ? std::uint32_t(kLarge) : 1 + below(3);
          std::set<std::uint32_t> named;
          while (named.size() < count) named.insert(1 + below(count > 3 ? 100 : 12));
          std::map<std::uint32_t, std::vector<std::uint32_t>> into;
          const std::uint32_t oneGroup = groupIds[below(3)];
          for (std::uint32_t id : named) into[count > 3 ? oneGroup : groupIds[below(3)]].push_back(id);
          for (auto& [group, objects] : into) {
            t.put(world, group, at, objects);
            log << "c" << client << " puts " << objects.size() << " into " << group << " at " << at << "; ";
          }
        }
        if (late && below(3) == 0) {
          waiting.push_back(std::move(t));
          log << "(noted later); ";
        } else {
          t.noteCommitted(table, &newest);
        }
        if (!waiting.empty() && below(2) == 0) {
          const std::size_t i = below(std::uint32_t(waiting.size()));
          waiting[i].noteCommitted(table, &newest);
          waiting.erase(waiting.begin() + std::ptrdiff_t(i));
          log << "(a late note of the " << i + 1 << "th waiting); ";
        }
        // Until a commit is noted the table may lag behind it; once all are
        // noted, it must not.
        if (!waiting.empty()) continue;
        for (std::uint32_t group : groupIds)
          for (std::uint32_t asking = 0; asking < 3; ++asking)
            for (std::uint64_t clientStamp = 10; clientStamp <= stamp; clientStamp += 3) {
              const SyncTimeStampSet ownSet = stamps(own[asking]);
              const bool before =
                  newest.count(group) && newest[group] >= clientStamp && !own[asking].count(newest[group]);
              if (table.changedFor(group, SyncTimeStamp::of(clientStamp), ownSet) && !before &&
                  !world.lookFinds(group, clientStamp, own[asking])) {
                ++wrong;
                std::ostringstream what;
                what << "seed " << seed << ": group " << group << " news to c" << asking << " from " << clientStamp
                     << " after " << log.str();
                first = what.str();
              }
            }
      }
    }
    EXPECT_EQ(wrong, 0) << first;
  }
}

// Connections note and ask at once, through the one table: every answer
// stays one the look gives.
TEST(CommittedStampsAgainstTheLook, ConnectionsNotingAndAskingAtOnceSeeOnlyWholeNotes) {
  CommittedGroupStamps table;
  constexpr int kWriters = 4;
  constexpr int kCommits = 3000;
  std::atomic<bool> wrongAnswer{false};
  std::atomic<int> writersLeft{kWriters};
  std::vector<std::thread> threads;
  // Each writer puts its own objects into its own group, each commit all of
  // them again: only its newest change carries anything, and that one is
  // its own, so nothing is news to it, ever.
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      const std::uint32_t group = 0x1000 + std::uint32_t(w);
      const std::vector<std::uint32_t> objects = objectsFrom(0x10000 * std::uint32_t(w + 1), 8);
      SyncTimeStampSet own;
      for (int i = 1; i <= kCommits; ++i) {
        const std::uint64_t stamp = std::uint64_t(i) * kWriters + std::uint64_t(w);
        own.insert(SyncTimeStamp::of(stamp));
        table.note(group, SyncTimeStamp::of(stamp), objects);
        // Branches too, into a group shared by all.
        if (i % 50 == 0) table.note(0x2000, SyncTimeStamp::of(stamp), objectsFrom(0x900000 + std::uint32_t(i), 100));
        if (table.changedFor(group, SyncTimeStamp::of(1), own)) wrongAnswer = true;
      }
      --writersLeft;
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      const SyncTimeStampSet none;
      while (writersLeft > 0)
        for (int w = 0; w < kWriters; ++w) table.changedFor(0x1000 + std::uint32_t(w), SyncTimeStamp::of(1), none);
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(wrongAnswer) << "a writer's own commits called news to it";
  const SyncTimeStampSet none;
  for (int w = 0; w < kWriters; ++w)
    EXPECT_TRUE(table.changedFor(0x1000 + std::uint32_t(w), SyncTimeStamp::of(1), none)) << "another's change";
}

// Through the protocol: bob's transaction moves x into another group, then
// back into its own with a branch. Alice, sent both groups before, commits
// z in the other group and asks for it: nothing there is news to her, and
// the group's look grants it.
class CommittedStampsThroughTheProtocol : public DataProtocolTest::DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  static DataProtocolTest::Wire fetch(std::uint64_t clientStamp, const std::vector<std::uint32_t>& groupIds) {
    DataProtocolTest::Wire w =
        DataProtocolTest::Wire().u16(128).u32(0).u8(0).stamp(clientStamp).u32(std::uint32_t(groupIds.size()));
    for (std::uint32_t id : groupIds) w.u32(id);
    return w.u32(0);
  }
};

TEST_F(CommittedStampsThroughTheProtocol, AnObjectMovedOnByALargerPutOfTheSameCommitIsNoNewsWhereItWas) {
  using DataProtocolTest::Bytes;
  using DataProtocolTest::imageOf;
  using DataProtocolTest::Item;
  using DataProtocolTest::Wire;
  storage->beginTransaction();
  auto* other = new (storage.get()) Vexil::Sync::SyncGroupId;
  Item* z = new (storage.get()) Item(other->getId());
  std::vector<Item*> more;
  for (std::size_t i = 1; i < kLarge; ++i) more.push_back(new (storage.get()) Item(group->getId()));
  ASSERT_EQ(storage->commit(), 1);
  // Noted by group id: the move back comes first.
  ASSERT_LT(group->getId(), other->getId());
  x->storeGroupId(other->getId());
  const Bytes xInOther = imageOf(x);
  x->storeGroupId(group->getId());
  const Bytes xBack = imageOf(x);

  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  c->send(fetch(seen, {group->getId(), other->getId()}));
  c->expect(Wire().u16(0).stamp(seen).u8(0));

  auto b = connect();
  logIn(*b, bob, "b-secret");
  const std::uint64_t bobSeen = current() + 1;
  b->send(fetch(bobSeen, {group->getId(), other->getId()}));
  b->expect(Wire().u16(0).stamp(bobSeen).u8(0));
  for (Vexil::Sync::SyncGroupId* g : {group, other}) {
    b->send(Wire().u16(133).u32(g->getId()).stamp(bobSeen).u32(0));
    b->expect(Wire().u16(0));
  }
  const std::uint64_t intoOther = current() + 1;
  b->send(Wire().u16(129).u32(1).u32(other->getId()).u32(1).u32(x->getId()));
  b->expect(Wire().u16(0).stamp(intoOther));
  b->send(Wire().bytes(xInOther));
  b->expect(Wire().u16(0));
  Wire back = Wire().u16(129).u32(1).u32(group->getId()).u32(std::uint32_t(more.size() + 2)).u32(x->getId());
  for (Item* item : more) back.u32(item->getId());
  back.u32(y->getId());
  Wire images = Wire().bytes(xBack);
  for (Item* item : more) images.bytes(imageOf(item));
  images.bytes(imageOf(y));
  const std::uint64_t backStamp = current() + 1;
  b->send(back);
  b->expect(Wire().u16(0).stamp(backStamp));
  b->send(images);
  b->expect(Wire().u16(0));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  ASSERT_EQ(x->groupId(), group->getId());

  // alice's own change on top of the other group.
  c->send(Wire().u16(132).u32(z->getId()).stamp(seen).u32(0));
  c->expect(Wire().u16(0));
  const Bytes zImage = imageOf(z);
  const std::uint64_t alices = current() + 1;
  c->send(Wire().u16(129).u32(1).u32(other->getId()).u32(1).u32(z->getId()));
  c->expect(Wire().u16(0).stamp(alices));
  c->send(Wire().bytes(zImage));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));

  // Only her own change lies in the other group at or above her stamp.
  c->send(Wire().u16(133).u32(other->getId()).stamp(seen).u32(1).stamp(alices));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(131));
  c->expect(Wire().u16(0));
  b->close();
  c->close();
}

}  // namespace committed_stamps_against_the_look_tests
