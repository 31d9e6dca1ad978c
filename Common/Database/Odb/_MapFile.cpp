#include "_MapFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/_platform.h"
#include "_HeldByAnEndedProcess.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

constexpr std::uint32_t kAllocationGranularity = 0x10000;
// The largest mapped size the arena can hold next to slot 0.
constexpr std::uint64_t kMaxMappedSize = kArenaSize - VIRTUAL_ALLOCATION_GRANULARITY;

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

const char* errorText(int error, String::String& keep) {
  keep = Win32Platform::lastErrorText(error);
  return keep.c_str();
}

#ifdef ODB_TEST_HOOKS
std::atomic<int> gFailAfterPageWrites{-1};
std::atomic<MapFile::WriteFaultObserver> gWriteFaultObserver{nullptr};
std::atomic<void*> gWriteFaultObserverUser{nullptr};
std::atomic<MapFile::PageWriteObserver> gPageWriteObserver{nullptr};
std::atomic<void*> gPageWriteObserverUser{nullptr};
#endif

// Dirty runs closer than this many clean pages are re-protected by one
// call: walking the clean pages' entries costs less than another call with
// its own TLB flush on every CPU the process ran on.
constexpr std::uint32_t kProtectGapPages = 512;

}  // namespace

#ifdef ODB_TEST_HOOKS
void MapFile::setFailAfterPageWrites(int n) noexcept { gFailAfterPageWrites.store(n); }
void MapFile::setWriteFaultObserver(WriteFaultObserver observer, void* user) noexcept {
  gWriteFaultObserverUser.store(user);
  gWriteFaultObserver.store(observer);
}

void MapFile::setPageWriteObserver(PageWriteObserver observer, void* user) noexcept {
  gPageWriteObserverUser.store(user);
  gPageWriteObserver.store(observer);
}
#endif

MapFile::MapFile(const String::String& fileName, std::uint32_t maxLockedPages, std::uint32_t maxFileSize)
    : fFileName(fileName),
      fMaxFileSize(maxFileSize),
      fPageSize(static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE))),
      fMaxLockedPages(maxLockedPages),
      fEntry(this) {
  // The page log, the id-map growth and the new-file size assume 4 KB pages.
  VEXIL_ASSERT(fPageSize == 4096, "MPF: page size must be 4096");
  // Nothing is locked resident: private pages reach the file only by flush.
  fMaxLockedPages = 0;
  const std::uint64_t freeSpace = Arena::largestFreeRange();
  if (freeSpace < fMaxFileSize) {
    fMaxFileSize = static_cast<std::uint32_t>(freeSpace / kAllocationGranularity * kAllocationGranularity);
    VTRACE(1, "MPF: Set maxFileSize to %lu bytes", static_cast<unsigned long>(fMaxFileSize));
  } else {
    fMaxFileSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(roundUp(fMaxFileSize, kAllocationGranularity), kMaxMappedSize));
  }
}

MapFile::~MapFile() {
  if (isOpen()) close();
}

bool MapFile::open() {
  VEXIL_ASSERT(!fFileName.isEmpty(), "MPF: Open, File name not specified.");
  VEXIL_ASSERT(!isOpen(), "MPF: Open, file already open.");
  String::String text;
  fLastError = 0;
  fBadRecordedSize = 0;

  fFd = ::open(fFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fFd < 0) {
    fLastError = errno;
    VTRACE(1, "MPF: Failed to open file '%s': %s", fFileName.c_str(), errorText(fLastError, text));
    return false;
  }
  // One user per file: a second process or storage is refused here.
  if (!retryWhileHeldByAnEndedProcess([&] { return ::flock(fFd, LOCK_EX | LOCK_NB) == 0; })) {
    fLastError = errno;
    VTRACE(1, "MPF: Failed to open file '%s': %s", fFileName.c_str(), errorText(fLastError, text));
    closeHandle();
    return false;
  }

  MapFilePrefix head{0, 0};
  ssize_t got;
  do {
    got = ::pread(fFd, &head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got != 0 && got != static_cast<ssize_t>(sizeof head)) {
    fLastError = got < 0 ? errno : EIO;
    VTRACE(1, "MPF: Failed to read file: %s", errorText(fLastError, text));
    closeHandle();
    return false;
  }
  if (got == 0) {
    head = MapFilePrefix{0, 0};
    syncDirectory();  // a new file's name must survive a crash too
  }

  const std::uint64_t size = roundUp(head.size, fPageSize);
  struct stat st {};
  if (::fstat(fFd, &st) != 0) {
    fLastError = errno;
    VTRACE(1, "MPF: Failed to read file: %s", errorText(fLastError, text));
    closeHandle();
    return false;
  }
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t mapped = fMaxFileSize;
  if (fMaxFileSize / 2 < size) mapped = 2 * size;
  // Within the size limit, unless the file holds more already.
  mapped = std::max(std::min(mapped, std::uint64_t(fSizeLimit)), size);
  mapped = std::max<std::uint64_t>(roundUp(mapped, VIRTUAL_ALLOCATION_GRANULARITY), VIRTUAL_ALLOCATION_GRANULARITY);
  // The range is taken before the file is touched: a size no mapping can
  // hold, or beyond the file and its size limit, refuses the open and
  // leaves the file as it is. It is placed with room to grow after it.
  const bool beyondLimit = size > fSizeLimit && size > fileSize;
  const ArenaAddr at =
      mapped > kMaxMappedSize || beyondLimit ? 0 : Arena::placeSlots(head.baseAddress, mapped, fGrowthWeight);
  if (!at) {
    fLastError = ENOMEM;
    // A size beyond the file that cannot be mapped is the header's damage.
    if (size > fileSize) fBadRecordedSize = head.size;
    VTRACE(1, "MPF: Failed to virtual alloc %llu bytes for '%s' (recorded size %u, file %llu bytes)",
           static_cast<unsigned long long>(mapped), fFileName.c_str(), head.size,
           static_cast<unsigned long long>(fileSize));
    closeHandle();
    return false;
  }
  // Pages missing at the end read as zeros (a crash while a grown file was
  // flushed); mapped beyond the end of the file they would raise SIGBUS.
  // Unless a page is written, close gives the file its size back: a refused
  // open leaves it as it found it.
  if (fileSize < size) {
    VTRACE(1, "MPF: File '%s' is shorter than its recorded size %u", fFileName.c_str(), head.size);
    if (::ftruncate(fFd, static_cast<off_t>(size)) != 0) {
      fLastError = errno;
      VTRACE(1, "MPF: Failed to extend file: %s", errorText(fLastError, text));
      Arena::releaseSlots(at, mapped);
      closeHandle();
      return false;
    }
    fSizeBeforeOpen = fileSize;
  }
  if (head.baseAddress && head.baseAddress != at)
    VTRACE(1, "MPF: Failed to virtual alloc at address %p: %s", Arena::toPtr(head.baseAddress), "range in use");
  auto* base = static_cast<char*>(Arena::toPtr(at));
  VTRACE(2, "MPF: Virtual allocate at address=%p sz=%u", static_cast<void*>(base), static_cast<unsigned>(mapped));

  bool ok = true;
  if (size > 0 && ::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fFd, 0) == MAP_FAILED) {
    fLastError = errno;
    VTRACE(1, "MPF: Failed to map view of file on address %p: %s", static_cast<void*>(base), errorText(fLastError, text));
    ok = false;
  }
  // Beyond the used end: writable without tracking until setSize takes it in.
  if (ok && mapped > size && ::mmap(base + size, mapped - size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == MAP_FAILED) {
    fLastError = errno;
    VTRACE(1, "MPF: Failed to map view of file on address %p: %s", static_cast<void*>(base + size),
           errorText(fLastError, text));
    ok = false;
  }
  fBase = base;
  fMappedSize.store(static_cast<std::uint32_t>(mapped), std::memory_order_relaxed);
  if (!ok) {
    releaseMapping();
    closeHandle();
    return false;
  }
  fSize = static_cast<std::uint32_t>(size);
  fGrowthRefusal = kGrowthAllowed;
  fPageSpan = static_cast<std::uint32_t>(std::max<std::uint64_t>(mapped, fSizeLimit) / fPageSize);
  fDirtyPages.resize(0, fPageSpan - 1);
  fDirtyPages.clearAll();
  fKeptPages.resize(0, fPageSpan - 1);
  fKeptPages.clearAll();
  fPendingStage.store(kNoError);

  FaultHook::install();
  fEntry.setRange(base, base + mapped);
  return true;
}

void MapFile::releaseMapping() {
  if (!fBase) return;
  // The range goes back to the arena's reservation, never to the system.
  const std::uint32_t mapped = getMappedSize();
  ::mmap(fBase, mapped, PROT_NONE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  Arena::releaseSlots(Arena::toAddr(fBase), mapped);
  fBase = nullptr;
  fMappedSize.store(0, std::memory_order_relaxed);
  fSize = 0;
}

void MapFile::setSizeLimit(std::uint32_t bytes) noexcept {
  VEXIL_ASSERT(!isOpen(), "MPF: the size limit is set before the open");
  fSizeLimit = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(roundUp(bytes, VIRTUAL_ALLOCATION_GRANULARITY),
                                                      VIRTUAL_ALLOCATION_GRANULARITY),
                              kDefaultSizeLimit));
}

std::uint64_t MapFile::growthRoom() const {
  if (!fBase) return 0;
  const std::uint64_t mapped = getMappedSize();
  const std::uint64_t reach = std::min<std::uint64_t>(mapped + Arena::freeAfter(Arena::toAddr(fBase) + mapped),
                                                      std::max<std::uint64_t>(fSizeLimit, mapped));
  const std::uint32_t used = getSize();
  return reach > used ? reach - used : 0;
}

bool MapFile::extendMapping(std::uint64_t needed) {
  const std::uint64_t mapped = getMappedSize();
  if (needed > fSizeLimit) return growTo(needed);  // refused there
  const std::uint64_t wanted = std::min<std::uint64_t>(std::max(2 * mapped, needed), fSizeLimit);
  const std::uint64_t added = Arena::extendSlots(Arena::toAddr(fBase), mapped, needed - mapped, wanted - mapped);
  if (!added) {
    fGrowthRefusal = kNoAddressSpace;
    fLastError = ENOMEM;
    VTRACE(1, "MPF: '%s' cannot grow to %llu bytes: the address range after it is taken", fFileName.c_str(),
           static_cast<unsigned long long>(needed));
    return false;
  }
  char* start = static_cast<char*>(fBase) + mapped;
  // Like the end of the mapping at the open: writable, untracked until
  // setSize takes it in.
  if (::mmap(start, added, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) ==
      MAP_FAILED) {
    fLastError = errno;
    fGrowthRefusal = kNoAddressSpace;
    String::String text;
    VTRACE(1, "MPF: Failed to extend the mapping of '%s': %s", fFileName.c_str(), errorText(fLastError, text));
    ::mmap(start, added, PROT_NONE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    Arena::releaseSlots(Arena::toAddr(start), added);
    return false;
  }
  {
    Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
    fMappedSize.store(static_cast<std::uint32_t>(mapped + added), std::memory_order_relaxed);
  }
  fEntry.extendRange(start + added);
  VTRACE(1, "MPF: '%s' mapped at %llu bytes", fFileName.c_str(), static_cast<unsigned long long>(mapped + added));
  if (fGrowthCallback) fGrowthCallback(fGrowthUser, this, start, static_cast<std::uint32_t>(added));
  return true;
}

void MapFile::syncDirectory() {
  const char* name = fFileName.c_str();
  const char* slash = std::strrchr(name, '/');
  const std::string dir = slash ? std::string(name, slash == name ? 1 : static_cast<std::size_t>(slash - name)) : ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) VTRACE(1, "MPF: Failed to sync folder of '%s'", name);
  ::close(fd);
}

void MapFile::closeHandle() {
  if (fFd >= 0 && fSizeBeforeOpen != kNoSizeBeforeOpen &&
      ::ftruncate(fFd, static_cast<off_t>(fSizeBeforeOpen)) != 0)
    VTRACE(1, "MPF: Failed to give '%s' its size back", fFileName.c_str());
  fSizeBeforeOpen = kNoSizeBeforeOpen;
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

bool MapFile::close() {
  if (!isOpen()) return true;
  reportPendingError();
  fEntry.clearRange();
  releaseMapping();
  if (fSizeBeforeOpen != kNoSizeBeforeOpen && ::ftruncate(fFd, static_cast<off_t>(fSizeBeforeOpen)) != 0)
    VTRACE(1, "MPF: Failed to give '%s' its size back", fFileName.c_str());
  fSizeBeforeOpen = kNoSizeBeforeOpen;
  const int fd = fFd;
  fFd = -1;
  if (::close(fd) != 0) {
    fLastError = errno;
    String::String text;
    VTRACE(1, "MPF: Failed to close file: %s", errorText(fLastError, text));
    return false;
  }
  return true;
}

bool MapFile::setSize(std::uint32_t newSize) {
  VTRACE(2, "MPF: MapFile:%s setSize:%u(0x%X)", fFileName.c_str(), newSize, newSize);
  reportPendingError();
  if (newSize <= fSize) return true;
  const auto rounded = static_cast<std::uint32_t>(roundUp(newSize, fPageSize));
  if (rounded > getMappedSize() && !extendMapping(rounded)) return false;
  {
    Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
    // The grown pages are writable already; flush must write them.
    for (std::uint32_t page = fSize / fPageSize; page < rounded / fPageSize; ++page) fDirtyPages.set(page);
    fSize = rounded;
  }
  prefix()->size = rounded;  // an ordinary, tracked write
  return true;
}

bool MapFile::growTo(std::uint64_t newSize) {
  if (newSize <= fSize) return true;
  if (newSize > fSizeLimit) {
    fGrowthRefusal = kAtSizeLimit;
    fLastError = EFBIG;
    VTRACE(1, "MPF: '%s' cannot grow to %llu bytes: its limit is %u", fFileName.c_str(),
           static_cast<unsigned long long>(newSize), fSizeLimit);
    return false;
  }
  return setSize(static_cast<std::uint32_t>(newSize));
}

bool MapFile::isValidHeader() const {
  return fBase && prefix()->size == fSize && prefix()->baseAddress % VIRTUAL_ALLOCATION_GRANULARITY == 0;
}

bool MapFile::writePages(std::uint32_t first, std::uint32_t count) {
  const std::uint64_t offset = std::uint64_t(first) * fPageSize;
  return writeBytes(static_cast<const char*>(fBase) + offset, offset, std::uint64_t(count) * fPageSize, count);
}

bool MapFile::writeBytes(const char* data, std::uint64_t offset, std::uint64_t length, std::uint64_t count) {
  const std::uint64_t wanted = length;
  // Written: the size the open gave the file is its own now.
  fSizeBeforeOpen = kNoSizeBeforeOpen;
#ifdef ODB_TEST_HOOKS
  const int allowed = gFailAfterPageWrites.load();
  if (allowed >= 0) {
    if (static_cast<std::uint64_t>(allowed) < count) {
      length = std::uint64_t(allowed) * fPageSize;
      gFailAfterPageWrites.store(0);
    } else {
      gFailAfterPageWrites.store(allowed - static_cast<int>(count));
    }
  }
#else
  (void)count;
#endif
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(fFd, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fLastError = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::uint64_t>(n);
  }
  if (length < wanted) {
    fLastError = EIO;
    return false;
  }
  return true;
}

bool MapFile::copyDirtyPages(PageCopy& into, std::uint32_t keep, const std::vector<std::uint32_t>& carried) {
  into.clear();
  if (!isOpen()) return false;
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  reportPendingError();
  const std::uint32_t pages = fSize / fPageSize;
  const auto isCarried = [&](std::uint32_t i) { return std::binary_search(carried.begin(), carried.end(), i); };
  // The pages kept from here on: the carried ones, then the pages kept
  // before that were written again, then the first other dirty pages.
  std::uint32_t room = keep > carried.size() ? keep - std::uint32_t(carried.size()) : 0;
  std::vector<std::uint32_t>& chosen = fChosenPages;
  chosen.clear();
  for (std::uint32_t i = fKeptPages.firstSet(); room && i != BitSet::npos && i < pages; i = fKeptPages.nextSet(i))
    if (fDirtyPages.test(i) && !isCarried(i)) {
      chosen.push_back(i);
      --room;
    }
  for (std::uint32_t i = fDirtyPages.firstSet(); room && i != BitSet::npos && i < pages; i = fDirtyPages.nextSet(i))
    if (!fKeptPages.test(i)) {
      chosen.push_back(i);
      --room;
    }
  fKeptPages.clearAll();
  for (std::uint32_t i : carried)
    if (fKeptPages.inRange(i)) fKeptPages.set(i);
  for (std::uint32_t i : chosen) fKeptPages.set(i);
  std::uint32_t first = fDirtyPages.firstSet();
  if (first == BitSet::npos || first >= pages) return true;
  // Read-only first: the bytes copied are the last a store put there, and
  // a later store faults and dirties the page anew.
  if (!protectDirtyPages(pages)) return false;
  std::sort(chosen.begin(), chosen.end());
  auto nextKept = chosen.begin();
  for (std::uint32_t i = first; i != BitSet::npos && i < pages;) {
    if (isCarried(i)) {
      i = fDirtyPages.nextSet(i);
      continue;
    }
    std::uint32_t end = i + 1;
    while (end < pages && fDirtyPages.test(end) && !isCarried(end)) ++end;
    into.runs.push_back(i);
    into.runs.push_back(end - i);
    const std::uint64_t at = into.bytes.size();
    const char* from = static_cast<const char*>(fBase) + std::uint64_t(i) * fPageSize;
    into.bytes.insert(into.bytes.end(), from, from + std::uint64_t(end - i) * fPageSize);
    for (; nextKept != chosen.end() && *nextKept < end; ++nextKept)
      into.kept.push_back(PageCopy::Kept{*nextKept, at + std::uint64_t(*nextKept - i) * fPageSize});
    i = end < pages ? fDirtyPages.nextSet(end - 1) : BitSet::npos;
  }
  clearDirtyPages(pages);
  return true;
}

bool MapFile::unkeepPages(const std::vector<std::uint32_t>& pages) {
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  bool ok = true;
  for (std::size_t a = 0; a < pages.size();) {
    std::size_t b = a + 1;
    while (b < pages.size() && pages[b] == pages[b - 1] + 1) ++b;
    if (!protectPages(pages[a], std::uint32_t(b - a), PROT_READ)) ok = false;
    a = b;
  }
  for (std::uint32_t i : pages)
    if (fKeptPages.inRange(i)) fKeptPages.clear(i);
  return ok;
}

void MapFile::markClean(std::uint32_t index) noexcept {
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  if (fDirtyPages.inRange(index) && !fKeptPages.test(index)) fDirtyPages.clear(index);
}

bool MapFile::writeCopyRun(const PageCopy& copy, std::size_t run, bool askToRetry) {
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < run; ++i) at += std::uint64_t(copy.runs[2 * i + 1]) * fPageSize;
  const std::uint32_t first = copy.runs[2 * run];
  const std::uint32_t count = copy.runs[2 * run + 1];
  fUnsynced = true;
  for (;;) {
    if (writeBytes(copy.bytes.data() + at, std::uint64_t(first) * fPageSize, std::uint64_t(count) * fPageSize, count))
      return true;
    String::String text;
    errorText(fLastError, text);
    VTRACE(1, "MPF: Failed to write page 0x%X in file: %s", first * fPageSize, text.c_str());
    if (!askToRetry || !fErrorCallback ||
        !fErrorCallback(fErrorUser, this, 4, String::String("Can't write to file ") + fFileName + ". " + text))
      return false;
  }
}

bool MapFile::syncFile() {
  if (!fUnsynced) return true;
  if (::fdatasync(fFd) != 0) {
    fLastError = errno;
    String::String text;
    VTRACE(1, "MPF: FlushFileBuffers failed: %s", errorText(fLastError, text));
    return false;
  }
  fUnsynced = false;
  return true;
}

bool MapFile::protectPages(std::uint32_t first, std::uint32_t count, int protection) {
  void* start = static_cast<char*>(fBase) + std::uint64_t(first) * fPageSize;
  const std::uint64_t length = std::uint64_t(count) * fPageSize;
  if (::mprotect(start, length, protection) == 0) return true;
  fLastError = errno;
  String::String text;
  VTRACE(1, "MPF: VirtualProtect(%p, %lu) failed: %s", start, static_cast<unsigned long>(length),
         errorText(fLastError, text));
  return false;
}

bool MapFile::protectDirtyPages(std::uint32_t pages) {
  // Below the used size a page is writable exactly when its bit is set, so
  // the clean pages between two runs are read-only already and one call
  // may cover them; a kept page ends a call's range.
  std::uint32_t start = BitSet::npos;
  std::uint32_t end = 0;
  for (std::uint32_t i = fDirtyPages.firstSet(); i != BitSet::npos && i < pages; i = fDirtyPages.nextSet(i)) {
    const bool kept = fKeptPages.test(i);
    if (start != BitSet::npos && (kept || i - end > kProtectGapPages)) {
      if (!protectPages(start, end - start, PROT_READ)) return false;
      start = BitSet::npos;
    }
    if (kept) continue;
    if (start == BitSet::npos) start = i;
    end = i + 1;
  }
  return start == BitSet::npos || protectPages(start, end - start, PROT_READ);
}

void MapFile::clearDirtyPages(std::uint32_t pages) noexcept {
  for (std::uint32_t i = fDirtyPages.firstSet(); i != BitSet::npos && i < pages; i = fDirtyPages.nextSet(i))
    if (!fKeptPages.test(i)) fDirtyPages.clear(i);
}

void MapFile::chooseKeptPages(std::uint32_t pages) noexcept {
  fKeptPages.clearAll();
  std::uint32_t n = 0;
  for (std::uint32_t i = fDirtyPages.firstSet(); n < fKeepLimit && i != BitSet::npos && i < pages;
       i = fDirtyPages.nextSet(i), ++n)
    fKeptPages.set(i);
}

bool MapFile::releaseKeptPages(const BitSet* unchanged) {
  if (!isOpen()) return false;
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  // Runs of adjacent pages to protect, one call each.
  std::uint32_t start = BitSet::npos;
  std::uint32_t end = 0;
  bool ok = true;
  const auto protectRun = [&] {
    if (start == BitSet::npos) return;
    if (protectPages(start, end - start, PROT_READ))
      for (std::uint32_t i = start; i < end; ++i) fDirtyPages.clear(i);
    else
      ok = false;
    start = BitSet::npos;
  };
  for (std::uint32_t i = fKeptPages.firstSet(); i != BitSet::npos; i = fKeptPages.nextSet(i)) {
    if (unchanged && !(unchanged->inRange(i) && unchanged->test(i))) continue;
    if (start != BitSet::npos && i != end) protectRun();
    if (start == BitSet::npos) start = i;
    end = i + 1;
  }
  protectRun();
  fKeptPages.clearAll();
  return ok;
}

bool MapFile::flush() {
  if (!isOpen()) return false;
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  reportPendingError();
  const std::uint32_t pages = fSize / fPageSize;
  std::uint32_t first = fDirtyPages.firstSet();
  const bool anyDirty = first != BitSet::npos && first < pages;
  if (anyDirty) {
    // Read-only before anything is written: another thread's store during
    // the writes faults and waits for the file lock, then finds the page
    // clean and dirties it again. Were the pages protected after the
    // writes, such a store could land between a page's write and its
    // protection and never reach the file.
    chooseKeptPages(pages);
    if (!protectDirtyPages(pages)) {
      fKeptPages.clearAll();
      return false;
    }
  }
  while (first != BitSet::npos && first < pages) {
    std::uint32_t end = fDirtyPages.nextClear(first);
    if (end == BitSet::npos || end > pages) end = pages;
    // A run of dirty pages goes out in one write; the bits stay set until
    // every run is on the file, so a failed write is flushed again later.
    fUnsynced = true;  // even a failed write may have put pages on the file
    while (!writePages(first, end - first)) {
      String::String text;
      errorText(fLastError, text);
      VTRACE(1, "MPF: Failed to write page 0x%X in file: %s", first * fPageSize, text.c_str());
      const String::String message = String::String("Can't write to file ") + fFileName + ". " + text;
      if (!fErrorCallback || !fErrorCallback(fErrorUser, this, 4, message)) {
        // The runs before this one are on the file: they are clean again.
        fKeptPages.clearAll();
        if (protectDirtyPages(first)) clearDirtyPages(first);
        return false;
      }
    }
    VTRACE(2, "MPF: WriteDirtyPage page:0x%X", first * fPageSize);
#ifdef ODB_TEST_HOOKS
    if (PageWriteObserver observer = gPageWriteObserver.load()) observer(gPageWriteObserverUser.load(), first);
#endif
    first = end < pages ? fDirtyPages.nextSet(end - 1) : BitSet::npos;
  }
  if (anyDirty) clearDirtyPages(pages);
  // A file with nothing written since its last sync needs none: every
  // fdatasync costs a device cache flush.
  if (!fUnsynced) return true;
  if (::fdatasync(fFd) != 0) {
    fLastError = errno;
    String::String text;
    VTRACE(1, "MPF: FlushFileBuffers failed: %s", errorText(fLastError, text));
    return false;
  }
  fUnsynced = false;
  return true;
}

bool MapFile::readFlushed(std::uint64_t offset, void* buffer, std::uint32_t length) const {
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fFd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  std::memset(out + done, 0, length - done);
  return true;
}

bool MapFile::discardChanges() {
  if (!isOpen()) return false;
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  reportPendingError();
  // The owner has restored the before-images, the prefix page included.
  const std::uint64_t restored = roundUp(prefix()->size, fPageSize);
  VEXIL_ASSERT(restored <= getMappedSize(), "new_size <= mappedSize");
  fSize = static_cast<std::uint32_t>(restored);
  const std::uint32_t pages = fSize / fPageSize;
  fKeptPages.clearAll();  // the owner's before-images of them are gone
  const std::uint32_t first = fDirtyPages.firstSet();
  if (first == BitSet::npos || first >= pages) return true;
  if (!protectDirtyPages(pages)) return false;
  clearDirtyPages(pages);
  VTRACE(2, "MPF: MapFile:%s unmarkDirtyPage:0x%X - discard changes", fFileName.c_str(), first * fPageSize);
  // Dirty pages at or above the restored size keep their bits.
  return true;
}

bool MapFile::lockPage(void*) { return true; }
bool MapFile::unlockAllPages() { return true; }

void MapFile::keepPendingError(int stage, int error, void* page) noexcept {
  if (fPendingStage.load(std::memory_order_relaxed) != kNoError) return;  // keep the first
  fPendingErrno = error;
  fPendingPage = page;
  fPendingStage.store(stage, std::memory_order_release);
}

MapFile::PendingError MapFile::takePendingError() noexcept {
  PendingError e;
  e.stage = fPendingStage.load(std::memory_order_acquire);
  if (e.stage == kNoError) return e;
  e.error = fPendingErrno;
  e.page = fPendingPage;
  fPendingStage.store(kNoError, std::memory_order_release);
  return e;
}

void MapFile::reportPendingError() {
  const PendingError e = takePendingError();
  if (e.stage == kNoError) return;
  String::String text;
  if (e.stage == kReadFault)
    VTRACE(1, "MPF: Unhandled Access Violation: %p failed: %d", e.page, kReadAccess);
  else
    VTRACE(1, "MPF: VirtualProtect %p failed: %s", e.page, errorText(e.error, text));
}

// Fault-handler path: no allocation, tracing or exceptions below.
bool MapFile::onAccessViolation(int kind, void* address) {
  if (!fBase) return false;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const auto base = reinterpret_cast<std::uintptr_t>(fBase);
  if (a < base || a - base >= fMappedSize.load(std::memory_order_relaxed)) return false;
  auto index = static_cast<std::uint32_t>((a - base) / fPageSize);
  if (kind != kWriteAccess) {
    // Every page of the range is readable: a read fault is not ours.
    keepPendingError(kReadFault, 0, reinterpret_cast<void*>(a & ~std::uintptr_t(fPageSize - 1)));
    return false;
  }
#ifdef ODB_TEST_HOOKS
  if (WriteFaultObserver observer = gWriteFaultObserver.load()) observer(gWriteFaultObserverUser.load(), address);
#endif
  Synchro::CondCriticalSectionBlock<1> guard(fFileLock);
  if (fDirtyPages.test(index)) {
    // Another thread took this page while we waited for the lock. (A store
    // straddling two pages reports the first byte in the protected page, so
    // it never lands here.) Make sure the page is writable and retry.
    return ::mprotect(reinterpret_cast<void*>(base + std::uint64_t(index) * fPageSize), fPageSize,
                      PROT_READ | PROT_WRITE) == 0;
  }
  return handleWriteFault(index, address);
}

bool MapFile::handleWriteFault(std::uint32_t index, void* address) noexcept {
  void* page = static_cast<char*>(fBase) + std::uint64_t(index) * fPageSize;
  // The handler takes the before-image while the page is still read-only:
  // a thread writing the page meanwhile faults and waits for the file lock
  // instead of slipping its change into the image.
  WriteAccessHandler* handler = fWriteAccessEvent.handler();
  if (handler && !handler->onWriteAccess(this, address, page, fPageSize)) return false;
  if (::mprotect(page, fPageSize, PROT_READ | PROT_WRITE) != 0) {
    keepPendingError(kUnprotectFailed, errno, page);
    return false;
  }
  fDirtyPages.set(index);
  return true;
}

}  // namespace Vexil::Odb
