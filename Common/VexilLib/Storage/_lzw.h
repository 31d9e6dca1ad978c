// Fixed-width LZW coder of the archive's blocks: 12-bit codes packed most
// significant bit first, a 5021-slot open-addressing string table, code 4095
// as the end mark. Compressed data carries no header; the caller knows the
// length of each block.
#pragma once

#include <cstdint>

#include "_exceptions.h"

namespace Vexil::Streams {
class OutStream;
}

namespace Vexil::Storage {

// "Out of memory", "Fatal error during code expansion", "Out of output buffer space".
class LZWError : public Exceptions::UserExceptionT<int> {
public:
  using UserExceptionT<int>::UserExceptionT;
};

// The compressor's output would not fit; the archive then stores the block as it is.
class LZWOutOfBufSpace : public LZWError {
public:
  LZWOutOfBufSpace() : LZWError("") {}
};

// The decoder was about to write more bytes than its output limit allows.
class LZWOutputLimit : public LZWError {
public:
  LZWOutputLimit() : LZWError("Output limit exceeded") {}
};

namespace Lzw {
inline constexpr int kCodeBits = 12;
inline constexpr int kTableSize = 5021;  // a prime
inline constexpr int kFirstCode = 256;
inline constexpr int kMaxCode = 4094;
inline constexpr int kEndCode = 4095;
inline constexpr int kStackSize = 4000;
}  // namespace Lzw

class LZWCompressor {
public:
  LZWCompressor();
  ~LZWCompressor();
  LZWCompressor(const LZWCompressor&) = delete;
  LZWCompressor& operator=(const LZWCompressor&) = delete;

  // Compresses `count` (at least 1) bytes; the number of output bytes.
  // Throws LZWOutOfBufSpace when the output would exceed `capacity`.
  int compress(const void* input, int count, void* output, int capacity);

private:
  int findSlot(uint32_t prefix, uint8_t c) const;
  void writeCode(uint32_t code);

  int32_t* fCodeValue = nullptr;
  uint32_t* fPrefixCode = nullptr;
  uint8_t* fAppendChar = nullptr;
  uint32_t fBitBuffer = 0;
  int fBitCount = 0;
  uint8_t* fOut = nullptr;
  int fOutFree = 0;
};

class LZWDecompressor {
public:
  LZWDecompressor();
  virtual ~LZWDecompressor();
  LZWDecompressor(const LZWDecompressor&) = delete;
  LZWDecompressor& operator=(const LZWDecompressor&) = delete;

  // Decodes one block up to its end code; the bytes written since the output
  // was last restarted (see outOfSpace). Input without an end code, a code
  // not yet defined or a chain longer than the decode stack throws LZWError
  // "Fatal error during code expansion"; no byte past the input is read.
  int decompress(const void* input, int count, void* output, int capacity);

  // The most bytes one decompress call may produce, flushed ones included;
  // one more throws LZWOutputLimit. Unlimited until set.
  void setOutputLimit(uint64_t bytes) { fOutputLimit = bytes; }

protected:
  // Called when a byte is to be written and the output is full. Throws
  // LZWError "Out of output buffer space"; subclasses may empty the buffer
  // (and call restartOutput) instead.
  virtual void outOfSpace();
  void restartOutput();
  uint8_t* outputStart() const { return fOutStart; }
  int outputCapacity() const { return fOutCapacity; }

private:
  uint32_t readCode();
  // Pushes the string of `code` onto the stack from `pos`; the new stack top.
  int expand(uint32_t code, int pos);
  void writeByte(uint8_t b);

  const uint8_t* fIn = nullptr;
  int fInCount = 0;
  int fInPos = 0;
  uint64_t fBitsUsed = 0;
  uint8_t* fOutStart = nullptr;
  uint8_t* fOut = nullptr;
  int fOutFree = 0;
  int fOutCapacity = 0;
  int fWritten = 0;
  uint64_t fOutputLimit = UINT64_MAX;
  uint64_t fProduced = 0;  // by this decompress call, across restarts
  uint32_t* fPrefixCode = nullptr;
  uint8_t* fAppendChar = nullptr;
  uint32_t fBitBuffer = 0;
  int fBitCount = 0;
  uint8_t fStack[Lzw::kStackSize];
};

// Writes its buffer to a stream whenever it fills, so a block may expand to
// any length; decompress then counts the bytes after the last flush only.
class LZWFileDecompressor : public LZWDecompressor {
public:
  explicit LZWFileDecompressor(Streams::OutStream* stream) : fStream(stream) {}

protected:
  void outOfSpace() override;

private:
  Streams::OutStream* fStream;  // not owned
};

}  // namespace Vexil::Storage
