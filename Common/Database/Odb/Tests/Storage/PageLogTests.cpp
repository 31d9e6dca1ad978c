// The page log over real map files (a data file, a global and optionally a
// local id map), without the storage facade: record layout, commit order,
// rollback, crash recovery and the failure paths.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CrashChild.h"
#include "PageLogFiles.h"
#include "Tests/Support/CapturingTracer.h"
#include "_Crc32c.h"
#include "_OdbException.h"
#include "_OdbStorageLog.h"
#include "_streams.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace page_log_tests {

using namespace Vexil::Odb;
using namespace page_log_files;

TEST_F(PageLogTest, LogsOneExactRecordPerPageAndTransaction) {
  makeCommitted();
  Files f(fDir);
  f.open();
  EXPECT_EQ(f.logBytes().size(), kHeader);  // recovery left the header alone

  std::memset(f.data(3), 'x', 10);
  std::memset(f.data(3) + 2000, 'y', 10);  // same page: no second record
  std::memset(f.page(OdbPageLog::kGlobalIdMap, 1), 'z', 4);
  std::memset(f.data(1), 'w', kPage);
  std::memset(f.data(3) + 4000, 'v', 10);

  // The before-images wait in memory for one write at the next flush.
  EXPECT_EQ(f.log->waitingPages(), 3u);
  EXPECT_EQ(f.logBytes().size(), kHeader);
  ASSERT_TRUE(f.log->flushLogBuffer());
  EXPECT_EQ(f.log->waitingPages(), 0u);
  const Bytes log = f.logBytes();
  ASSERT_EQ(log.size(), kHeader + 3 * kRecord);
  const unsigned char header[30] = {34,  0,   0x12, 0x34, 'O', 'D', 'B', '_', 'T', 'R', 'A', 'N', 'S', '_', 'S',
                                    'I', 'G', 'N',  'A',  'T', 'U', 'R', 'E', 0,   0,   3,   0,   16,  0,   0};
  EXPECT_EQ(std::memcmp(log.data(), header, 30), 0);  // then the round

  struct Expected { std::uint32_t fileId, page; };
  const Expected expected[] = {{0, 3}, {2, 1}, {0, 1}};
  const std::uint32_t firstSeq = u32At(log, kHeader + 8);
  for (std::uint32_t r = 0; r < 3; ++r) {
    const std::size_t at = kHeader + std::size_t(r) * kRecord;
    EXPECT_EQ(u32At(log, at), expected[r].fileId) << r;
    EXPECT_EQ(u32At(log, at + 4), expected[r].page * kPage) << r;
    EXPECT_EQ(u32At(log, at + 8), firstSeq + r) << r;
    const Bytes& before = expected[r].fileId == 0 ? fData : fGim;
    EXPECT_EQ(std::memcmp(&log[at + 12], &before[expected[r].page * kPage], kPage), 0) << r;
    EXPECT_EQ(u32At(log, at + 12 + kPage), recordChecksum(log, at)) << r;
  }
  EXPECT_EQ(f.log->modifiedPages(OdbPageLog::kDataFile).count(), 2u);
  EXPECT_TRUE(f.log->modifiedPages(OdbPageLog::kDataFile).test(3));
  EXPECT_TRUE(f.log->modifiedPages(OdbPageLog::kGlobalIdMap).test(1));

  // Commit: the new images follow, file by file in page order, the last
  // one ending the commit; the pages are on their files, the sets empty.
  ASSERT_TRUE(f.log->commitStorage());
  const Bytes committed = f.logBytes();
  // Grown in steps of zeros, which end the log as its end would.
  ASSERT_EQ(committed.size(), 1u << 20);
  EXPECT_TRUE(std::all_of(committed.begin() + kHeader + 6 * kRecord, committed.end(), [](unsigned char b) { return b == 0; }));
  const Expected images[] = {{0, 1}, {0, 3}, {2, 1}};
  for (std::uint32_t r = 0; r < 3; ++r) {
    const std::size_t at = kHeader + std::size_t(3 + r) * kRecord;
    const std::uint32_t flags = OdbPageLog::kCommitImage | (r == 2 ? OdbPageLog::kCommitEnd : 0u);
    EXPECT_EQ(u32At(committed, at), images[r].fileId | flags) << r;
    EXPECT_EQ(u32At(committed, at + 4), images[r].page * kPage) << r;
    EXPECT_EQ(u32At(committed, at + 8), firstSeq + 3 + r) << r;
    EXPECT_EQ(std::memcmp(&committed[at + 12], f.page(images[r].fileId, images[r].page), kPage), 0) << r;
    EXPECT_EQ(u32At(committed, at + 12 + kPage), recordChecksum(committed, at)) << r;
  }
  EXPECT_EQ(f.log->modifiedPages(OdbPageLog::kDataFile).count(), 0u);
  const Bytes data = f.file(0);
  EXPECT_EQ(std::memcmp(data.data(), f.data(0), data.size()), 0);
  EXPECT_EQ(data[3 * kPage + 2000], 'y');

  // The next transaction logs the page again, after the commit.
  std::memset(f.data(3), 'u', 1);
  ASSERT_TRUE(f.log->flushLogBuffer());
  const Bytes next = f.logBytes();
  ASSERT_EQ(next.size(), 1u << 20);
  EXPECT_EQ(u32At(next, kHeader + 6 * kRecord + 8), firstSeq + 6);
  EXPECT_EQ(next[kHeader + 6 * kRecord + 12], 'x');

  // A checkpoint empties the log and starts its next round.
  ASSERT_TRUE(f.log->rollbackStorage());
  ASSERT_TRUE(f.log->checkpoint());
  const Bytes emptied = f.logBytes();
  EXPECT_EQ(emptied.size(), kHeader);
  EXPECT_EQ(u32At(emptied, 30), u32At(log, 30) + 1);
}

TEST_F(PageLogTest, ModifiedPageSetsCoverTheWholeRangeAFileMayGrowTo) {
  makeCommitted();
  Files f(fDir);
  f.open();
  EXPECT_EQ(f.log->modifiedPages(OdbPageLog::kDataFile).maxValue(), f.maps[0]->pageSpan() - 1);
  // Pages grown in one transaction, past the first mapping, fault in the
  // next; their bits fit.
  const std::uint32_t last = f.maps[0]->getMappedSize() / kPage;
  ASSERT_TRUE(f.maps[0]->setSize((last + 1) * kPage));
  std::memset(f.data(last), 'g', 16);
  ASSERT_TRUE(f.log->commitStorage());
  std::memset(f.data(last), 'h', 16);
  EXPECT_TRUE(f.log->modifiedPages(OdbPageLog::kDataFile).test(last));
  ASSERT_TRUE(f.log->commitStorage());
  EXPECT_EQ(f.file(0)[std::size_t(last) * kPage], 'h');
}

TEST_F(PageLogTest, RollbackRestoresMemoryOfEveryFileAndEmptiesTheLog) {
  makeCommitted(/*slave=*/true);
  Files f(fDir, true);
  f.open();
  const Bytes lim = f.file(OdbPageLog::kLocalIdMap);
  change(f);
  std::memset(f.page(OdbPageLog::kLocalIdMap, 1), 'L', kPage);
  ASSERT_TRUE(f.log->flushLogBuffer());
  ASSERT_GT(f.logBytes().size(), kHeader);

  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_FALSE(f.log->inRollback());
  EXPECT_EQ(f.maps[0]->getSize(), kDataPages * kPage);  // the grown pages are gone with the header page
  EXPECT_EQ(std::memcmp(f.data(0), fData.data(), fData.size()), 0);
  EXPECT_EQ(std::memcmp(f.page(OdbPageLog::kGlobalIdMap, 0), fGim.data(), fGim.size()), 0);
  EXPECT_EQ(std::memcmp(f.page(OdbPageLog::kLocalIdMap, 0), lim.data(), lim.size()), 0);
  EXPECT_EQ(f.logBytes().size(), kHeader);
  EXPECT_EQ(f.file(0), fData);

  // Pages are protected again: the next write is logged, and rolled back
  // from memory before it reached the log.
  std::memset(f.data(1), 'n', 1);
  EXPECT_EQ(f.log->waitingPages(), 1u);
  EXPECT_EQ(f.logBytes().size(), kHeader);
  // A second rollback restores that page; a third finds the header only.
  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_EQ(*f.data(1), 'b');
  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_EQ(f.logBytes().size(), kHeader);
}

TEST_F(PageLogTest, PagesWrittenAgainAfterARollbackAreLoggedAndRolledBackAgain) {
  makeCommitted(/*slave=*/true);
  Files f(fDir, true);
  f.open();
  Bytes before[OdbPageLog::kFileCount];
  for (std::uint32_t id = 0; id < OdbPageLog::kFileCount; ++id) before[id] = f.file(id);
  for (char round : {'R', 'S'}) {
    // The rollback must have protected every file's pages again, or the
    // second round's writes go unlogged and stay.
    for (std::uint32_t id = 0; id < OdbPageLog::kFileCount; ++id) std::memset(f.page(id, 1), round, 64);
    EXPECT_EQ(f.log->waitingPages(), 3u) << round;
    ASSERT_TRUE(f.log->rollbackStorage());
    for (std::uint32_t id = 0; id < OdbPageLog::kFileCount; ++id)
      EXPECT_EQ(std::memcmp(f.page(id, 1), &before[id][kPage], kPage), 0) << "file " << id << ", round " << round;
  }
}

// A child changes pages and dies at a step of commit; the next open brings
// back the last committed state, or the new one once the log sync passed.
struct CrashCase {
  const char* name;
  OdbPageLog::CrashStep step;
  int count;
  int failAfterPageWrites;  // MapFile's page-write hook, -1: off
  bool committed;           // the new state survives
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class PageLogCrashTest : public PageLogTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(PageLogCrashTest, RecoveryYieldsTheLastCommittedState) {
  const CrashCase c = GetParam();
  makeCommitted();
  const int code = OdbTest::runInChild([&] {
    Files f(fDir);
    f.open();
    change(f);
    // Dies before commit, once with the records still in memory, once
    // with them written to the log.
    if (c.step == OdbPageLog::kCrashNone && c.count == 2 && !f.log->flushLogBuffer()) return 1;
    if (c.step == OdbPageLog::kCrashNone) ::_exit(OdbPageLog::kCrashExitCode);
    OdbPageLog::setCrashPoint(c.step, c.count);
    MapFile::setFailAfterPageWrites(c.failAfterPageWrites);
    f.log->commitStorage();
    return 1;  // the crash point was not reached
  });
  ASSERT_EQ(code, OdbPageLog::kCrashExitCode);

  Files f(fDir);
  if (c.step == OdbPageLog::kCrashOnFlushFailure) {
    // Really between page writes: the first run is on disk, the rest not.
    const Bytes torn = f.file(0);
    EXPECT_EQ(torn[1 * kPage], 'C');
    EXPECT_EQ(torn[3 * kPage], 'a' + 3);
  }
  f.openLog();
  EXPECT_LE(f.logBytes().size(), kHeader);  // no header when nothing reached the log
  if (c.committed) {
    const Bytes data = f.file(0);
    ASSERT_EQ(data.size(), (kDataPages + 2) * kPage);
    EXPECT_EQ(u32At(data, 4), (kDataPages + 2) * kPage);
    EXPECT_EQ(data[5 * kPage], 'C');
    EXPECT_EQ(data[kDataPages * kPage], 'G');
    EXPECT_EQ(f.file(2)[kPage], 'C');
  } else {
    expectCommittedFiles(f);
  }
  // The recovered files open and map as usual.
  f.close();
  f.open();
  EXPECT_EQ(f.maps[0]->getSize(), (c.committed ? kDataPages + 2 : kDataPages) * kPage);
}

INSTANTIATE_TEST_SUITE_P(
    CrashPoints, PageLogCrashTest,
    ::testing::Values(CrashCase{"BeforeCommit", OdbPageLog::kCrashNone, 1, -1, false},
                      CrashCase{"BeforeCommitAfterALogWrite", OdbPageLog::kCrashNone, 2, -1, false},
                      CrashCase{"BeforeLogWrite", OdbPageLog::kCrashBeforeLogWrite, 1, -1, false},
                      CrashCase{"AfterLogFlush", OdbPageLog::kCrashAfterLogFlush, 1, -1, true},
                      CrashCase{"BetweenPageWrites", OdbPageLog::kCrashOnFlushFailure, 1, 2, true},
                      CrashCase{"BetweenFiles", OdbPageLog::kCrashAfterFileFlush, 1, -1, true},
                      CrashCase{"BeforeTruncate", OdbPageLog::kCrashBeforeTruncate, 1, -1, true},
                      CrashCase{"AfterTruncate", OdbPageLog::kCrashAfterTruncate, 1, -1, true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// A damaged record ends the replay: only the commits whole before it are
// written.
struct TailCase {
  const char* name;
  void (*damage)(Bytes& log);
  bool first, second;  // the commits replayed
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class PageLogTailTest : public PageLogTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(PageLogTailTest, ReplaysUpToTheDamagedRecord) {
  const TailCase c = GetParam();
  makeCommitted();
  {
    // Two commits: data pages 1 and 3, then page 5; as after a crash, the
    // files never got the pages.
    Files f(fDir);
    f.open();
    for (std::uint32_t p : {1u, 3u}) std::memset(f.data(p), 'C', kPage);
    ASSERT_TRUE(f.log->commitStorage());
    std::memset(f.data(5), 'D', kPage);
    ASSERT_TRUE(f.log->commitStorage());
  }
  Files f(fDir);
  writeFile(f.path(0), fData);
  Bytes log = f.logBytes();
  ASSERT_GE(log.size(), kHeader + 3 * kRecord);
  log.resize(kHeader + 3 * kRecord);  // the zeros after the records end the log as its end does
  c.damage(log);
  writeFile(f.logPath(), log);

  f.openLog();
  EXPECT_EQ(f.logBytes().size(), kHeader);
  const Bytes data = f.file(0);
  EXPECT_EQ(data[1 * kPage + 7], c.first ? 'C' : fData[1 * kPage]);
  EXPECT_EQ(data[3 * kPage + 7], c.first ? 'C' : fData[3 * kPage]);
  EXPECT_EQ(data[5 * kPage + 7], c.second ? 'D' : fData[5 * kPage]);
}

constexpr std::uint32_t kImage = OdbPageLog::kCommitImage;
constexpr std::uint32_t kEnd = OdbPageLog::kCommitEnd;

INSTANTIATE_TEST_SUITE_P(
    DamagedTails, PageLogTailTest,
    ::testing::Values(TailCase{"CutInsideLastRecord", [](Bytes& l) { l.resize(kHeader + 2 * kRecord + kRecord / 2); }, true, false},
                      TailCase{"CutInsideChecksum", [](Bytes& l) { l.resize(l.size() - 2); }, true, false},
                      TailCase{"BadChecksum", [](Bytes& l) { l[30 + 2 * kRecord + 500] ^= 1; }, true, false},
                      TailCase{"SequenceGap",
                               [](Bytes& l) {
                                 putU32(l, kHeader + kRecord + 8, u32At(l, kHeader + 8) + 5);
                                 resum(l, kHeader + kRecord);
                               },
                               false, false},
                      TailCase{"InvalidFileId",
                               [](Bytes& l) {
                                 putU32(l, kHeader + kRecord, 7 | kImage | kEnd);
                                 resum(l, kHeader + kRecord);
                               },
                               false, false},
                      // A master storage has no local id map to write into.
                      TailCase{"FileIdOfAnAbsentFile",
                               [](Bytes& l) {
                                 putU32(l, kHeader + kRecord, OdbPageLog::kLocalIdMap | kImage | kEnd);
                                 resum(l, kHeader + kRecord);
                               },
                               false, false},
                      // A before-image inside a commit's images: that commit never ended.
                      TailCase{"BeforeImageInsideACommit",
                               [](Bytes& l) {
                                 putU32(l, kHeader + kRecord, OdbPageLog::kDataFile);
                                 resum(l, kHeader + kRecord);
                               },
                               false, true},
                      TailCase{"Intact", [](Bytes&) {}, true, true}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST_F(PageLogTest, ShortLogsMeanNothingToRecover) {
  makeCommitted();
  // Garbage shorter than a header, and a genuine header cut before its
  // round or whole.
  for (std::size_t size : {std::size_t(0), std::size_t(17), std::size_t(29), std::size_t(30), std::size_t(kHeader)}) {
    Files f(fDir);
    Bytes log(size, 0x5A);
    if (size >= 30) {
      Files probe(fDir);
      probe.open();
      std::memset(probe.data(1), 'q', 1);
      ASSERT_TRUE(probe.log->flushLogBuffer());  // writes a genuine header
      probe.close();
      log = probe.logBytes();
      log.resize(size);
    }
    writeFile(f.logPath(), log);
    f.open();
    EXPECT_EQ(f.logBytes().size(), kHeader) << size;  // a log always starts with its header
    expectCommittedFiles(f);
    std::memset(f.data(2), 'r', 1);
    ASSERT_TRUE(f.log->flushLogBuffer());
    EXPECT_EQ(f.logBytes().size(), kHeader + kRecord) << size;
    ASSERT_TRUE(f.log->rollbackStorage());
  }
}

// A log of the earlier format (0x0200: a 30-byte header without round,
// records summed as words) holding one commit of data page 2.
Bytes earlierFormatLog() {
  Bytes log(30 + kRecord, 0);
  const unsigned char header[30] = {30,  0,   0x12, 0x34, 'O', 'D', 'B', '_', 'T', 'R', 'A', 'N', 'S', '_', 'S',
                                    'I', 'G', 'N',  'A',  'T', 'U', 'R', 'E', 0,   0,   2,   0,   0x10, 0, 0};
  std::memcpy(log.data(), header, 30);
  putU32(log, 30, OdbPageLog::kDataFile | OdbPageLog::kCommitImage | OdbPageLog::kCommitEnd);
  putU32(log, 34, 2 * kPage);
  std::memset(&log[42], 'W', kPage);
  unsigned phase = 0;
  putU32(log, 42 + kPage,
         Vexil::Streams::addDwordChecksum(log.data() + 30, kPage + 12, OdbPageLog::kChecksumSeed, phase));
  return log;
}

// The earlier formats wrote a log's header unsynced with its first records,
// and their commits wrote no page before the log's sync: a header the disk
// did not keep there means that no page of that log reached the files.
TEST_F(PageLogTest, AnEarlierFormatsHeaderTheDiskDidNotKeepMeansAnEmptyLog) {
  makeCommitted();
  {
    Files f(fDir);
    writeFile(f.logPath(), earlierFormatLog());
    f.openLog();
    EXPECT_EQ(f.file(0)[2 * kPage], 'W');  // the format itself is recovered
    EXPECT_EQ(f.logBytes().size(), kHeader);
  }
  writeFile(fDir.file("store.odb"), fData);
  struct Lost {
    const char* name;
    Bytes bytes;
  };
  const Lost cases[] = {{"zeroed header", Bytes(30, 0)}, {"stale bytes", Bytes(30, 0x5A)}};
  for (const Lost& lost : cases) {
    Files f(fDir);
    Bytes log = earlierFormatLog();
    std::copy(lost.bytes.begin(), lost.bytes.end(), log.begin());
    writeFile(f.logPath(), log);
    Vexil::Testing::CapturingTracer tracer({"_OdbLogRecovery"});
    ASSERT_NO_THROW(f.openLog()) << lost.name;
    EXPECT_TRUE(tracer.has("LOG: The log's header never reached the disk; no page was written after it. Log taken as "
                           "empty."))
        << lost.name;
    EXPECT_EQ(f.logBytes().size(), kHeader) << lost.name;
    expectCommittedFiles(f);
  }
}

// A commit that only the log holds: the process died right after the log's
// sync, before the page reached the data file. The log's bytes.
Bytes commitOnlyInTheLog(const OdbTest::TempDir& dir, char value) {
  EXPECT_EQ(OdbTest::runInChild([&] {
              Files f(dir);
              f.open();
              std::memset(f.data(2), value, kPage);
              OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
              f.log->commitStorage();
              return 0;
            }),
            OdbPageLog::kCrashExitCode);
  return Files(dir).logBytes();
}

// The current format syncs its header before any record: records behind a
// header this program cannot read are no sign of a header the disk lost.
// It is damage, whatever its version bytes say. The open is refused, naming
// the log, what it found and both ways out, and the log stays as it is;
// with its header mended, the next open recovers the commit.
struct BadHeader {
  const char* name;
  void (*edit)(Bytes&);
  const char* found;  // in the message
};

void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

class PageLogHeaderTest : public PageLogTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(PageLogHeaderTest, RefusesTheOpenAndKeepsTheLog) {
  makeCommitted();
  const Bytes intact = commitOnlyInTheLog(fDir, 'H');
  Files f(fDir);
  ASSERT_GT(intact.size(), kHeader + kRecord);
  Bytes log = intact;
  GetParam().edit(log);
  writeFile(f.logPath(), log);
  std::string message;
  try {
    f.openLog();
  } catch (const OdbExceptionBase& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("Can't recover storage: ", 0), 0u) << message;
  EXPECT_NE(message.find(f.logPath()), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().found), std::string::npos) << message;
  for (const char* part : {"damaged header", "restore its folder from a backup", "move the log out of its folder"})
    EXPECT_NE(message.find(part), std::string::npos) << message;
  EXPECT_EQ(message.find("newer program"), std::string::npos) << message;
  EXPECT_EQ(f.logBytes(), log);
  EXPECT_EQ(f.file(0), fData);
  writeFile(f.logPath(), intact);
  f.openLog();
  EXPECT_EQ(f.file(0)[2 * kPage], 'H');
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PageLogHeaderTest,
    ::testing::Values(BadHeader{"SignatureByte", [](Bytes& l) { l[9] ^= 0x20; }, "signature"},
                      BadHeader{"ZeroedHeader", [](Bytes& l) { std::fill(l.begin(), l.begin() + kHeader, 0); },
                                "signature"},
                      BadHeader{"HeaderSize", [](Bytes& l) { l[0] = 40; }, "header size 40"},
                      BadHeader{"UnknownVersion",
                                [](Bytes& l) {
                                  l[24] = 0x50;
                                  l[25] = 0x02;
                                },
                                "version 0x0250"},
                      BadHeader{"LaterVersion", [](Bytes& l) { l[24] = 0x01; }, "version 0x0301"},
                      BadHeader{"LaterVersionWithALargerHeader",
                                [](Bytes& l) {
                                  l[0] = 48;
                                  l[25] = 0x04;
                                },
                                "version 0x0400"},
                      BadHeader{"VersionBytesAllOnes",
                                [](Bytes& l) {
                                  l[24] = 0xFF;
                                  l[25] = 0xFF;
                                },
                                "version 0xFFFF"}),
    [](const ::testing::TestParamInfo<BadHeader>& info) { return std::string(info.param.name); });

TEST_F(PageLogTest, LogOfAnotherPageSizeIsRefused) {
  makeCommitted();
  Files f(fDir);
  Bytes log(30 + 8192 + 16, 0);
  const unsigned char header[30] = {30,  0,   0x12, 0x34, 'O', 'D', 'B', '_', 'T', 'R', 'A', 'N', 'S', '_', 'S',
                                    'I', 'G', 'N',  'A',  'T', 'U', 'R', 'E', 0,   0,   1,   0,   32,  0,   0};
  std::memcpy(log.data(), header, 30);
  std::memset(&log[30 + 12], 'X', 8192);
  writeFile(f.logPath(), log);
  try {
    f.openLog();
    FAIL() << "recovery accepted a log of 8192-byte pages";
  } catch (const OdbExceptionBase& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("Can't recover storage", 0), 0u) << message;
    EXPECT_NE(message.find("8192"), std::string::npos) << message;
  }
  EXPECT_EQ(f.file(0), fData);
  EXPECT_EQ(f.logBytes(), log);
}

TEST_F(PageLogTest, LogWriteFailureMakesCommitThrowAndRecoveryYieldsTheLastCommit) {
  makeCommitted();
  {
    Files f(fDir, false, OdbPageLog::kDefaultSpillPages, /*batch=*/2);
    f.open();
    // A full batch goes to the log when the next page faults: the header
    // with data pages 1 and 3 gets through, the next batch does not.
    OdbPageLog::setFailAfterLogWrites(1);
    change(f);  // the writes go on regardless
    EXPECT_TRUE(f.log->isLogBroken());
    EXPECT_EQ(f.log->waitingPages(), 3u);  // data 5, 0 and the gim page
    EXPECT_EQ(f.logBytes().size(), kHeader + 2 * kRecord);
    EXPECT_EQ(*f.data(5), 'C');
    EXPECT_EQ(*f.data(5), 'C');
    f.errorCodes.clear();
    EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
    ASSERT_FALSE(f.errorCodes.empty());
    EXPECT_EQ(f.errorCodes.front(), OdbPageLog::kErrorLogWrite);
    // Nothing reached the files.
    EXPECT_EQ(f.file(0), fData);
    EXPECT_EQ(f.file(2), fGim);
  }  // dies without commit
  Files f(fDir);
  f.openLog();
  expectCommittedFiles(f);
}

TEST_F(PageLogTest, RollbackAfterALogWriteFailureRestoresFromLogAndSpill) {
  makeCommitted();
  Files f(fDir, false, OdbPageLog::kDefaultSpillPages, /*batch=*/2);
  f.open();
  OdbPageLog::setFailAfterLogWrites(1);  // only the first batch gets through
  change(f);
  ASSERT_EQ(f.logBytes().size(), kHeader + 2 * kRecord);
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  OdbPageLog::setFailAfterLogWrites(-1);
  EXPECT_TRUE(f.log->isStorageBroken());
  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_FALSE(f.log->isLogBroken());
  EXPECT_EQ(std::memcmp(f.data(0), fData.data(), fData.size()), 0);
  EXPECT_EQ(std::memcmp(f.page(OdbPageLog::kGlobalIdMap, 0), fGim.data(), fGim.size()), 0);
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);  // refused until reopened
  f.close();
  f.open();
  expectCommittedFiles(f);
}

// Before-images that never reached the log are not needed once the commit
// is logged: the commit goes through and its pages survive.
TEST_F(PageLogTest, CommitGoesThroughWithImagesStillInTheSpill) {
  makeCommitted();
  {
    Files f(fDir, false, OdbPageLog::kDefaultSpillPages, /*batch=*/2);
    f.open();
    OdbPageLog::setFailAfterLogWrites(1);
    change(f);
    OdbPageLog::setFailAfterLogWrites(-1);
    EXPECT_TRUE(f.log->isLogBroken());
    EXPECT_GT(f.log->waitingPages(), 0u);
    EXPECT_TRUE(f.log->commitStorage());
    EXPECT_FALSE(f.log->isLogBroken());
    EXPECT_EQ(f.log->waitingPages(), 0u);
  }  // dies without a checkpoint
  Files f(fDir);
  f.openLog();
  const Bytes data = f.file(0);
  EXPECT_EQ(data[5 * kPage], 'C');
  EXPECT_EQ(data[kDataPages * kPage], 'G');
  EXPECT_EQ(f.file(2)[kPage], 'C');
}

TEST_F(PageLogTest, SpillExhaustionAbortsTheProcess) {
  makeCommitted();
  const int code = OdbTest::runInChild([&] {
    Files f(fDir, false, /*spill=*/2, /*batch=*/1);
    f.open();
    OdbPageLog::setFailAfterLogWrites(0);
    std::memset(f.data(1), 'C', 1);  // the batch
    std::memset(f.data(2), 'C', 1);  // its write fails: the spill
    std::memset(f.data(3), 'C', 1);
    std::memset(f.data(4), 'C', 1);  // the fourth image has nowhere to go
    return 0;
  });
  EXPECT_EQ(code, 128 + SIGABRT);
}

TEST_F(PageLogTest, FailedPageWritesMakeCommitThrowAndBreakTheStorage) {
  makeCommitted();
  Files f(fDir);
  f.open();
  change(f);
  MapFile::setFailAfterPageWrites(2);
  f.errorCodes.clear();
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  MapFile::setFailAfterPageWrites(-1);
  EXPECT_TRUE(f.log->isStorageBroken());
  EXPECT_NE(std::find(f.errorCodes.begin(), f.errorCodes.end(), OdbPageLog::kErrorPageWrite), f.errorCodes.end());
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);  // refused until reopened

  // The commit is in the log: the next open writes its pages again.
  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_GT(f.logBytes().size(), kHeader);
  f.close();
  f.open();
  EXPECT_FALSE(f.log->isStorageBroken());
  EXPECT_EQ(f.logBytes().size(), kHeader);
  const Bytes data = f.file(0);
  EXPECT_EQ(data[5 * kPage], 'C');
  EXPECT_EQ(data[kDataPages * kPage], 'G');
  EXPECT_EQ(f.file(2)[kPage], 'C');
}

// The checkpoint after a commit cannot empty the log.
TEST_F(PageLogTest, FailedTruncationBreaksTheStorageUntilReopened) {
  makeCommitted();
  Files f(fDir);
  f.open();
  f.log->setCheckpointBytes(0);
  std::memset(f.data(2), 'T', kPage);
  OdbPageLog::setFailTruncate(true);
  f.errorCodes.clear();
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  OdbPageLog::setFailTruncate(false);
  EXPECT_EQ(f.errorCodes, std::vector<int>{OdbPageLog::kErrorLogWrite});
  EXPECT_TRUE(f.log->isStorageBroken());
  std::memset(f.data(4), 'U', 1);
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  // Memory goes back to what the next open's recovery gives: the commit
  // was logged.
  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_EQ(*f.data(2), 'T');
  EXPECT_EQ(*f.data(4), 'e');
  f.close();
  f.open();
  EXPECT_EQ(f.file(0)[2 * kPage], 'T');
  EXPECT_EQ(f.file(0)[4 * kPage], 'e');
}

TEST_F(PageLogTest, RollbackStoppedByABadRecordBreaksTheStorage) {
  makeCommitted();
  Files f(fDir);
  f.open();
  std::memset(f.data(1), 'C', 1);
  std::memset(f.data(2), 'C', 1);
  ASSERT_TRUE(f.log->flushLogBuffer());
  // Damage the second record's file id on disk.
  const int fd = ::open(f.logPath().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::uint32_t bad = 9;
  ASSERT_EQ(::pwrite(fd, &bad, 4, kHeader + kRecord), 4);
  ::close(fd);

  EXPECT_FALSE(f.log->rollbackStorage());
  EXPECT_FALSE(f.log->inRollback());
  EXPECT_TRUE(f.log->isStorageBroken());
  EXPECT_EQ(*f.data(1), 'b');  // the first record was restored
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  EXPECT_FALSE(f.log->rollbackStorage());  // no assertion: in-rollback was cleared
  f.close();
  f.open();
  expectCommittedFiles(f);
}

// ---- errors around the log that must not cost a commit ----

// Only "no such file" means that there is no log: any other failure of the
// look-up says nothing about it, and the log holds the only copy of every
// commit since the last checkpoint.
TEST_F(PageLogTest, AFailedLookUpOfTheLogFailsTheOpenAndKeepsTheLog) {
  makeCommitted();
  const Bytes log = commitOnlyInTheLog(fDir, 'L');
  ASSERT_GT(log.size(), kHeader);
  Files f(fDir);
  OdbPageLog::setFailLogLookup(EIO);
  std::string message;
  try {
    f.openLog();
  } catch (const OdbExceptionBase& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(f.logPath()), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
  EXPECT_EQ(f.logBytes(), log);
  EXPECT_EQ(f.file(0), fData);
  f.openLog();
  EXPECT_EQ(f.file(0)[2 * kPage], 'L');
}

// A rollback that cannot read its before-images leaves memory neither as
// the last commit left it nor as the transaction made it: the storage takes
// no commit until reopened, and the log keeps what it holds.
TEST_F(PageLogTest, AReadErrorInRollbackBreaksTheStorageAndKeepsTheLog) {
  makeCommitted();
  Files f(fDir);
  f.open();
  std::memset(f.data(1), 'X', kPage);
  std::memset(f.data(3), 'X', kPage);
  ASSERT_TRUE(f.log->flushLogBuffer());
  const Bytes log = f.logBytes();
  ASSERT_EQ(log.size(), kHeader + 2 * kRecord);
  OdbPageLog::setFailLogReadAt(kHeader + kRecord + 100);  // page 3's image
  EXPECT_FALSE(f.log->rollbackStorage());
  OdbPageLog::setFailLogReadAt(-1);
  EXPECT_FALSE(f.log->inRollback());
  EXPECT_TRUE(f.log->isStorageBroken());
  EXPECT_EQ(f.logBytes(), log);
  // A later change beside the bytes the rollback could not restore
  // commits nothing of them.
  f.data(3)[kPage - 1] = 'y';
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  f.close();
  f.open();
  expectCommittedFiles(f);
}

// Recovery cannot write a log's commits into a file that is missing: the
// open names the file and says what the user can do.
TEST_F(PageLogTest, AMissingFileBesideALogWithCommitsIsNamed) {
  for (const std::uint32_t id : {std::uint32_t(OdbPageLog::kDataFile), std::uint32_t(OdbPageLog::kGlobalIdMap)}) {
    makeCommitted();
    const Bytes log = commitOnlyInTheLog(fDir, 'M');
    Files f(fDir);
    const std::string moved = f.path(id) + ".moved";
    ASSERT_EQ(::rename(f.path(id).c_str(), moved.c_str()), 0);
    std::string message;
    try {
      f.openLog();
    } catch (const OdbExceptionBase& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(f.path(id) + " is missing"), std::string::npos) << message;
    EXPECT_NE(message.find("holds 1 commit"), std::string::npos) << message;
    EXPECT_NE(message.find("Put the file back"), std::string::npos) << message;
    EXPECT_EQ(f.logBytes(), log);
    ASSERT_EQ(::rename(moved.c_str(), f.path(id).c_str()), 0);
    f.openLog();
    EXPECT_EQ(f.file(0)[2 * kPage], 'M');
  }
}

}  // namespace page_log_tests
