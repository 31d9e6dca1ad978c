// A reply built whole before it goes out: what a request reads under its
// locks is written here, the locks are let go, and only then is it sent,
// so a peer that takes its reply slowly, or not at all, holds nothing
// another connection needs. The first bytes stay in memory, the rest goes
// to an unnamed file in the given folder: a large document's content costs
// no more memory than a small reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TolmServer {

class ReplySpool {
public:
  static constexpr std::size_t kInMemory = 1u << 20;

  // `folder`: where the file goes (empty: the system's temporary folder).
  explicit ReplySpool(std::string folder, std::size_t inMemory = kInMemory);
  ~ReplySpool();
  ReplySpool(const ReplySpool&) = delete;
  ReplySpool& operator=(const ReplySpool&) = delete;

  // Throws Vexil::Odb::ObjectSocketStream::Error when the file cannot take
  // the bytes, as a failed send does.
  void append(const void* data, std::size_t count);
  std::uint64_t size() const { return fHead.size() + fFileBytes; }
  // Hands every byte over in order, in pieces, then forgets them.
  void drain(const std::function<void(const void* data, std::size_t count)>& send);
  void clear();

private:
  void openFile();

  std::string fFolder;
  std::size_t fInMemory;
  std::vector<std::uint8_t> fHead;
  int fFile = -1;
  std::uint64_t fFileBytes = 0;
};

}  // namespace TolmServer
