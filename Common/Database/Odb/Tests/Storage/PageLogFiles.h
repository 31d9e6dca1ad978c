// The page log over real map files, as the page log tests open them: a data
// file, a global and optionally a local id map, and a committed state to
// start from.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../MapFile/TestSupport.h"
#include "_Crc32c.h"
#include "_OdbStorageLog.h"

namespace page_log_files {

using namespace Vexil::Odb;
using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kPage = 4096;
constexpr std::uint32_t kRecord = kPage + 16;
constexpr std::uint32_t kHeader = OdbPageLog::kHeaderSize;
constexpr std::uint32_t kMaxSize = 4u << 20;
constexpr std::uint32_t kDataPages = 8;
constexpr std::uint32_t kMapPages = 2;

inline std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

inline void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The checksum as the format defines it: CRC-32C of the header's round,
// then the record's head and page.
inline std::uint32_t recordChecksum(const Bytes& log, std::size_t record) {
  const std::uint32_t round = u32At(log, 30);
  return Vexil::Odb::crc32c(Vexil::Odb::crc32c(0, &round, sizeof round), log.data() + record, kPage + 12);
}

// A record changed on purpose gets a checksum that matches again, so the
// check under test is the one that stops the replay.
inline void resum(Bytes& log, std::size_t record) { putU32(log, record + 12 + kPage, recordChecksum(log, record)); }

// One storage's files and page log, opened the way the storage opens them:
// log first (recovery), then the map files.
class Files {
public:
  Files(const OdbTest::TempDir& dir, bool slave = false, std::uint32_t spill = OdbPageLog::kDefaultSpillPages,
        std::uint32_t batch = OdbPageLog::kDefaultBatchPages)
      : fSlave(slave), fSpill(spill), fBatch(batch) {
    fPaths[OdbPageLog::kDataFile] = dir.file("store.odb");
    fPaths[OdbPageLog::kLocalIdMap] = dir.file("store.lim");
    fPaths[OdbPageLog::kGlobalIdMap] = dir.file("store.gim");
    fLogPath = dir.file("LOGS/CURRENT.LOG");
  }
  ~Files() { close(); }

  OdbPageLog::RecoveryFiles recoveryFiles() const {
    OdbPageLog::RecoveryFiles r;
    r.data = fPaths[0].c_str();
    if (fSlave) r.localIdMap = fPaths[1].c_str();
    r.globalIdMap = fPaths[2].c_str();
    return r;
  }
  // Runs recovery only (nothing mapped).
  void openLog() {
    log = std::make_unique<OdbPageLog>(Vexil::String::String(fLogPath), kPage, fSpill, fBatch);
    log->setErrorCallback(this, &Files::onError);
    log->openLog(recoveryFiles());
  }
  void open() {
    openLog();
    for (std::uint32_t id = 0; id < OdbPageLog::kFileCount; ++id) {
      if (id == OdbPageLog::kLocalIdMap && !fSlave) continue;
      maps[id] = std::make_unique<MapFile>(Vexil::String::String(fPaths[id]), 0, kMaxSize);
      ASSERT_TRUE(maps[id]->open());
      log->attach(static_cast<OdbPageLog::FileId>(id), maps[id].get());
    }
  }
  // Ends like a crash: nothing is flushed.
  void close() {
    log.reset();
    for (auto& m : maps) m.reset();
  }

  char* page(std::uint32_t id, std::uint32_t i) const { return static_cast<char*>(maps[id]->getBase()) + i * kPage; }
  char* data(std::uint32_t i) const { return page(OdbPageLog::kDataFile, i); }
  Bytes file(std::uint32_t id) const { return OdbTest::readFile(fPaths[id]); }
  Bytes logBytes() const { return OdbTest::readFile(fLogPath); }
  const std::string& path(std::uint32_t id) const { return fPaths[id]; }
  const std::string& logPath() const { return fLogPath; }

  std::unique_ptr<OdbPageLog> log;
  std::unique_ptr<MapFile> maps[OdbPageLog::kFileCount];
  std::vector<int> errorCodes;

private:
  static int onError(void* user, int code, const Vexil::String::String&) {
    static_cast<Files*>(user)->errorCodes.push_back(code);
    return 0;
  }

  bool fSlave;
  std::uint32_t fSpill;
  std::uint32_t fBatch;
  std::string fPaths[OdbPageLog::kFileCount];
  std::string fLogPath;
};

class PageLogTest : public ::testing::Test {
protected:
  void TearDown() override {
    OdbPageLog::setFailAfterLogWrites(-1);
    OdbPageLog::setFailTruncate(false);
    OdbPageLog::setCrashPoint(OdbPageLog::kCrashNone);
    OdbPageLog::setFailLogReadAt(-1);
    OdbPageLog::setFailLogLookup(0);
    MapFile::setFailAfterPageWrites(-1);
  }

  // The committed state every test starts from: 8 data pages and 2 pages
  // of each id map, with recognisable contents; the files are closed.
  void makeCommitted(bool slave = false) {
    Files f(fDir, slave);
    f.open();
    ASSERT_TRUE(f.maps[0]->setSize(kDataPages * kPage));
    for (std::uint32_t i = 1; i < kDataPages; ++i) std::memset(f.data(i), 'a' + int(i), kPage);
    std::memset(f.data(0) + 100, 'h', 50);
    for (std::uint32_t id = 1; id < 3; ++id) {
      if (!f.maps[id]) continue;
      ASSERT_TRUE(f.maps[id]->setSize(kMapPages * kPage));
      std::memset(f.page(id, 1), 'm' + int(id), kPage);
    }
    ASSERT_TRUE(f.log->commitStorage());
    fData = f.file(0);
    fGim = f.file(2);
    ASSERT_EQ(fData.size(), kDataPages * kPage);
  }

  // A transaction: data pages 1, 3 and 5, the header page, the global id
  // map's page 1, and two grown data pages.
  static void change(Files& f) {
    std::memset(f.data(1), 'C', kPage);
    std::memset(f.data(3), 'C', kPage);
    std::memset(f.data(5), 'C', kPage);
    std::memset(f.data(0) + 120, 'C', 10);
    std::memset(f.page(OdbPageLog::kGlobalIdMap, 1), 'C', kPage);
    f.maps[0]->setSize((kDataPages + 2) * kPage);
    std::memset(f.data(kDataPages), 'G', kPage);
    std::memset(f.data(kDataPages + 1), 'G', kPage);
  }

  // The files hold the committed state (a grown file may keep pages past
  // its recorded size, which nobody maps).
  void expectCommittedFiles(const Files& f) const {
    const Bytes data = f.file(0);
    ASSERT_GE(data.size(), fData.size());
    EXPECT_TRUE(std::equal(fData.begin(), fData.end(), data.begin()));
    EXPECT_EQ(f.file(2), fGim);
  }

  OdbTest::TempDir fDir;
  Bytes fData;
  Bytes fGim;
};

}  // namespace page_log_files
