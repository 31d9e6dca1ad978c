// The committed changes a group lock is refused by at once: news to the
// client below its own newest change as well, unless a later commit put
// every object of it again, and nothing where only the group's look can
// tell.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommittedGroupStamps.h"
#include "CommittedStampsModel.h"

namespace committed_group_stamps_tests {

using TolmServer::CommittedGroupStamps;
using Vexil::Sync::SyncTimeStamp;
using Vexil::Sync::SyncTimeStampSet;

constexpr std::uint32_t kGroup = 0x100;
constexpr std::uint32_t kOtherGroup = 0x200;

struct Commit {
  std::uint32_t group;
  std::uint64_t stamp;
  std::vector<std::uint32_t> objects;
};

std::vector<std::uint32_t> manyObjects(std::size_t count) { return CommittedStampsModel::objectsFrom(0x1000, count); }

bool changedFor(const std::vector<Commit>& commits, std::uint64_t clientStamp, const std::vector<std::uint64_t>& own) {
  CommittedGroupStamps table;
  for (const Commit& commit : commits) table.note(commit.group, SyncTimeStamp::of(commit.stamp), commit.objects);
  return table.changedFor(kGroup, SyncTimeStamp::of(clientStamp), CommittedStampsModel::stamps(own));
}

TEST(CommittedGroupStamps, TellsAChangeNotSentWhereTheLookWouldFindOne) {
  const std::vector<std::uint32_t> many = manyObjects(1000);
  const struct {
    const char* name;
    std::vector<Commit> commits;
    std::uint64_t clientStamp;
    std::vector<std::uint64_t> own;
    bool changed;
  } cases[] = {
      {"nothing noted", {}, 5, {}, false},
      {"another's change on top", {{kGroup, 10, {1}}}, 5, {}, true},
      {"another's change in another group", {{kOtherGroup, 10, {1}}}, 5, {}, false},
      {"a change older than the client's stamp", {{kGroup, 4, {1}}}, 5, {}, false},
      {"a change at the client's stamp", {{kGroup, 5, {1}}}, 5, {}, true},
      {"the client's own change alone", {{kGroup, 10, {1}}}, 5, {10}, false},
      {"another's change below the client's own", {{kGroup, 10, {1}}, {kGroup, 12, {2}}}, 5, {12}, true},
      {"another's change noted after the client's newer own",
       {{kGroup, 12, {2}}, {kGroup, 10, {1}}},
       5,
       {12},
       true},
      {"below the own, older than the client's stamp", {{kGroup, 4, {1}}, {kGroup, 12, {2}}}, 5, {12}, false},
      {"another's objects all put again by the client", {{kGroup, 10, {1, 2}}, {kGroup, 12, {1, 2}}}, 5, {12},
       false},
      {"another's objects put again in part", {{kGroup, 10, {1, 2}}, {kGroup, 12, {1}}}, 5, {12}, true},
      {"another's object moved out by the client", {{kGroup, 10, {1}}, {kOtherGroup, 12, {1}}, {kGroup, 13, {3}}},
       5,
       {12, 13},
       false},
      {"another's object moved out by a third, nothing else news",
       {{kGroup, 10, {1}}, {kOtherGroup, 12, {1}}},
       5,
       {},
       false},
      {"a change put again by a third", {{kGroup, 10, {1}}, {kGroup, 12, {1}}}, 5, {}, true},
      {"a commit noted late whose object a later one put again", {{kGroup, 12, {1}}, {kGroup, 10, {1}}}, 5, {12},
       false},
      {"a large change on top", {{kGroup, 10, many}}, 5, {}, true},
      {"a large change put again whole by the client", {{kGroup, 10, many}, {kGroup, 12, many}}, 5, {12}, false},
      {"a large change noted late, put again whole by the client",
       {{kGroup, 12, many}, {kGroup, 10, many}},
       5,
       {12},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(changedFor(c.commits, c.clientStamp, c.own), c.changed) << c.name;
}

// The oldest kept change goes as a newer one comes: below as many of the
// client's own as are kept, only the look can tell, and nothing of the
// forgotten change is left to be put again.
TEST(CommittedGroupStamps, KeepsTheNewestChangesOfAGroup) {
  std::vector<Commit> commits = {{kGroup, 10, {1}}};
  std::vector<std::uint64_t> own;
  for (std::uint64_t i = 0; i < CommittedGroupStamps::kKeptPerGroup - 1; ++i) {
    commits.push_back({kGroup, 20 + i, {std::uint32_t(50 + i)}});
    own.push_back(20 + i);
  }
  EXPECT_TRUE(changedFor(commits, 5, own)) << "another's change is still kept";
  commits.push_back({kGroup, 40, {2}});
  own.push_back(40);
  EXPECT_FALSE(changedFor(commits, 5, own)) << "another's change was forgotten: the look decides";
  // Its object put again after it was forgotten finds nothing to take it from.
  commits.push_back({kGroup, 41, {1}});
  own.push_back(41);
  EXPECT_FALSE(changedFor(commits, 5, own));
}

// Past either bound the table starts again empty: what it knew is left to
// the look, and a commit told late, which may be older than a put it
// forgot, is not taken; what comes after is known again.
TEST(CommittedGroupStamps, StartsAgainPastItsBounds) {
  SyncTimeStampSet own;
  own.insert(SyncTimeStamp::of(20));
  const struct {
    const char* name;
    std::function<void(CommittedGroupStamps&)> fill;
  } bounds[] = {
      {"objects known",
       [](CommittedGroupStamps& table) {
         table.note(kOtherGroup, SyncTimeStamp::of(30), manyObjects(CommittedGroupStamps::kMostKnownObjects - 2));
         ASSERT_TRUE(table.changedFor(kGroup, SyncTimeStamp::of(5), SyncTimeStampSet{SyncTimeStamp::of(20)}))
             << "within the bound";
         table.note(kOtherGroup, SyncTimeStamp::of(31), {3});
       }},
      {"one put larger than the objects known",
       [](CommittedGroupStamps& table) {
         table.putAgain(kOtherGroup, SyncTimeStamp::of(31), manyObjects(CommittedGroupStamps::kMostKnownObjects));
       }},
      {"changes kept",
       [](CommittedGroupStamps& table) {
         // Two kept already; each group keeps its newest few.
         std::uint64_t stamp = 30;
         for (std::uint32_t i = 0; i + 2 < CommittedGroupStamps::kMostKeptChanges; ++i)
           table.note(0x10000 + i / CommittedGroupStamps::kKeptPerGroup, SyncTimeStamp::of(stamp++),
                      {0x100000 + i});
         ASSERT_TRUE(table.changedFor(kGroup, SyncTimeStamp::of(5), SyncTimeStampSet{SyncTimeStamp::of(20)}))
             << "within the bound";
         table.note(kOtherGroup, SyncTimeStamp::of(stamp), {3});
       }},
  };
  for (const auto& bound : bounds) {
    SCOPED_TRACE(bound.name);
    CommittedGroupStamps table;
    table.note(kGroup, SyncTimeStamp::of(10), {1});
    table.note(kGroup, SyncTimeStamp::of(20), {2});
    ASSERT_TRUE(table.changedFor(kGroup, SyncTimeStamp::of(5), own));
    bound.fill(table);
    EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), own)) << "forgotten: the look decides";
    table.note(kGroup, SyncTimeStamp::of(25), {4});
    EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), own)) << "a late note below what was forgotten";
    table.note(kGroup, SyncTimeStamp::of(1u << 30), {5});
    EXPECT_TRUE(table.changedFor(kGroup, SyncTimeStamp::of(5), own)) << "what came after is known";
  }
}

// A commit is seen by others once it stands, before it is noted: the
// objects it put leave their older changes before it commits. One that
// fails leaves them counted short, never called news.
TEST(CommittedGroupStamps, ACommitsObjectsLeaveTheirOlderChangesBeforeItIsNoted) {
  const std::uint32_t x = 1, y = 2;
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved into another group" : "put again in the group");
    CommittedGroupStamps table;
    table.note(kGroup, SyncTimeStamp::of(10), {x});  // bob's
    table.note(kGroup, SyncTimeStamp::of(12), {y});  // alice's, sent nothing since 5
    const std::uint32_t into = moved ? kOtherGroup : kGroup;
    table.putAgain(into, SyncTimeStamp::of(13), {x});  // erin's, committing
    SyncTimeStampSet alices;
    alices.insert(SyncTimeStamp::of(12));
    EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), alices)) << "bob's change while erin's commits";
    table.note(into, SyncTimeStamp::of(13), {x});
    EXPECT_EQ(table.changedFor(kGroup, SyncTimeStamp::of(5), alices), !moved) << "erin's change noted";
    EXPECT_TRUE(table.changedFor(into, SyncTimeStamp::of(5), {}));
  }
}

// A put told again after its commit was noted (no commit does so) neither
// counts objects its change never had nor takes them below none.
TEST(CommittedGroupStamps, APutToldAgainAfterItsNoteCountsNothing) {
  CommittedGroupStamps table;
  table.note(kGroup, SyncTimeStamp::of(10), {1});
  table.putAgain(kGroup, SyncTimeStamp::of(10), {2, 3});
  table.putAgain(kOtherGroup, SyncTimeStamp::of(12), {1, 2, 3});
  table.note(kOtherGroup, SyncTimeStamp::of(12), {1, 2, 3});
  SyncTimeStampSet own;
  own.insert(SyncTimeStamp::of(12));
  EXPECT_FALSE(table.changedFor(kGroup, SyncTimeStamp::of(5), own)) << "nothing carries the change at 10";
}

}  // namespace committed_group_stamps_tests
