// The fast check: the data pages changed since the last commit, measured
// against their committed images (private mappings leave the file as the
// last commit wrote it), and the id-map pages changed.
//
// The committed state passed the checks when it was written, so only what
// the transaction changed can break it. Besides the blocks on the changed
// pages that means the links between them and the rest of the heap:
// - every free piece sits in exactly one size-class chain: a piece on a
//   changed page is linked from a chain head, from a changed piece, or from
//   an unchanged piece that linked it before (it was free and nothing on the
//   changed pages linked it); the unchanged pieces the changed pages linked
//   are linked exactly as often as before; and no chain loops;
// - every free big block on a changed page, every neighbour of a free big
//   block that was on one, and the chain's head and trail, old and new, are
//   linked both ways in address order (only the trail links back to the
//   head);
// - the ids of the objects that were on the changed pages still lead to
//   objects that carry them;
// - a page-map bit that changed for an unchanged page belongs to a sound
//   block.
// What cannot be judged locally (a committed image that cannot be read or
// does not parse) falls back to the full check.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "_Arena.h"
#include "_BitSet.h"
#include "_MapFile.h"
#include "_OdbCheck.h"
#include "_OdbFlatMap.h"
#include "_OdbIdManager.h"
#include "_OdbObject.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"
#include "_ThreadScratch.h"
#include "_debug.h"

// The checks trace in the storage implementation's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}

namespace Vexil::Odb {

namespace {

constexpr std::uint32_t kHeadSource = 0xFFFFFFFFu;
constexpr std::uint32_t kOutsideSource = 0xFFFFFFFEu;

#ifdef ODB_TEST_HOOKS
std::atomic<OdbStorageChecker::ChainHeadsObserver> gChainHeadsObserver{nullptr};
std::atomic<void*> gChainHeadsObserverUser{nullptr};
#endif

void* writablePtr(const void* p) { return const_cast<void*>(p); }

}  // namespace

#ifdef ODB_TEST_HOOKS
void OdbStorageChecker::setChainHeadsObserver(ChainHeadsObserver observer, void* user) noexcept {
  gChainHeadsObserverUser.store(user);
  gChainHeadsObserver.store(observer);
}
#endif

// The memory of CommittedPages, kept from one check to the next.
struct CommittedPagesMemory {
  struct Run {
    std::uint32_t first;
    std::uint32_t end;
    std::size_t buffer;  // where its images start
  };
  BitSet modified;
  std::vector<Run> runs;
  std::vector<char> images;
  std::vector<char> zero;
  std::vector<bool> filled;
};

// The changed pages of the data file and their committed images. Pages past
// the committed file's end count as changed (the heap grew into them without
// a write fault) and were empty.
class CommittedPages {
public:
  // The images come from the page log while it still holds them in memory,
  // else from the file.
  CommittedPages(MapFile& file, OdbPageLog& log, std::uint32_t fileSize, CommittedPagesMemory& memory)
      : fBase(static_cast<const char*>(file.getBase())),
        fPageSize(file.getPageSize()),
        fModified(memory.modified),
        fRuns(memory.runs),
        fImages(memory.images),
        fZero(memory.zero) {
    if (memory.zero.size() != fPageSize) memory.zero.assign(fPageSize, 0);
    fRuns.clear();
    const std::uint32_t mapped = file.getMappedSize() / fPageSize;
    takeModifiedPages(file, log);
    const std::uint32_t used = static_cast<std::uint32_t>((std::uint64_t(fileSize) + fPageSize - 1) / fPageSize);
    for (std::uint32_t a = fModified.firstSet(); a != BitSet::npos && a < mapped;) {
      const std::uint32_t b = fModified.nextClear(a);
      const std::uint32_t end = b == BitSet::npos || b > mapped ? mapped : b;
      fRuns.push_back(Run{a, end, 0});
      if (b == BitSet::npos) break;
      a = fModified.nextSet(b);
    }
    fUsedPages = used;
    std::size_t pages = 0;
    for (Run& run : fRuns) {
      run.buffer = pages * fPageSize;
      pages += imagePages(run);
    }
    // Every byte of the images is written below before it is read (a
    // failed read leaves them unread): the kept buffer is not cleared.
    if (fImages.size() < pages * fPageSize) fImages.resize(pages * fPageSize);
    std::vector<bool>& filled = memory.filled;
    filled.assign(pages, false);
    log.forEachWaitingImage(OdbPageLog::kDataFile, [&](std::uint32_t offset, const void* image) {
      if (offset % fPageSize != 0) return;
      const Run* run = runOf(offset / fPageSize);
      if (!run || offset / fPageSize - run->first >= imagePages(*run)) return;
      const std::size_t at = run->buffer + std::size_t(offset / fPageSize - run->first) * fPageSize;
      std::memcpy(fImages.data() + at, image, fPageSize);
      filled[at / fPageSize] = true;
    });
    // The rest in as few reads as the gaps allow.
    for (std::size_t a = 0; a < pages && fReadable;) {
      if (filled[a]) {
        ++a;
        continue;
      }
      const Run* run = runAtBuffer(a * fPageSize);
      const std::size_t runEnd = run->buffer / fPageSize + imagePages(*run);
      std::size_t b = a;
      while (b < runEnd && !filled[b]) ++b;
      const std::uint64_t offset = (std::uint64_t(run->first) + (a - run->buffer / fPageSize)) * fPageSize;
      if (!file.readFlushed(offset, fImages.data() + a * fPageSize, std::uint32_t((b - a) * fPageSize)))
        fReadable = false;
      a = b;
    }
    fOldFileSize = fileSize;  // for the header's own page
    const auto* old = reinterpret_cast<const OdbStorageHeader*>(at(0));
    fOldFileSize = std::min(old->fileSize, fileSize);
    fOldBaseAddress = old->baseAddress;
    fFirstGrownPage = fOldFileSize / fPageSize;
  }

  bool readable() const { return fReadable; }
  std::uint32_t oldFileSize() const { return fOldFileSize; }
  ArenaAddr oldBaseAddress() const { return fOldBaseAddress; }
  std::uint32_t pageSize() const { return fPageSize; }

  bool changedPage(std::uint32_t page) const {
    return page >= fFirstGrownPage || (fModified.inRange(page) && fModified.test(page));
  }
  bool changed(std::uint32_t offset) const { return changedPage(offset / fPageSize); }
  // Past the committed file's end: no committed bytes to compare with.
  bool grown(std::uint32_t offset) const { return offset / fPageSize >= fFirstGrownPage; }

  // The committed bytes at the offset, readable to the end of its page.
  const char* at(std::uint32_t offset) const {
    const std::uint32_t page = offset / fPageSize;
    if (const Run* run = runOf(page)) {
      if (page >= fUsedPages) return fZero.data() + offset % fPageSize;
      return fImages.data() + run->buffer + std::size_t(page - run->first) * fPageSize + offset % fPageSize;
    }
    if (std::uint64_t(page) * fPageSize >= fOldFileSize) return fZero.data() + offset % fPageSize;
    return fBase + offset;
  }

  // Runs [first, end) of changed pages below `pages`, in order.
  template <class F>
  void forEachRun(std::uint32_t pages, F&& f) const {
    const std::uint32_t grownFrom = std::min(fFirstGrownPage, pages);
    for (const Run& run : fRuns) {
      if (run.first >= grownFrom) break;
      f(run.first, std::min(run.end, grownFrom));
    }
    if (grownFrom < pages) f(grownFrom, pages);
  }

private:
  // A copy of the modified-page set as the check begins. Other threads'
  // first writes (to objects they hold locked, outside the storage's
  // section) set bits while the check runs; read live, a page could count
  // as unchanged for one link and as changed for the next, and a sound
  // chain would look broken. Such writes leave the heap's links alone, so
  // the pages they join with may be read as they are.
  void takeModifiedPages(MapFile& file, OdbPageLog& log) {
    const BitSet& live = log.modifiedPages(OdbPageLog::kDataFile);
    file.holdFirstWrites();
    fModified.copyFrom(live);
    file.releaseFirstWrites();
  }

  using Run = CommittedPagesMemory::Run;

  // Pages of the run that have an image: those below the used size.
  std::uint32_t imagePages(const Run& run) const {
    return std::min(run.end, std::max(fUsedPages, run.first)) - run.first;
  }
  const Run* runOf(std::uint32_t page) const {
    auto it = std::upper_bound(fRuns.begin(), fRuns.end(), page,
                               [](std::uint32_t p, const Run& r) { return p < r.first; });
    if (it == fRuns.begin() || page >= (it - 1)->end) return nullptr;
    return &*(it - 1);
  }
  const Run* runAtBuffer(std::size_t at) const {
    auto it = std::upper_bound(fRuns.begin(), fRuns.end(), at,
                               [](std::size_t a, const Run& r) { return a < r.buffer; });
    return &*(it - 1);
  }

  const char* fBase;
  std::uint32_t fPageSize;
  BitSet& fModified;
  std::vector<Run>& fRuns;
  std::vector<char>& fImages;
  const std::vector<char>& fZero;
  std::uint32_t fOldFileSize = 0;
  ArenaAddr fOldBaseAddress = 0;
  std::uint32_t fFirstGrownPage = 0;
  std::uint32_t fUsedPages = 0;
  bool fReadable = true;
};

namespace {

// One state of the heap, the current or the committed one, read through
// its header and page map.
class HeapState {
public:
  HeapState(const CommittedPages* committed, const char* base, ArenaAddr baseAddress, std::uint32_t fileSize)
      : fCommitted(committed), fBase(base), fBaseAddress(baseAddress), fFileSize(fileSize) {
    const OdbStorageHeader& h = header();
    fPageMap = offsetOf(h.pageMap.fAddr);
    if (fPageMap >= 512 + sizeof(BlockHdr) && fPageMap < fFileSize)
      fPageMapSize = reinterpret_cast<const BlockHdr*>(at(fPageMap - sizeof(BlockHdr)))->size;
    // A map that does not fit the file is read as none; the scans of the
    // changed pages report it.
    if (!fPageMapSize || std::uint64_t(fPageMap) + fPageMapSize > fFileSize) {
      fPageMap = 0;
      fPageMapSize = 0;
    }
  }

  const char* at(std::uint32_t offset) const { return fCommitted ? fCommitted->at(offset) : fBase + offset; }
  const OdbStorageHeader& header() const { return *reinterpret_cast<const OdbStorageHeader*>(at(0)); }
  std::uint32_t fileSize() const { return fFileSize; }
  std::uint32_t offsetOf(ArenaAddr ref) const { return ref ? ref - fBaseAddress : 0; }
  std::uint32_t pageMap() const { return fPageMap; }
  std::uint32_t pageMapSize() const { return fPageMapSize; }
  std::uint8_t pageMapByte(std::uint32_t i) const {
    return fPageMap && i < fPageMapSize ? static_cast<std::uint8_t>(*at(fPageMap + i)) : 0;
  }
  bool isContinuation(std::uint32_t page) const { return (pageMapByte(page / 8) >> (page % 8)) & 1u; }

private:
  const CommittedPages* fCommitted;
  const char* fBase;
  ArenaAddr fBaseAddress;
  std::uint32_t fFileSize;
  std::uint32_t fPageMap = 0;
  std::uint32_t fPageMapSize = 0;
};

struct Piece {
  std::uint32_t size;
  std::uint32_t next;
};

struct BigFree {
  std::uint32_t offset;
  std::uint32_t next;
  std::uint32_t prev;
};

// Lets go of a vector's memory when it holds room for more than n.
template <class T>
void releaseAbove(std::vector<T>& v, std::size_t n) {
  if (v.capacity() > n) std::vector<T>().swap(v);
}

// What the changed heap pages hold in one state.
struct PageContents {
  U32Map<Piece> pieces;  // free pieces by offset
  std::vector<BigFree> bigFree;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> objects;  // offset and id
  bool odd = false;                // a block that does not parse

  void clear() {
    pieces.clear();
    bigFree.clear();
    objects.clear();
    odd = false;
  }
  void shrinkAbove(std::size_t entries) {
    pieces.shrinkAbove(entries);
    releaseAbove(bigFree, entries);
    releaseAbove(objects, entries);
  }
};

// What the fast check works in. Commits come one after another, each
// changing a few pages, so the containers are kept from one check to the
// next on each thread that commits: a check then allocates only when its
// commit changed more than the ones before. What a very large commit left
// is let go when its check ends.
struct ChangedHeapWork {
  static constexpr std::size_t kKeptEntries = 4096;
  static constexpr std::size_t kKeptImageBytes = 1u << 20;

  CommittedPagesMemory committed;
  PageContents nowPages;
  PageContents oldPages;
  U32Set differing;
  std::vector<std::uint32_t> remarked;
  U32Set remarkedSet;
  U32Map<std::uint32_t> predecessor;  // changed piece -> who links it
  U32Map<int> links;                  // changed piece -> how often linked
  U32Map<int> outsideNow;             // unchanged piece -> links from changed pages
  U32Map<int> outsideBefore;
  U32Set linkedBefore;  // changed pieces linked from changed pages before
  U32Set sound;
  std::vector<std::uint32_t> path;
  U32Set around;

  void clear() {
    nowPages.clear();
    oldPages.clear();
    differing.clear();
    remarked.clear();
    remarkedSet.clear();
    predecessor.clear();
    links.clear();
    outsideNow.clear();
    outsideBefore.clear();
    linkedBefore.clear();
    sound.clear();
    path.clear();
    around.clear();
  }
  void shrink() {
    nowPages.shrinkAbove(kKeptEntries);
    oldPages.shrinkAbove(kKeptEntries);
    releaseAbove(remarked, kKeptEntries);
    releaseAbove(path, kKeptEntries);
    for (U32Set* set : {&differing, &remarkedSet, &linkedBefore, &sound, &around}) set->shrinkAbove(kKeptEntries);
    predecessor.shrinkAbove(kKeptEntries);
    for (U32Map<int>* map : {&links, &outsideNow, &outsideBefore}) map->shrinkAbove(kKeptEntries);
    releaseAbove(committed.images, kKeptImageBytes);
    releaseAbove(committed.runs, kKeptEntries);
    releaseAbove(committed.filled, kKeptEntries * 8);
  }
};

void collectHeapPage(const HeapState& s, std::uint32_t page, PageContents& out) {
  const std::uint32_t start = page * heapPageSize;
  if (start < ODB_STORAGE_HEADER_RESERVE_SIZE || std::uint64_t(start) + heapPageSize > s.fileSize()) return;
  if (s.isContinuation(page)) return;
  const std::uint32_t cidLimit = scFirstCid + std::uint32_t(s.header().classCount);
  const auto* first = reinterpret_cast<const BlockHdr*>(s.at(start));
  if (first->size > s.fileSize() || OdbStorageHeap::grossSize(first) < 16) {
    out.odd = true;
    return;
  }
  const std::uint32_t gross = OdbStorageHeap::grossSize(first);
  auto objectId = [&](const BlockHdr* bp, std::uint32_t offset, std::uint32_t room) {
    if (bp->cid >= scFirstCid && bp->cid < cidLimit && bp->size >= kOdbObjectIdOffset + 4 &&
        sizeof(BlockHdr) + kOdbObjectIdOffset + 4 <= room)
      out.objects.emplace_back(offset, odbIdOf(reinterpret_cast<const char*>(bp) + sizeof(BlockHdr)));
  };
  if (gross > kSmallPieceLimit) {
    if (first->cid == scFreeBlock) {
      const auto* fb = reinterpret_cast<const FreeBlockHdr*>(first);
      out.bigFree.push_back(BigFree{start, fb->next, fb->prev});
    } else {
      objectId(first, start, heapPageSize);
    }
    return;
  }
  const std::uint32_t c = OdbStorageHeap::classSizeFor(gross);
  for (std::uint32_t k = 0; (k + 1) * c <= heapPageSize; ++k) {
    const auto* bp = reinterpret_cast<const BlockHdr*>(s.at(start + k * c));
    if (bp->cid == scFreeBlock) {
      const auto* fb = reinterpret_cast<const FreeBlockHdr*>(bp);
      out.pieces.insert(start + k * c, Piece{fb->size, fb->next});
    } else {
      objectId(bp, start + k * c, c);
    }
  }
}

}  // namespace

bool OdbStorageChecker::isFreePieceAt(std::uint32_t offset, std::uint32_t size) const {
  if (!validOffset(offset) || offset % 8 != 0 || std::uint64_t(offset) + sizeof(FreeBlockHdr) > fFileSize) return false;
  const BlockHdr* bp = blockCovering(offset);
  if (bp != reinterpret_cast<const BlockHdr*>(at(offset))) return false;
  return bp->cid == scFreeBlock && bp->size == size && bp->reserved == 0 && size <= kSmallPieceLimit;
}

bool OdbStorageChecker::isFreeBigBlockAt(std::uint32_t offset) const {
  if (!validOffset(offset) || offset % heapPageSize != 0 || isContinuationPage(offset / heapPageSize)) return false;
  const auto* bp = reinterpret_cast<const BlockHdr*>(at(offset));
  return bp->cid == scFreeBlock && bp->size > kSmallPieceLimit && bp->size % heapPageSize == 0;
}

int OdbStorageChecker::checkIdLeadsToItsObject(std::uint32_t id) {
  OdbIdManager& ids = fStorage.idManager();
  const int kind = OdbIdManager::getIdKind(id);
  if (kind == isNotAnId || ids.checkId(id) != isAllocatedId) return 0;
  const bool global = fStorage.isSlave() && kind == isGlobalId;
  BlockHdr* bp = nullptr;
  if (const int n = checkIdEntry(id, global, bp)) return n;
  if (!bp) return 0;
  const std::uint32_t fid = odbIdOf(OdbStorageHeap::body(bp));
  const bool carries =
      fid == id || (global && OdbIdManager::getIdKind(fid) == isLocalId && ids.getMasterId(fid) == id);
  if (carries) return 0;
  VTRACE(1, "CHK: Illegal Id map entry: id:%X adr:%X Cid:%d sz:%d adr->fId:%X", unsigned(id),
         unsigned(offsetOf(OdbStorageHeap::body(bp))), int(bp->cid), int(bp->size), unsigned(fid));
  return 1;
}

int OdbStorageChecker::checkChangedHeap() {
  const CommittedPages& committed = *fCommitted;
  const std::uint32_t pageSize = committed.pageSize();
  const HeapState now(nullptr, fBase, Arena::toAddr(fBase), fFileSize);
  const HeapState before(&committed, fBase, committed.oldBaseAddress(), committed.oldFileSize());
  const std::uint32_t usedPages = static_cast<std::uint32_t>((std::uint64_t(fFileSize) + pageSize - 1) / pageSize);
  const ScratchLease<ChangedHeapWork> lease;
  ChangedHeapWork& work = *lease;
  work.clear();

  // The heap pages of the changed file pages whose bytes differ from their
  // committed images, in order. A write changes one heap page of the eight
  // on its file page or a few: the others hold the same blocks and links
  // as the committed state, as an unchanged page does, and count as one.
  U32Set& differing = work.differing;
  committed.forEachRun(usedPages, [&](std::uint32_t first, std::uint32_t end) {
    const auto from = static_cast<std::uint32_t>(std::uint64_t(first) * pageSize / heapPageSize);
    const auto to = static_cast<std::uint32_t>(std::uint64_t(end) * pageSize / heapPageSize);
    for (std::uint32_t page = from; page < to; ++page) {
      const std::uint32_t start = page * heapPageSize;
      if (committed.grown(start) || std::memcmp(now.at(start), before.at(start), heapPageSize) != 0)
        differing.insert(page);
    }
  });
  auto differs = [&](std::uint32_t offset) {
    return committed.grown(offset) || differing.contains(offset / heapPageSize);
  };

  // Heap pages whose bytes are as committed but whose page-map bit changed: a block
  // there began or ended (a merge, a block grown over it) without a write
  // to the page itself. They join the changed pages.
  std::vector<std::uint32_t>& remarked = work.remarked;
  if (now.pageMap()) {
    const bool moved = now.pageMap() != before.pageMap() || now.pageMapSize() != before.pageMapSize();
    auto compareByte = [&](std::uint32_t i) {
      std::uint8_t was = 0;
      if (moved) {
        for (std::uint32_t bit = 0; bit < 8; ++bit)
          if (before.isContinuation(i * 8 + bit)) was |= std::uint8_t(1u << bit);
      } else {
        was = before.pageMapByte(i);
      }
      const std::uint8_t diff = now.pageMapByte(i) ^ was;
      for (std::uint32_t bit = 0; diff && bit < 8; ++bit) {
        const std::uint64_t start = (std::uint64_t(i) * 8 + bit) * heapPageSize;
        if ((diff & (1u << bit)) && start < fFileSize && !differs(static_cast<std::uint32_t>(start)))
          remarked.push_back(i * 8 + bit);
      }
    };
    if (moved) {
      for (std::uint32_t i = 0; i < now.pageMapSize(); ++i) compareByte(i);
    } else {
      committed.forEachRun(usedPages, [&](std::uint32_t first, std::uint32_t end) {
        const std::uint64_t lo = std::max<std::uint64_t>(std::uint64_t(first) * pageSize, now.pageMap());
        const std::uint64_t hi =
            std::min<std::uint64_t>(std::uint64_t(end) * pageSize, std::uint64_t(now.pageMap()) + now.pageMapSize());
        // Most of the map is as it was: compare a page's share at once and
        // look at the bytes only where it differs. (The committed bytes are
        // readable to the end of their page.)
        for (std::uint64_t a = lo; a < hi;) {
          const std::uint64_t pageEnd = std::min<std::uint64_t>(hi, (a / pageSize + 1) * pageSize);
          const auto offset = static_cast<std::uint32_t>(a);
          if (std::memcmp(now.at(offset), before.at(offset), std::size_t(pageEnd - a)) != 0)
            for (std::uint64_t b = a; b < pageEnd; ++b) compareByte(static_cast<std::uint32_t>(b - now.pageMap()));
          a = pageEnd;
        }
      });
    }
  }
  U32Set& remarkedSet = work.remarkedSet;
  remarkedSet.insert(remarked.begin(), remarked.end());
  auto changed = [&](std::uint32_t offset) {
    return differs(offset) || remarkedSet.contains(offset / heapPageSize);
  };

  PageContents& nowPages = work.nowPages;
  PageContents& oldPages = work.oldPages;
  for (std::uint32_t page : differing) {
    collectHeapPage(now, page, nowPages);
    collectHeapPage(before, page, oldPages);
  }
  for (std::uint32_t page : remarked) {
    collectHeapPage(now, page, nowPages);
    collectHeapPage(before, page, oldPages);
  }
  // A block that does not parse now is reported by the scans; one in the
  // committed images leaves nothing to measure against.
  if (oldPages.odd) return -1;

  int n = 0;
  OdbStorageHeader* h = fStorage.header();
  const OdbStorageHeader& oldHeader = before.header();

  // ---- size-class chains ----
  U32Map<std::uint32_t>& predecessor = work.predecessor;
  U32Map<int>& links = work.links;
  U32Map<int>& outsideNow = work.outsideNow;
  U32Map<int>& outsideBefore = work.outsideBefore;
  U32Set& linkedBefore = work.linkedBefore;
  auto linkNow = [&](std::uint32_t source, std::uint32_t target, std::uint32_t size) {
    if (!target) return;
    if (!isFreePieceAt(target, size)) {
      VTRACE(1, "CHK: Invalid Next pointer in free block %p size (%d) next %pfound in %d sized piecies chain",
             source == kHeadSource ? static_cast<void*>(fBase) : static_cast<void*>(at(source)), int(size),
             static_cast<void*>(at(target)), int(size));
      ++n;
      return;
    }
    if (!changed(target)) {
      ++outsideNow[target];
    } else if (++links[target] == 1) {
      predecessor[target] = source;
    }
  };
  auto linkBefore = [&](std::uint32_t target) {
    if (!target) return;
    if (changed(target))
      linkedBefore.insert(target);
    else
      ++outsideBefore[target];
  };
  for (int chain = 0; chain < kPieceChainCount; ++chain) {
    linkNow(kHeadSource, now.offsetOf(h->pieceChains[chain].fAddr), kPieceClassSize[chain]);
    linkBefore(before.offsetOf(oldHeader.pieceChains[chain].fAddr));
  }
#ifdef ODB_TEST_HOOKS
  if (ChainHeadsObserver observer = gChainHeadsObserver.load()) observer(gChainHeadsObserverUser.load());
#endif
  for (const auto& [offset, piece] : nowPages.pieces) linkNow(offset, piece.next, piece.size);
  for (const auto& [offset, piece] : oldPages.pieces) linkBefore(piece.next);
  // A piece that was free and linked from no changed page was linked from
  // an unchanged one, which still links it.
  for (const auto& [offset, piece] : oldPages.pieces) {
    if (linkedBefore.contains(offset)) continue;
    const Piece* now = nowPages.pieces.find(offset);
    if (!now || now->size != piece.size) {
      VTRACE(1, "CHK: Free piece %p ->size %d left its chain: an unchanged piece still links to it",
             static_cast<void*>(at(offset)), int(piece.size));
      ++n;
      continue;
    }
    if (++links[offset] == 1) predecessor[offset] = kOutsideSource;
  }
  for (const auto& [offset, piece] : nowPages.pieces) {
    const int* linked = links.find(offset);
    const int count = linked ? *linked : 0;
    if (count == 0) {
      VTRACE(1, "CHK: Find lost free piece:%p ->size %d ", static_cast<void*>(at(offset)), int(piece.size));
      ++n;
    } else if (count > 1) {
      VTRACE(1, "CHK: Free piece %p ->size %d is linked %d times", static_cast<void*>(at(offset)), int(piece.size),
             count);
      ++n;
    }
  }
  for (const auto& [target, count] : outsideNow) {
    const int* before = outsideBefore.find(target);
    const int was = before ? *before : 0;
    if (count != was) {
      VTRACE(1, "CHK: Free piece %p is linked %d times from changed pages, %d times before",
             static_cast<void*>(at(target)), count, was);
      ++n;
    }
  }
  for (const auto& [target, was] : outsideBefore) {
    if (outsideNow.contains(target)) continue;
    VTRACE(1, "CHK: Free piece %p is linked %d times from changed pages, %d times before",
           static_cast<void*>(at(target)), 0, was);
    ++n;
  }
  if (n == 0) {
    // No loops: every changed piece leads back to a chain head, or to a
    // piece linked from an unchanged page whose chain then ends.
    U32Set& sound = work.sound;
    std::vector<std::uint32_t>& path = work.path;
    const std::uint32_t walkLimit = fFileSize / 16 + 1;
    for (const auto& [offset, piece] : nowPages.pieces) {
      // A loop needs a link that changed.
      const Piece* was = oldPages.pieces.find(offset);
      if (was && was->next == piece.next && was->size == piece.size) continue;
      path.clear();
      std::uint32_t current = offset;
      bool loops = false;
      for (;;) {
        if (sound.contains(current)) break;
        path.push_back(current);
        const std::uint32_t source = predecessor[current];
        if (source == kHeadSource) break;
        if (source == kOutsideSource) {
          std::uint32_t steps = 0;
          for (std::uint32_t next = reinterpret_cast<const FreeBlockHdr*>(at(current))->next; next;
               next = reinterpret_cast<const FreeBlockHdr*>(at(next))->next) {
            if (next == current || ++steps > walkLimit || !validOffset(next)) {
              loops = true;
              break;
            }
          }
          break;
        }
        if (path.size() > nowPages.pieces.size()) {
          loops = true;
          break;
        }
        current = source;
      }
      if (loops) {
        VTRACE(1, "CHK: Chain of %d sized piecies loops at %p", int(piece.size), static_cast<void*>(at(current)));
        ++n;
        break;
      }
      sound.insert(path.begin(), path.end());
    }
  }

  // ---- free big blocks ----
  const std::uint32_t head = now.offsetOf(h->freeBlockChainHead.fAddr);
  const std::uint32_t trail = now.offsetOf(h->freeBlockChainTrail.fAddr);
  if (head && (!isFreeBigBlockAt(head) || !isFreeBigBlockAt(trail) || head > trail)) {
    VTRACE(1, "CHK: Free chain fields incorrect: head:%p trail:%p current:%p!", static_cast<void*>(at(head)),
           static_cast<void*>(at(trail)), writablePtr(fStorage.heap().currentFreeBlock()));
    ++n;
  }
  U32Set& around = work.around;
  for (const BigFree& b : nowPages.bigFree) around.insert(b.offset);
  for (const BigFree& b : oldPages.bigFree) {
    around.insert(b.next);
    around.insert(b.prev);
  }
  for (std::uint32_t offset : {head, trail, before.offsetOf(oldHeader.freeBlockChainHead.fAddr),
                               before.offsetOf(oldHeader.freeBlockChainTrail.fAddr)})
    around.insert(offset);
  for (std::uint32_t offset : around) {
    if (!offset || !isFreeBigBlockAt(offset)) continue;
    const auto* fb = reinterpret_cast<const FreeBlockHdr*>(at(offset));
    if (!isFreeBigBlockAt(fb->next) || reinterpret_cast<const FreeBlockHdr*>(at(fb->next))->prev != offset) {
      VTRACE(1, "CHK: Free block (%p)->next(%p) point to invalid block", static_cast<void*>(at(offset)),
             static_cast<void*>(at(fb->next)));
      ++n;
    } else if (fb->next <= offset && !(offset == trail && fb->next == head)) {
      VTRACE(1, "CHK: Free chain is damaged! Free block %p ->next %p out of address order",
             static_cast<void*>(at(offset)), static_cast<void*>(at(fb->next)));
      ++n;
    }
    if (!isFreeBigBlockAt(fb->prev) || reinterpret_cast<const FreeBlockHdr*>(at(fb->prev))->next != offset) {
      VTRACE(1, "CHK: Free block (%p)->prev(%p) point to invalid block", static_cast<void*>(at(offset)),
             static_cast<void*>(at(fb->prev)));
      ++n;
    } else if (fb->prev >= offset && !(offset == head && fb->prev == trail)) {
      VTRACE(1, "CHK: Free chain is damaged! Free block %p ->prev %p out of address order",
             static_cast<void*>(at(offset)), static_cast<void*>(at(fb->prev)));
      ++n;
    }
  }

  // ---- the objects that were on the changed pages ----
  // (One still in its place was checked with its page.)
  for (const auto& [offset, id] : oldPages.objects) {
    const BlockHdr* bp = blockCovering(offset);
    if (bp == reinterpret_cast<const BlockHdr*>(at(offset)) && bp->cid >= scFirstCid && bp->size >= kOdbObjectIdOffset + 4 && odbIdOf(at(offset + sizeof(BlockHdr))) == id)
      continue;
    n += checkIdLeadsToItsObject(id);
  }

  // ---- blocks on the pages whose page-map bit changed ----
  for (std::uint32_t page : remarked) {
    const std::uint32_t start = page * heapPageSize;
    const BlockHdr* bp = blockCovering(start);
    if (!bp) {
      VTRACE(1, "CHK: Page Map corrupted. Page:%d incorrect marked", int(page));
      ++n;
      continue;
    }
    std::uint32_t from = offsetOf(bp);
    if (committed.changed(from)) continue;  // scanned with its page
    if (OdbStorageHeap::grossSize(bp) <= kSmallPieceLimit) from -= from % heapPageSize;
    std::uint32_t blocks = 0;
    const int errors = fErrors;
    if (!scanBlocks(from, from + 1, Scan::kFast, blocks)) ++n;
    n += fErrors - errors;
    fErrors = errors;
  }
  return n;
}

bool OdbStorageChecker::fast() {
  if (!checkNullBuffer()) return false;
  fErrors = checkHeaderIntegrity();
  if (!fStorage.idManager().validate()) ++fErrors;
  const BitSet& modified = fStorage.pageLog().modifiedPages(OdbPageLog::kDataFile);
  VTRACE(1, "FAST CHK: Start ... total modified %d pages", int(modified.count()));
  const ScratchLease<ChangedHeapWork> lease;
  ChangedHeapWork& work = *lease;
  // A very large commit's memory goes when the check ends, however it ends.
  struct Shrink {
    ChangedHeapWork& work;
    ~Shrink() { work.shrink(); }
  } shrink{work};
  const CommittedPages committed(fStorage.baseFile(), fStorage.pageLog(), fFileSize, work.committed);
  fCommitted = &committed;
  const std::uint32_t pageSize = committed.pageSize();
  const std::uint32_t usedPages = static_cast<std::uint32_t>((std::uint64_t(fFileSize) + pageSize - 1) / pageSize);
  std::uint32_t blocks = 0;
  bool stopped = false;
  committed.forEachRun(usedPages, [&](std::uint32_t a, std::uint32_t b) {
    if (stopped) return;
    const std::uint64_t runEnd = std::min<std::uint64_t>(std::uint64_t(b) * pageSize, fFileSize);
    std::uint64_t runStart = std::uint64_t(a) * pageSize;
    if (runStart < ODB_STORAGE_HEADER_RESERVE_SIZE) runStart = ODB_STORAGE_HEADER_RESERVE_SIZE;
    if (runStart >= runEnd) return;
    // The scan starts at the block that covers the run's first byte.
    BlockHdr* first = blockCovering(static_cast<std::uint32_t>(runStart));
    std::uint32_t from = static_cast<std::uint32_t>(runStart);
    if (first && OdbStorageHeap::grossSize(first) > kSmallPieceLimit)
      from = offsetOf(first);
    else
      from -= from % heapPageSize;
    stopped = !scanBlocks(from, static_cast<std::uint32_t>(runEnd), Scan::kFast, blocks);
  });
  if (!stopped) fErrors += checkChangedIdPages();
  if (!stopped && fErrors == 0) {
    const int found = committed.readable() && pageSize % heapPageSize == 0 ? checkChangedHeap() : -1;
    if (found < 0) {
      // Nothing to measure against: the whole heap then.
      VTRACE(1, "FAST CHK: the committed pages cannot be measured against; full check");
      if (!OdbStorageChecker(fStorage).full(true)) ++fErrors;
    } else {
      fErrors += found;
    }
  }
  fCommitted = nullptr;
  VTRACE(1, "FAST CHK: Finish ... ");
  return fErrors == 0;
}

}  // namespace Vexil::Odb
