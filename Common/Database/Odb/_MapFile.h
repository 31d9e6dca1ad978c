// One storage file presented as memory at a 1 MB-aligned base inside the
// arena. The file is mapped private and read-only; the first write to a page
// after a flush faults and is reported once through the write-access event,
// then the page is made writable and marked dirty. flush protects the dirty
// pages again and then writes them back, except the pages it keeps writable
// for an owner that takes their before-images itself (setKeepPages);
// discardChanges protects them without writing.
//
// Every file starts with the prefix {u32 base address, u32 used size}; the
// rest belongs to the owner.
//
// A file grows in place: the mapping takes the free slots of the arena
// after it, up to the file's size limit. Its page sets span that limit from
// the open on, so growing never moves what the fault handler reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "_Arena.h"
#include "_BitSet.h"
#include "_FaultHook.h"
#include "_string.h"
#include "_synchro.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
struct MapFilePrefix {
  ArenaAddr baseAddress;  // where the file was last placed; 0 in a new file
  std::uint32_t size;     // used size, a multiple of the page size
};
#pragma pack(pop)
static_assert(sizeof(MapFilePrefix) == 8);

class MapFile : public AccessViolationEntry::AccessViolationHandler {
public:
  class WriteAccessHandler;
  class WriteAccessEventBase
      : public EventSupport::SingleEventBase<WriteAccessEventBase, WriteAccessHandler> {};
  using WriteAccessEvent = WriteAccessEventBase;

  class WriteAccessHandler : public EventSupport::EventHandler<WriteAccessEventBase> {
  public:
    // Runs inside the fault handler before the page becomes writable, so
    // the page holds its before-image even while other threads write to
    // it (they fault and wait for this one): async-signal-safe code only
    // (no allocation, tracing, exceptions or events). The handler must not
    // write to the page. True lets the write go on.
    virtual bool onWriteAccess(MapFile* sender, void* address, void* page, std::uint32_t pageSize) = 0;
  };

  // Asked whether a failed page write is tried again (true). Code 4: a page
  // could not be written to the file.
  using ErrorCallback = bool (*)(void* user, MapFile* file, int code, const String::String& message);

  // A failure inside the fault handler, kept for the next call.
  enum PendingStage { kNoError = 0, kUnprotectFailed = 1, kReadFault = 2, kReprotectFailed = 3 };
  struct PendingError {
    int stage = kNoError;
    int error = 0;
    void* page = nullptr;
  };

  // Why the last growth of the mapping was refused.
  enum GrowthRefusal {
    kGrowthAllowed = 0,
    kAtSizeLimit = 1,     // the file's size limit (its format's)
    kNoAddressSpace = 2,  // the arena slots after the mapping are taken
  };
  // The largest size a file may grow to unless its owner sets less: 2 GiB
  // less a slot (offsets inside a file stay positive 32-bit numbers).
  static constexpr std::uint32_t kDefaultSizeLimit = 0x7FF00000u;

  // Called after the mapping grew by [start, start + size), before the
  // grown range is used.
  using GrowthCallback = void (*)(void* user, MapFile* file, void* start, std::uint32_t size);

  // maxFileSize: the mapping an open makes at least (twice the file's size
  // when that is more), rounded to slots.
  MapFile(const String::String& fileName, std::uint32_t maxLockedPages, std::uint32_t maxFileSize);
  // Closes the file when still open (never flushes).
  ~MapFile() override;

  bool open();
  bool close();
  bool isOpen() const noexcept { return fFd >= 0; }

  void* getBase() const noexcept { return fBase; }
  std::uint32_t getSize() const noexcept { return fSize.load(std::memory_order_relaxed); }
  std::uint32_t getPageSize() const noexcept { return fPageSize; }
  std::uint32_t getMappedSize() const noexcept { return fMappedSize.load(std::memory_order_relaxed); }
  std::uint32_t getMaxFileSize() const noexcept { return fMaxFileSize; }
  // The size the file may grow to (set before the open; at least a slot).
  void setSizeLimit(std::uint32_t bytes) noexcept;
  std::uint32_t getSizeLimit() const noexcept { return fSizeLimit; }
  // The share of room to grow its placement leaves the file against its
  // neighbours' (set before the open; 1 by default).
  void setGrowthWeight(std::uint8_t weight) noexcept { fGrowthWeight = weight ? weight : 1; }
  // Pages the page sets span while open: those of the size limit (or of
  // the mapping, when an existing file was mapped larger).
  std::uint32_t pageSpan() const noexcept { return fPageSpan; }
  // Bytes the used size can still grow by now: up to the size limit,
  // through the mapping and the free slots after it. Safe to call from
  // any thread while the file is open.
  std::uint64_t growthRoom() const;
  GrowthRefusal growthRefusal() const noexcept { return fGrowthRefusal; }
  // Returns and clears the reason of the last refused growth.
  GrowthRefusal takeGrowthRefusal() noexcept {
    const GrowthRefusal r = fGrowthRefusal;
    fGrowthRefusal = kGrowthAllowed;
    return r;
  }
  void setGrowthCallback(void* user, GrowthCallback callback) {
    fGrowthUser = user;
    fGrowthCallback = callback;
  }
  const String::String& getFileName() const noexcept { return fFileName; }
  // errno of the last failed call.
  int lastError() const noexcept { return fLastError; }
  // The size the file's header records when the last open failed on it:
  // beyond the file and more than can be mapped (the header is damaged);
  // 0 when the open did not fail so.
  std::uint32_t badRecordedSize() const noexcept { return fBadRecordedSize; }
  MapFilePrefix* prefix() const noexcept { return static_cast<MapFilePrefix*>(fBase); }

  // Never shrinks. Above the mapped size the mapping grows first; false
  // (and growthRefusal) when it cannot.
  bool setSize(std::uint32_t newSize);
  // setSize for a size that may pass 32 bits (refused as above the limit).
  bool growTo(std::uint64_t newSize);
  bool grow(std::uint32_t delta) { return growTo(std::uint64_t(fSize) + delta); }
  bool isValidHeader() const;

  bool flush();
  bool discardChanges();

  // The changed pages' bytes as of one moment, for a write made later
  // without holding up the threads that go on changing pages.
  struct PageCopy {
    struct Kept {
      std::uint32_t page;
      std::uint64_t at;  // its bytes in `bytes`
    };
    std::vector<std::uint32_t> runs;  // first page, page count; in pairs
    std::vector<char> bytes;          // the runs' pages, in order
    std::vector<Kept> kept;           // copied pages that stay kept
    void clear() {
      runs.clear();
      bytes.clear();
      kept.clear();
    }
    std::size_t runCount() const { return runs.size() / 2; }
  };
  // Copies the dirty pages into `into`, except the kept pages in `carried`
  // (sorted; they still equal the bytes last copied, stay kept and are not
  // written again). Up to `keep` pages, the carried ones counted, stay
  // writable, dirty and kept: their images for the next write are the
  // copied bytes (into.kept), so a store racing the copy differs from its
  // image and is written next time. The other copied pages are made
  // read-only before they are copied and then clean: a store after this
  // faults and is logged as a first write again. False when a protection
  // change fails (the pages stay dirty).
  bool copyDirtyPages(PageCopy& into, std::uint32_t keep = 0, const std::vector<std::uint32_t>& carried = {});
  // Ends the keeping of the given kept pages (sorted): they are made
  // read-only and stay dirty until markClean. False when a protection
  // change fails.
  bool unkeepPages(const std::vector<std::uint32_t>& pages);
  // A dirty, read-only page whose bytes are on the file: clean again.
  void markClean(std::uint32_t index) noexcept;
  // Writes one run of a copy to the file; false on failure (lastError).
  // askToRetry: a failed write is tried again while the error callback
  // answers true.
  bool writeCopyRun(const PageCopy& copy, std::size_t run, bool askToRetry = false);
  // fdatasync of the file; false on failure (lastError).
  bool syncFile();
  // Holds first writes to this file: they fault and wait in the handler
  // until releaseFirstWrites (nests; the holding thread's own faults pass).
  void holdFirstWrites() { fFileLock.enter(); }
  void releaseFirstWrites() { fFileLock.leave(); }
  // The file's own bytes: pages reach the file only through flush, so these
  // are the last flushed (committed) contents. Bytes past the file's end
  // read as zero; false when the read fails.
  bool readFlushed(std::uint64_t offset, void* buffer, std::uint32_t length) const;
  // Private pages reach the file only through flush, so nothing needs to be
  // kept resident: both answer true.
  bool lockPage(void* page);
  bool unlockAllPages();

  void setErrorCallback(void* user, ErrorCallback callback) {
    fErrorUser = user;
    fErrorCallback = callback;
  }
  void setWriteAccessHandler(WriteAccessHandler* handler) { fWriteAccessEvent.setHandler(handler); }
  WriteAccessEvent& writeAccessEvent() noexcept { return fWriteAccessEvent; }

  bool onAccessViolation(int kind, void* address) override;

  bool isDirtyPage(std::uint32_t index) const noexcept { return fDirtyPages.inRange(index) && fDirtyPages.test(index); }
  std::uint32_t dirtyPageCount() const noexcept { return fDirtyPages.count(); }

  // Kept pages: a flush leaves up to n of the pages it wrote writable (and
  // dirty) instead of protecting them, for an owner that takes their
  // before-images (the bytes just written) for the next transaction right
  // away. A page written in every transaction then costs no fault and no
  // protection change. 0 (the default): every written page is protected.
  void setKeepPages(std::uint32_t n) noexcept { fKeepLimit = n; }
  std::uint32_t keepPages() const noexcept { return fKeepLimit; }
  bool isKeptPage(std::uint32_t index) const noexcept { return fKeptPages.inRange(index) && fKeptPages.test(index); }
  std::uint32_t keptPageCount() const noexcept { return fKeptPages.count(); }
  bool hasKeptPages() const noexcept { return fKeptPages.any(); }
  // Calls f(index) for each kept page, in order.
  template <class F>
  void forEachKeptPage(F&& f) const {
    for (std::uint32_t i = fKeptPages.firstSet(); i != BitSet::npos; i = fKeptPages.nextSet(i)) f(i);
  }
  // Ends the keeping of every kept page: the pages in `unchanged` (null:
  // all) are protected and clean again, the others stay ordinary dirty
  // pages. False when a protection change fails (the pages stay dirty).
  bool releaseKeptPages(const BitSet* unchanged);
  // Returns and clears the kept fault-handler failure.
  PendingError takePendingError() noexcept;

#ifdef ODB_TEST_HOOKS
  // Page writes of flush fail with EIO after n more pages; negative: never.
  static void setFailAfterPageWrites(int n) noexcept;
  // Called inside the fault handler for every write fault in a map file,
  // before the file lock is taken (async-signal-safe code only); null: none.
  using WriteFaultObserver = void (*)(void* user, void* address);
  static void setWriteFaultObserver(WriteFaultObserver observer, void* user) noexcept;
  // Called by flush after each run of pages is on the file, with the file
  // lock held; null: none.
  using PageWriteObserver = void (*)(void* user, std::uint32_t firstPage);
  static void setPageWriteObserver(PageWriteObserver observer, void* user) noexcept;
#endif

private:
  bool handleWriteFault(std::uint32_t index, void* address) noexcept;
  // Grows the mapping in place to hold `needed` bytes: twice its size where
  // the limit and the free slots allow, at least what is needed.
  bool extendMapping(std::uint64_t needed);
  void keepPendingError(int stage, int error, void* page) noexcept;
  void reportPendingError();
  bool writePages(std::uint32_t first, std::uint32_t count);
  bool writeBytes(const char* data, std::uint64_t offset, std::uint64_t length, std::uint64_t pages);
  bool protectPages(std::uint32_t first, std::uint32_t count, int protection);
  // Makes the dirty pages below `pages` that are not kept read-only again,
  // in as few calls as their spread allows; clearDirtyPages then clears
  // their bits.
  bool protectDirtyPages(std::uint32_t pages);
  // The written pages below `pages` that the next flush keeps.
  void chooseKeptPages(std::uint32_t pages) noexcept;
  void clearDirtyPages(std::uint32_t pages) noexcept;
  void releaseMapping();
  void syncDirectory();
  void closeHandle();

  WriteAccessEvent fWriteAccessEvent;
  String::String fFileName;
  int fFd = -1;
  int fLastError = 0;
  std::uint32_t fBadRecordedSize = 0;
  // The file's size before the open extended it to its recorded size, kept
  // until a page is written.
  static constexpr std::uint64_t kNoSizeBeforeOpen = ~std::uint64_t(0);
  std::uint64_t fSizeBeforeOpen = kNoSizeBeforeOpen;
  std::uint32_t fMaxFileSize;
  std::uint32_t fSizeLimit = kDefaultSizeLimit;
  std::uint8_t fGrowthWeight = 1;
  std::uint32_t fPageSpan = 0;
  GrowthRefusal fGrowthRefusal = kGrowthAllowed;
  void* fGrowthUser = nullptr;
  GrowthCallback fGrowthCallback = nullptr;
  // Read unlocked by growthRoom; changed by its owner.
  std::atomic<std::uint32_t> fSize{0};
  // Read unlocked by the fault handler; grows under the file lock.
  std::atomic<std::uint32_t> fMappedSize{0};
  std::uint32_t fPageSize;
  std::uint32_t fMaxLockedPages;
  void* fBase = nullptr;
  BitSet fDirtyPages;
  // Writable across a flush; a subset of fDirtyPages.
  BitSet fKeptPages;
  // copyDirtyPages' choice of pages to keep, its memory kept between calls.
  std::vector<std::uint32_t> fChosenPages;
  std::uint32_t fKeepLimit = 0;
  // Pages went to the file since its last successful fdatasync.
  bool fUnsynced = false;
  AccessViolationEntry fEntry;
  void* fErrorUser = nullptr;
  ErrorCallback fErrorCallback = nullptr;
  Synchro::CondCriticalSectionObject<1> fFileLock;

  std::atomic<int> fPendingStage{kNoError};
  int fPendingErrno = 0;
  void* fPendingPage = nullptr;
};

}  // namespace Vexil::Odb
