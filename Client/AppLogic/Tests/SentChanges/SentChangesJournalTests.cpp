// The journal of a member's changes the server took: kept in the profile
// across a start of the client, one line an entry whatever its name holds,
// and no more than its bound (the newest kept).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SentChangesJournal.h"

namespace {

using AppLogic::SentChangesJournal;

class SentChanges : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/sent-changes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    dataFile = folder + "/profile.dat";
  }
  void TearDown() override {
    journal.close();
    std::filesystem::remove_all(folder);
  }
  std::size_t linesOnDisk() const {
    std::ifstream in(dataFile + ".sent");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  SentChangesJournal& journal = SentChangesJournal::instance();
  std::string folder, dataFile;
};

TEST_F(SentChanges, AreReadBackAtTheNextStartLineByLine) {
  journal.open(dataFile);
  journal.record({{0x08000010, 41, "hours of \"Unpack\" on 2026-12-08"}, {0x08000020, 42, "changes to \"Two\nlines\""}});
  journal.close();
  journal.open(dataFile);
  ASSERT_EQ(journal.entries().size(), 2u);
  EXPECT_EQ(journal.entries()[0].masterId, 0x08000010u);
  EXPECT_EQ(journal.entries()[0].stamp, 41u);
  EXPECT_EQ(journal.entries()[0].what, "hours of \"Unpack\" on 2026-12-08");
  EXPECT_EQ(journal.entries()[1].what, "changes to \"Two lines\"");
  journal.clear();
  journal.close();
  journal.open(dataFile);
  EXPECT_TRUE(journal.entries().empty());
}

TEST_F(SentChanges, KeepTheNewestWithinTheirBound) {
  journal.open(dataFile);
  const std::uint64_t total = 3 * SentChangesJournal::kMaxEntries;
  for (std::uint64_t i = 1; i <= total; ++i) {
    journal.record({{0x08000010, i, "changes to \"Unpack\""}});
    ASSERT_LE(linesOnDisk(), 2 * SentChangesJournal::kMaxEntries);
  }
  journal.close();
  journal.open(dataFile);
  ASSERT_GE(journal.entries().size(), SentChangesJournal::kMaxEntries);
  ASSERT_LE(journal.entries().size(), 2 * SentChangesJournal::kMaxEntries);
  EXPECT_EQ(journal.entries().back().stamp, total);
  EXPECT_EQ(journal.entries().front().stamp, total - journal.entries().size() + 1);
}

}  // namespace
