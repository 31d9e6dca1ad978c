// What a reply holds until its peer takes it. A reply is built under its
// request's locks and handed to the peer only as fast as the peer takes it
// without waiting (handOverWithoutWaiting); the rest is sent once the locks
// are let go (drain), so a peer that takes its reply slowly, or not at all,
// holds nothing another connection needs. What waits stays in memory up to
// a bound and goes on in an unnamed file of the given folder past it,
// within the room all such files may take of that disk (SpoolRoom). A peer
// that keeps up never has its reply written to the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SpoolRoom.h"
#include "_OdbSocketStream.h"

namespace TolmServer {

class ReplySpool {
public:
  static constexpr std::size_t kInMemory = 1u << 20;

  // The reply could not be kept: its file would take more of the disk
  // than the spool files may (the peer is far behind a large reply).
  class NoRoom : public Vexil::Odb::ObjectSocketStream::Error {
  public:
    using Error::Error;
  };

  // `folder`: where the file goes (empty: the system's temporary folder).
  explicit ReplySpool(std::string folder, SpoolRoom& room = SpoolRoom::shared(), std::size_t inMemory = kInMemory);
  ~ReplySpool();
  ReplySpool(const ReplySpool&) = delete;
  ReplySpool& operator=(const ReplySpool&) = delete;

  // Keeps the bytes after those kept before. Throws NoRoom, or
  // Vexil::Odb::ObjectSocketStream::Error when the file cannot take them,
  // as a failed send does.
  void append(const void* data, std::size_t count);
  // Bytes kept, not yet handed over.
  std::uint64_t size() const { return inMemory() + fFileBytes + fTail.size(); }
  std::size_t inMemory() const { return fHead.size() - fHeadSent; }
  // The bytes kept in the file, for a look at what a slow peer costs.
  std::uint64_t inFile() const { return fFileBytes + fTail.size(); }

  // Hands the first bytes over while `take` takes them at once: it answers
  // the count it took, 0 when it takes nothing now, -1 when the peer is
  // gone (which throws as a failed send). Only what is in memory goes so.
  using TakeNow = std::function<int(const void* data, std::size_t count)>;
  void handOverWithoutWaiting(const TakeNow& take);
  // Hands every byte left over in order, in pieces, then forgets them.
  void drain(const std::function<void(const void* data, std::size_t count)>& send);
  // Forgets what it keeps; its file gives back the room it took.
  void clear();

private:
  // What follows memory waits in fTail, written to the file in blocks.
  bool inFileMode() const { return fFileBytes > 0 || !fTail.empty(); }
  void writeTail();
  void openFile();

  std::string fFolder;
  SpoolRoom& fRoom;
  std::size_t fInMemory;
  std::vector<std::uint8_t> fHead;
  std::size_t fHeadSent = 0;
  std::vector<std::uint8_t> fTail;
  int fFile = -1;
  std::uint64_t fFileBytes = 0;
  std::uint64_t fRoomTaken = 0;
};

}  // namespace TolmServer
