// The committed changes' table told of each commit's puts before it
// commits: commits that fail after, or whose outcome stays unknown, commits
// of several open transactions whose stamps interleave, notes late, and the
// table starting again in between. At every step, whatever it calls news
// the look finds too.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CommittedGroupStamps.h"
#include "CommittedStampsModel.h"

namespace committed_stamps_before_commit_tests {

using TolmServer::CommittedGroupStamps;
using Vexil::Sync::SyncTimeStamp;
using Vexil::Sync::SyncTimeStampSet;

constexpr std::uint32_t kGroups[] = {0x080, 0x100, 0x180};

using CommittedStampsModel::World;

struct Transaction {
  std::uint32_t client = 0;
  int number = 0;
  // Told to the table, its commit under way: it puts nothing more.
  bool told = false;
  std::set<std::uint32_t> held;
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint32_t>> putInto;
  // In the order put: what the commit leaves.
  std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint64_t>>> puts;
};

// Open transactions hold what they put until they end, so each object's
// puts reach the table in the order of their stamps; their notes may come
// in any order, or never.
TEST(CommittedStampsBeforeCommit, PutsToldBeforeCommitsThatFailOrStandAreNeverCalledNews) {
  int wrong = 0;
  std::string first;
  for (unsigned seed = 1; seed <= 100 && !wrong; ++seed) {
    std::mt19937 random(seed);
    const auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
    CommittedGroupStamps table;
    World world;
    std::set<std::uint64_t> own[3];
    std::vector<Transaction> open;
    std::vector<Transaction> toNote;
    std::ostringstream log;
    std::uint64_t stamp = 10;
    std::uint32_t phantomIds = 0x1000000;
    int transactions = 0;
    // In some runs only: each start again costs a large put.
    bool startedAgain = seed % 5 != 0;
    const auto check = [&](const char* when) {
      for (std::uint32_t group : kGroups)
        for (std::uint32_t asking = 0; asking < 3; ++asking) {
          const SyncTimeStampSet ownSet = CommittedStampsModel::stamps(own[asking]);
          for (std::uint64_t clientStamp = 10; clientStamp <= stamp + 1; ++clientStamp) {
            if (!wrong && table.changedFor(group, SyncTimeStamp::of(clientStamp), ownSet) &&
                !world.lookFinds(group, clientStamp, own[asking])) {
              ++wrong;
              std::ostringstream what;
              what << "seed " << seed << " " << when << ": group " << group << " news to c" << asking << " from "
                   << clientStamp << " after " << log.str();
              first = what.str();
            }
          }
        }
    };
    const auto note = [&](Transaction& t) {
      for (auto& [at, objects] : t.putInto) table.note(at.first, SyncTimeStamp::of(at.second), objects);
    };
    for (int step = 0; step < 60 && !wrong; ++step) {
      switch (below(4)) {
        case 0:
        case 1: {  // a put, in an open transaction or a new one
          std::vector<std::size_t> putting;
          for (std::size_t i = 0; i < open.size(); ++i)
            if (!open[i].told) putting.push_back(i);
          if (putting.empty() || (open.size() < 3 && below(2) == 0)) {
            open.emplace_back();
            open.back().client = below(3);
            open.back().number = ++transactions;
            putting.push_back(open.size() - 1);
          }
          Transaction& t = open[putting[below(std::uint32_t(putting.size()))]];
          std::set<std::uint32_t> heldByOthers;
          for (const Transaction& o : open)
            if (&o != &t) heldByOthers.insert(o.held.begin(), o.held.end());
          const std::uint64_t at = ++stamp;
          const std::uint32_t count = 1 + below(3);
          std::set<std::uint32_t> named;
          for (std::uint32_t i = 0; i < count; ++i) {
            // Its own objects it may put again, each once a put.
            const std::uint32_t id = 1 + below(10);
            if (heldByOthers.count(id) || !named.insert(id).second) continue;
            const std::uint32_t group = kGroups[below(3)];
            t.held.insert(id);
            t.putInto[{group, at}].push_back(id);
            t.puts.push_back({id, {group, at}});
            log << "t" << t.number << "/c" << t.client << " puts " << id << " into " << group << " at " << at << "; ";
          }
          break;
        }
        case 2: {  // an open transaction is told, or ends
          if (open.empty()) break;
          const std::size_t i = below(std::uint32_t(open.size()));
          if (!open[i].told) {
            // Refused before it is told (a removal, a right), or told.
            if (below(4) == 0) {
              log << "t" << open[i].number << "/c" << open[i].client << " refused; ";
              open.erase(open.begin() + std::ptrdiff_t(i));
              break;
            }
            open[i].told = true;
            for (const auto& [at, objects] : open[i].putInto)
              table.putAgain(at.first, SyncTimeStamp::of(at.second), objects);
            log << "t" << open[i].number << "/c" << open[i].client << " told; ";
            break;
          }
          Transaction t = std::move(open[i]);
          open.erase(open.begin() + std::ptrdiff_t(i));
          const std::uint32_t outcome = below(4);  // 0 fails, 1 stands unknown to the server, else stands
          if (outcome == 0) {
            log << "t" << t.number << "/c" << t.client << " fails; ";
            break;
          }
          // A commit stands: the look sees it at once.
          for (const auto& [id, at] : t.puts) {
            world.put(id, at.first, at.second);
            own[t.client].insert(at.second);
          }
          log << "t" << t.number << "/c" << t.client << " commits" << (outcome == 1 ? " (never noted)" : "") << "; ";
          check("committed, not yet noted");
          if (outcome == 1) break;
          if (below(2) == 0) {
            note(t);
            log << "noted; ";
          } else {
            toNote.push_back(std::move(t));
          }
          break;
        }
        case 3: {  // a late note, or a failing commit too large to know
          if (!toNote.empty() && below(4) != 0) {
            const std::size_t i = below(std::uint32_t(toNote.size()));
            note(toNote[i]);
            log << "t" << toNote[i].number << " noted late; ";
            toNote.erase(toNote.begin() + std::ptrdiff_t(i));
          } else if (!startedAgain && below(2) == 0) {
            // Once a run: the table then starts again.
            startedAgain = true;
            std::vector<std::uint32_t> huge;
            for (std::size_t n = 0; n <= CommittedGroupStamps::kMostKnownObjects; ++n) huge.push_back(phantomIds++);
            table.putAgain(kGroups[0], SyncTimeStamp::of(++stamp), huge);
            log << "a commit too large to know told at " << stamp << " and fails; ";
          }
          break;
        }
      }
      check("after the step");
    }
  }
  EXPECT_EQ(wrong, 0) << first;
}

}  // namespace committed_stamps_before_commit_tests
