#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "_binfile.h"
#include "_nettrans.h"
#include "_HeldByAnEndedProcess.h"
#include "_MapFile.h"
#include "_assert.h"

using namespace Vexil::Odb;

namespace map_file_tests {

constexpr std::uint32_t kPage = 4096;

// Records the pages of write-access events into preallocated storage: it
// runs inside the fault handler and must not allocate.
class RecordingHandler : public MapFile::WriteAccessHandler {
public:
  explicit RecordingHandler(std::size_t capacity) { fPages.reserve(capacity); }
  bool onWriteAccess(MapFile* sender, void* address, void* page, std::uint32_t pageSize) override {
    fLastSender = sender;
    fLastAddress = address;
    fLastPageSize = pageSize;
    if (fPages.size() < fPages.capacity()) fPages.push_back(page);
    return fAnswer;
  }
  std::vector<void*> fPages;
  bool fAnswer = true;
  MapFile* fLastSender = nullptr;
  void* fLastAddress = nullptr;
  std::uint32_t fLastPageSize = 0;
};

class MapFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    fPath = fDir.file("data.odb");
    fFile = std::make_unique<MapFile>(Vexil::String::String(fPath), 0, 16u << 20);
    fFile->setWriteAccessHandler(&fHandler);
    ASSERT_TRUE(fFile->open());
  }
  void TearDown() override { MapFile::setFailAfterPageWrites(-1); }

  char* base() const { return static_cast<char*>(fFile->getBase()); }
  char* page(std::uint32_t i) const { return base() + std::uint64_t(i) * kPage; }

  // A file of `pages` pages, all flushed and protected.
  void makeFile(std::uint32_t pages) {
    ASSERT_TRUE(fFile->setSize(pages * kPage));
    for (std::uint32_t i = 1; i < pages; ++i) std::memset(page(i), static_cast<int>(i & 0x7F), kPage);
    ASSERT_TRUE(fFile->flush());
    fHandler.fPages.clear();
  }
  bool fileEqualsMemory() const {
    const auto bytes = OdbTest::readFile(fPath);
    return bytes.size() == fFile->getSize() && std::memcmp(bytes.data(), base(), bytes.size()) == 0;
  }

  OdbTest::TempDir fDir;
  std::string fPath;
  RecordingHandler fHandler{20000};
  std::unique_ptr<MapFile> fFile;
};

}  // namespace map_file_tests
using namespace map_file_tests;

TEST_F(MapFileTest, NewFileIsPlacedOnASlotBoundaryWithEmptySize) {
  EXPECT_NE(fFile->getBase(), nullptr);
  EXPECT_EQ(Arena::toAddr(fFile->getBase()) % VIRTUAL_ALLOCATION_GRANULARITY, 0u);
  EXPECT_EQ(fFile->getSize(), 0u);
  EXPECT_EQ(fFile->getMappedSize(), 16u << 20);
  EXPECT_TRUE(FaultHook::installed());
}

TEST_F(MapFileTest, RandomWritesRaiseOneEventPerPageBetweenFlushes) {
  constexpr std::uint32_t kDataPages = 2000;
  makeFile(kDataPages + 1);  // page 0 holds the prefix and stays untouched
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::uint32_t> offset(kPage, (kDataPages + 1) * kPage - 1);

  for (int round = 0; round < 2; ++round) {
    std::set<char*> touched;
    for (int i = 0; i < 10000; ++i) {
      char* p = base() + offset(random);
      *p = static_cast<char>(i);
      touched.insert(page(static_cast<std::uint32_t>((p - base()) / kPage)));
    }
    std::vector<void*> events = fHandler.fPages;
    std::sort(events.begin(), events.end());
    EXPECT_EQ(std::adjacent_find(events.begin(), events.end()), events.end()) << "a page reported twice";
    EXPECT_EQ(events.size(), touched.size());
    EXPECT_TRUE(std::equal(events.begin(), events.end(), touched.begin(), touched.end()));
    EXPECT_EQ(fFile->dirtyPageCount(), touched.size());
    EXPECT_EQ(fHandler.fLastSender, fFile.get());
    EXPECT_EQ(fHandler.fLastPageSize, kPage);

    ASSERT_TRUE(fFile->flush());
    EXPECT_TRUE(fileEqualsMemory());
    EXPECT_EQ(fFile->dirtyPageCount(), 0u);
    fHandler.fPages.clear();
  }
}

TEST_F(MapFileTest, DiscardWritesNothingAndProtectsAgain) {
  makeFile(64);
  const auto before = OdbTest::readFile(fPath);
  for (std::uint32_t i = 1; i < 64; i += 3) page(i)[17] = 'x';
  const std::size_t firstEvents = fHandler.fPages.size();
  EXPECT_EQ(firstEvents, 21u);

  ASSERT_TRUE(fFile->discardChanges());
  EXPECT_EQ(fFile->dirtyPageCount(), 0u);
  EXPECT_EQ(OdbTest::readFile(fPath), before);
  // Read-only again: the next write to a discarded page is reported again.
  page(1)[18] = 'y';
  page(1)[19] = 'z';
  ASSERT_EQ(fHandler.fPages.size(), firstEvents + 1);
  EXPECT_EQ(fHandler.fPages.back(), page(1));
}

TEST_F(MapFileTest, GrownPagesAreWrittenByTheNextFlushUntouched) {
  makeFile(2);
  EXPECT_TRUE(fFile->setSize(kPage));  // smaller: nothing changes
  EXPECT_EQ(fFile->getSize(), 2 * kPage);
  ASSERT_TRUE(fFile->setSize(5 * kPage + 1));
  EXPECT_EQ(fFile->getSize(), 6 * kPage);
  EXPECT_EQ(fFile->prefix()->size, 6 * kPage);
  EXPECT_EQ(fHandler.fPages.size(), 1u);  // the prefix write on page 0
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory());
  EXPECT_TRUE(fFile->setSize(fFile->getMappedSize() + 1));  // the mapping grows with it
}

TEST_F(MapFileTest, FailedPageWriteKeepsItsDirtyBit) {
  makeFile(8);
  page(1)[0] = 'a';
  page(3)[0] = 'b';
  page(5)[0] = 'c';
  MapFile::setFailAfterPageWrites(1);
  EXPECT_FALSE(fFile->flush());
  EXPECT_EQ(fFile->dirtyPageCount(), 2u);
  EXPECT_TRUE(fFile->isDirtyPage(3));
  EXPECT_TRUE(fFile->isDirtyPage(5));
  auto bytes = OdbTest::readFile(fPath);
  EXPECT_EQ(bytes[1 * kPage], 'a');
  EXPECT_NE(bytes[3 * kPage], 'b');

  MapFile::setFailAfterPageWrites(-1);
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory());
}

TEST_F(MapFileTest, ErrorCallbackAnsweringTrueRetriesTheWrite) {
  makeFile(4);
  page(2)[0] = 'q';
  struct Seen {
    int calls = 0;
    int code = 0;
    std::string message;
  } seen;
  fFile->setErrorCallback(&seen, [](void* user, MapFile*, int code, const Vexil::String::String& message) {
    auto* s = static_cast<Seen*>(user);
    ++s->calls;
    s->code = code;
    s->message = message.c_str();
    MapFile::setFailAfterPageWrites(-1);  // the disk recovers
    return true;
  });
  MapFile::setFailAfterPageWrites(0);
  ASSERT_TRUE(fFile->flush());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.code, 4);
  EXPECT_EQ(seen.message.rfind("Can't write to file " + fPath + ". ", 0), 0u) << seen.message;
  EXPECT_TRUE(fileEqualsMemory());
}

TEST_F(MapFileTest, StraddlingStoreReportsBothPages) {
  makeFile(8);
  struct __attribute__((packed)) Unaligned {
    std::uint64_t value;
  };
  auto* across = reinterpret_cast<volatile Unaligned*>(page(3) - 4);
  across->value = 0x1122334455667788ull;
  ASSERT_EQ(fHandler.fPages.size(), 2u);
  const std::uint64_t stored = across->value;
  EXPECT_EQ(stored, 0x1122334455667788ull);

  page(5)[0] = 1;  // page 5 writable, page 6 protected
  auto* next = reinterpret_cast<volatile Unaligned*>(page(6) - 4);
  next->value = 42;
  ASSERT_EQ(fHandler.fPages.size(), 4u);
  EXPECT_EQ(fHandler.fPages.back(), page(6));
}

TEST_F(MapFileTest, PlainDispatchHandlesOnlyWritesInsideTheRange) {
  makeFile(4);
  AccessViolationRecord write{true, 1, page(2) + 10};
  EXPECT_EQ(AccessViolationEntry::dispatch(write), kContinueExecution);
  ASSERT_EQ(fHandler.fPages.size(), 1u);
  page(2)[10] = 7;  // already writable: no second event
  EXPECT_EQ(fHandler.fPages.size(), 1u);

  AccessViolationRecord other{false, 1, page(3)};
  AccessViolationRecord read{true, 0, page(3)};
  AccessViolationRecord outside{true, 1, base() + fFile->getMappedSize()};
  EXPECT_EQ(AccessViolationEntry::dispatch(other), kContinueSearch);
  EXPECT_EQ(AccessViolationEntry::dispatch(read), kContinueSearch);
  EXPECT_EQ(AccessViolationEntry::dispatch(outside), kContinueSearch);
  EXPECT_EQ(fFile->takePendingError().stage, MapFile::kReadFault);
  EXPECT_EQ(fHandler.fPages.size(), 1u);
}

TEST_F(MapFileTest, PrefaultLetsTheKernelFillAProtectedPage) {
  makeFile(4);
  const std::string source = fDir.file("source");
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "hello", 5), 5);
    ::close(fd);
  }
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pread(fd, page(2) + 100, 5, 0), -1);  // the kernel does not fault for us
  EXPECT_EQ(errno, EFAULT);
  prefaultForWrite(page(2) + 100, 5);
  EXPECT_EQ(::pread(fd, page(2) + 100, 5, 0), 5);
  ::close(fd);
  EXPECT_EQ(std::memcmp(page(2) + 100, "hello", 5), 0);
  ASSERT_EQ(fHandler.fPages.size(), 1u);
  EXPECT_EQ(fHandler.fPages[0], page(2));
}

TEST_F(MapFileTest, SecondOpenerOfTheFileIsRefused) {
  MapFile second(Vexil::String::String(fPath), 0, 1u << 20);
  EXPECT_FALSE(second.open());
  EXPECT_EQ(second.lastError(), EWOULDBLOCK);
}

// A file held a moment longer by an ended process is got once it is let
// go; any other failure is told at once, as it came.
TEST(HeldByAnEndedProcess, TheOpenIsTriedAgainOnlyWhileTheFileIsHeld) {
  const struct {
    const char* name;
    int error;
    bool got;
    int attempts;
  } cases[] = {{"held (lock refused)", EWOULDBLOCK, true, 3},
               {"held (open refused)", EBUSY, true, 3},
               {"no right", EACCES, false, 1},
               {"missing", ENOENT, false, 1}};
  for (const auto& c : cases) {
    int attempts = 0;
    const bool got = retryWhileHeldByAnEndedProcess([&] {
      if (++attempts == 3) return true;
      errno = c.error;
      return false;
    });
    EXPECT_EQ(got, c.got) << c.name;
    EXPECT_EQ(attempts, c.attempts) << c.name;
    if (!got) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
}

TEST_F(MapFileTest, ReopenUsesTheRecordedBaseUnlessItIsTaken) {
  makeFile(3);
  const ArenaAddr recorded = Arena::toAddr(base());
  fFile->prefix()->baseAddress = recorded;
  ASSERT_TRUE(fFile->flush());
  const std::uint32_t mapped = fFile->getMappedSize();
  ASSERT_TRUE(fFile->close());

  ASSERT_TRUE(fFile->open());
  EXPECT_EQ(Arena::toAddr(base()), recorded);
  EXPECT_EQ(fFile->getSize(), 3 * kPage);
  EXPECT_TRUE(fFile->isValidHeader());
  ASSERT_TRUE(fFile->close());

  ASSERT_EQ(Arena::reserveSlots(recorded, mapped), recorded);
  ASSERT_TRUE(fFile->open());
  EXPECT_NE(Arena::toAddr(base()), recorded);
  EXPECT_EQ(Arena::toAddr(base()) % VIRTUAL_ALLOCATION_GRANULARITY, 0u);
  EXPECT_TRUE(fileEqualsMemory());
  Arena::releaseSlots(recorded, mapped);
}

TEST(MapFileDeathTest, WriteOutsideEveryRangeKillsTheProcess) {
  OdbTest::TempDir dir;
  MapFile file(Vexil::String::String(dir.file("d.odb")), 0, 1u << 20);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.setSize(2 * kPage));
  ASSERT_TRUE(file.flush());
  char* beyond = static_cast<char*>(file.getBase()) + file.getMappedSize();
  EXPECT_EXIT(*reinterpret_cast<volatile char*>(beyond) = 1, ::testing::KilledBySignal(SIGSEGV), "");
  char* volatile unmapped = reinterpret_cast<char*>(std::uintptr_t(8));  // outside the arena
  EXPECT_EXIT(*unmapped = 1, ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(MapFileDeathTest, RefusedWriteFaultKillsTheProcess) {
  OdbTest::TempDir dir;
  MapFile file(Vexil::String::String(dir.file("d.odb")), 0, 1u << 20);
  RecordingHandler refusing(4);
  refusing.fAnswer = false;
  file.setWriteAccessHandler(&refusing);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.setSize(2 * kPage));
  ASSERT_TRUE(file.flush());
  char* protectedPage = static_cast<char*>(file.getBase()) + kPage;
  EXPECT_EXIT(*reinterpret_cast<volatile char*>(protectedPage) = 1, ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(MapFileTest, MissingPagesAtTheEndReadAsZeros) {
  makeFile(4);
  ASSERT_TRUE(fFile->close());
  ASSERT_EQ(::truncate(fPath.c_str(), kPage), 0);  // cut short after the prefix page
  ASSERT_TRUE(fFile->open());
  EXPECT_EQ(fFile->getSize(), 4 * kPage);
  EXPECT_EQ(page(3)[100], 0);
  EXPECT_EQ(OdbTest::readFile(fPath).size(), 4 * kPage);
}

// The kernel does not fault a protected page in for read() or recv(): it
// answers EFAULT. The library's reads touch storage pages first.
TEST_F(MapFileTest, LibraryReadsFillProtectedStorageMemory) {
  using namespace Vexil::BinFiles;
  makeFile(4);
  const Vexil::String::String source(fDir.file("source.bin").c_str());
  std::vector<char> bytes(2 * kPage + 100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  {
    DiskFile out(source, kGenericWrite, kCreateAlways, kShareNone);
    ASSERT_TRUE(out.open());
    ASSERT_EQ(out.write(bytes.data(), int(bytes.size())), int(bytes.size()));
  }
  DiskFile in(source, kGenericRead, kOpenExisting, kShareRead);
  ASSERT_TRUE(in.open());
  char* target = page(1) + 50;  // straddles three protected pages
  ASSERT_EQ(in.read(target, int(bytes.size())), int(bytes.size()));
  EXPECT_EQ(std::memcmp(target, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(fHandler.fPages.size(), 3u);

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Vexil::Net::SocksDataSocket socket(new Vexil::Net::SocksSocketConnection(pair[0], nullptr, "pair"));
  ASSERT_EQ(::write(pair[1], "storage", 7), 7);
  ASSERT_TRUE(fFile->flush());  // protected again
  EXPECT_EQ(socket.read(page(2), 7, false), 7);
  EXPECT_EQ(std::memcmp(page(2), "storage", 7), 0);
  ::close(pair[1]);
}

// Flush and discard leave every page below the used size read-only again,
// whatever the spread of the dirty pages (single pages, runs, gaps wider
// than one protection call covers, the last page), and the pages beyond
// the used size writable without events.
TEST_F(MapFileTest, EveryPageIsProtectedAgainWhateverTheSpreadOfDirtyPages) {
  constexpr std::uint32_t kPages = 3000;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pages;
    bool discard;
  };
  std::vector<std::uint32_t> everySeventh;
  for (std::uint32_t i = 1; i < kPages; i += 7) everySeventh.push_back(i);
  const Case cases[] = {
      {"one page", {1}, false},
      {"two far apart", {1, kPages - 1}, false},
      {"runs and a wide gap", {1, 2, 3, 4, 600, 601, 1500, kPages - 2, kPages - 1}, false},
      {"every seventh", everySeventh, false},
      {"discard, runs and a wide gap", {2, 3, 900, kPages - 1}, true},
  };
  makeFile(kPages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t i : c.pages) page(i)[9] = static_cast<char>(i + 1);
    ASSERT_TRUE(c.discard ? fFile->discardChanges() : fFile->flush());
    EXPECT_EQ(fFile->dirtyPageCount(), 0u);
    fHandler.fPages.clear();
    for (std::uint32_t i = 1; i < kPages; ++i) page(i)[10] = 'w';
    EXPECT_EQ(fHandler.fPages.size(), kPages - 1) << "a page stayed writable";
    page(kPages)[0] = 'x';  // beyond the used size: never tracked
    EXPECT_EQ(fHandler.fPages.size(), kPages - 1);
    ASSERT_TRUE(fFile->flush());
    EXPECT_TRUE(fileEqualsMemory());
    fHandler.fPages.clear();
  }
}

namespace map_file_tests {

// Bounded busy wait, usable inside the fault handler.
bool waitUntil(const std::atomic<bool>& flag) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (!flag.load()) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 20) return false;
    ::sched_yield();
  }
  return true;
}

// Holds the first write-access event until a second thread has tried to
// write the same page, then copies the page as the before-image.
class HoldingHandler : public MapFile::WriteAccessHandler {
public:
  bool onWriteAccess(MapFile*, void*, void* page, std::uint32_t pageSize) override {
    if (fEvents.fetch_add(1) == 0) {
      fHolding.store(true);
      if (!waitUntil(fOtherTried)) fTimedOut.store(true);
      std::memcpy(fImage, page, pageSize);
    }
    return true;
  }
  static void onWriteFault(void* user, void*) {
    auto* self = static_cast<HoldingHandler*>(user);
    // The first fault is the holder's own; the next one the other thread's.
    if (self->fFaults.fetch_add(1) >= 1) self->fOtherTried.store(true);
  }
  std::atomic<int> fEvents{0};
  std::atomic<int> fFaults{0};
  std::atomic<bool> fHolding{false};
  std::atomic<bool> fOtherTried{false};
  std::atomic<bool> fTimedOut{false};
  char fImage[kPage] = {};
};

}  // namespace map_file_tests

// A thread writing a page while another thread's first write to it is in
// the handler must not change the before-image the handler takes: it waits
// for the handler, and its write lands after it.
TEST_F(MapFileTest, BeforeImageIsTakenBeforeAnotherThreadCanWriteThePage) {
  makeFile(4);
  HoldingHandler holding;
  fFile->setWriteAccessHandler(&holding);
  MapFile::setWriteFaultObserver(&HoldingHandler::onWriteFault, &holding);
  const char original = page(2)[100];

  std::thread other([&] {
    if (!waitUntil(holding.fHolding)) return;
    page(2)[100] = 'B';
    holding.fOtherTried.store(true);  // a write that did not fault ends the hold too
  });
  page(2)[0] = 'A';
  other.join();
  MapFile::setWriteFaultObserver(nullptr, nullptr);
  fFile->setWriteAccessHandler(&fHandler);

  EXPECT_FALSE(holding.fTimedOut.load());
  EXPECT_EQ(holding.fEvents.load(), 1);
  EXPECT_EQ(holding.fImage[100], original) << "the other thread's write reached the before-image";
  EXPECT_EQ(holding.fImage[0], original);
  EXPECT_EQ(page(2)[0], 'A');
  EXPECT_EQ(page(2)[100], 'B');
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory());
}

namespace map_file_tests {

// Lets another thread store into a page flush has just written, and holds
// flush until that store either faulted or went through.
struct StoreDuringFlush {
  char* target = nullptr;
  std::atomic<bool> go{false};
  std::atomic<bool> faulted{false};
  std::atomic<bool> stored{false};
  std::atomic<bool> timedOut{false};

  static void onPageWrite(void* user, std::uint32_t) {
    auto* self = static_cast<StoreDuringFlush*>(user);
    if (self->go.exchange(true)) return;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (!self->faulted.load() && !self->stored.load()) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec > 20) {
        self->timedOut.store(true);
        return;
      }
      ::sched_yield();
    }
  }
  static void onWriteFault(void* user, void*) { static_cast<StoreDuringFlush*>(user)->faulted.store(true); }
};

}  // namespace map_file_tests

// A store another thread makes while flush writes the pages must reach the
// file with the next flush: the page it lands in is read-only by then, so
// the store faults, waits for the flush and dirties the page again.
TEST_F(MapFileTest, AStoreDuringAFlushReachesTheFileWithTheNextOne) {
  makeFile(4);
  page(2)[0] = 'A';
  StoreDuringFlush during;
  during.target = &page(2)[200];
  std::thread other([&] {
    if (!waitUntil(during.go)) return;
    *during.target = 'B';
    during.stored.store(true);
  });
  MapFile::setWriteFaultObserver(&StoreDuringFlush::onWriteFault, &during);
  MapFile::setPageWriteObserver(&StoreDuringFlush::onPageWrite, &during);
  const bool flushed = fFile->flush();
  other.join();
  MapFile::setPageWriteObserver(nullptr, nullptr);
  MapFile::setWriteFaultObserver(nullptr, nullptr);

  ASSERT_TRUE(flushed);
  EXPECT_FALSE(during.timedOut.load());
  EXPECT_TRUE(during.faulted.load()) << "the store went into a page that was still writable";
  EXPECT_EQ(page(2)[200], 'B');
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory()) << "the store never reached the file";
}
