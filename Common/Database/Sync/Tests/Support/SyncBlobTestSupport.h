// Shared pieces of the synchronised blob tests: a byte stream for object
// streams, readers of a blob file's raw bytes and marks, and a fixture with
// a client storage whose transactions the test begins itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SyncTestSupport.h"
#include "_OdbTransferStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobClientLayout.h"
#include "_SyncBlobFormat.h"
#include "_SyncBlobStream.h"

namespace SyncBlobTest {

using namespace SyncTest;
using Bytes = std::vector<std::uint8_t>;
namespace Layout = Vexil::Sync::ClientBlobLayout;
namespace Format = Vexil::Sync::SyncBlobFormat;

// Written bytes are appended; reads take them from the front.
class ByteStream : public Vexil::Odb::OdbObjectInStream, public Vexil::Odb::OdbObjectOutStream {
public:
  ByteStream() = default;
  explicit ByteStream(Bytes bytes) : data(std::move(bytes)) {}
  void write(const void* bytes, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    data.insert(data.end(), p, p + n);
  }
  void read(void* bytes, std::uint32_t n) override {
    if (n > data.size() - position) throw Vexil::Odb::OdbStreamError("No more data to read.");
    std::memcpy(bytes, data.data() + position, n);
    position += n;
  }
  Bytes data;
  std::size_t position = 0;
};

inline void putU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

inline Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t((i * 31 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

inline std::string fileOf(const SyncBlob* blob) { return blob->getBlob().getFileName().c_str(); }

// n bytes of a file from `pos` (fewer at its end).
inline Bytes fileBytes(const std::string& path, std::int64_t pos, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(pos);
  Bytes bytes(n);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

// The blocks marked in a blob file, as the file holds them (header bitmap
// and SL blocks), in ascending order.
inline std::vector<std::uint32_t> markedBlocksInFile(const std::string& path) {
  std::vector<std::uint32_t> blocks;
  const Bytes header = fileBytes(path, 0, Format::kHeaderSize);
  for (std::uint32_t b = 0; b < Layout::kHeaderBlocks; ++b)
    if (header[Format::kBookkeepingOffset + b / 8] >> (b % 8) & 1) blocks.push_back(b);
  for (std::uint32_t k = 0; k < Layout::kMaxSysBlocks; ++k) {
    const Bytes sl = fileBytes(path, Layout::slSysBlockFilePos(k), Format::kBlockSize);
    for (std::uint32_t bit = 0; bit < sl.size() * 8; ++bit)
      if (sl[bit / 8] >> (bit % 8) & 1) blocks.push_back(Layout::kHeaderBlocks + k * Layout::kBlocksPerSysBlock + bit);
  }
  return blocks;
}

// The changed pieces a stream finds, as (offset, length).
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> piecesOf(SyncBlobStream& stream) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
  SyncBlobStream::FindModifiedPiece fmp;
  for (bool found = stream.findFirstModifiedPiece(fmp); found; found = stream.findNextModifiedPiece(fmp))
    pieces.emplace_back(fmp.pos(), fmp.size());
  return pieces;
}

inline Bytes contentOf(const SyncBlob* blob) {
  SyncBlobStream stream(blob);
  Bytes bytes(std::size_t(stream.getSize()));
  if (!bytes.empty()) stream.readExact(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

inline void writeAt(SyncBlob* blob, std::uint32_t pos, const Bytes& bytes) {
  SyncBlobStream stream(blob);
  stream.seekData(pos, 0);
  stream.writeExact(bytes.data(), unsigned(bytes.size()));
}

template <class Error, class Call>
std::string errorOf(Call&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// A client storage in a private folder; each test runs its own client
// transactions (begin, commit, rollback).
class SyncBlobStorageTest : public SyncStorageTest {
protected:
  void TearDown() override {
    if (manager().isInTransaction()) manager().rollback();
    SyncStorageTest::TearDown();
  }
  static SyncClientTransactMngr& manager() { return SyncClientTransactMngr::instance(); }
  void begin() { manager().beginTransaction(); }
  void commit() { manager().commit(); }
  void rollback() { manager().rollback(); }
  SyncBlob* newBlob() { return new (storage.get()) SyncBlob(0u); }
  SyncBlobStreamManager* streams() const {
    return dynamic_cast<SyncBlobStreamManager*>(storage->externalComponent(0));
  }
};

}  // namespace SyncBlobTest
