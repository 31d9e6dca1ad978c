/*
 * Turns a block of bytes into 12-bit string codes and back. Both directions build the same string
 * table as they go, each entry being a known string plus one byte, so the table itself is never
 * stored. The tables are cleared at the start of each call, which makes blocks independent while
 * the object is reused. The decoder defines each entry one code later than the encoder and handles
 * the one case where that shows. One object can work on only one block at a time, because its
 * tables and bit buffer are members.
 */
#include "Storage/_lzw.h"

#include <cstring>
#include <new>

#include "_streams.h"

namespace Vexil::Storage {

using namespace Lzw;

namespace {

const char kExpansionError[] = "Fatal error during code expansion";

template <class T>
T* allocTable() {
  // The elements are uninitialised; compress and decompress set up the tables before using them.
  T* t = new (std::nothrow) T[kTableSize];
  if (!t) throw LZWError("Out of memory");
  return t;
}

}  // namespace

// ---- compressor -------------------------------------------------------------

LZWCompressor::LZWCompressor() {
  try {
    fCodeValue = allocTable<int32_t>();
    fPrefixCode = allocTable<uint32_t>();
    fAppendChar = allocTable<uint8_t>();
  } catch (...) {
    // The destructor does not run for a constructor that throws. Pointers not yet allocated are
    // null, which delete[] accepts, and the last table needs no release because nothing after it
    // can fail.
    delete[] fCodeValue;
    delete[] fPrefixCode;
    throw;
  }
}

LZWCompressor::~LZWCompressor() {
  delete[] fCodeValue;
  delete[] fPrefixCode;
  delete[] fAppendChar;
}

int LZWCompressor::findSlot(uint32_t prefix, uint8_t c) const {
  // At most 12 bits remain, so the index is below 4096 and inside the table. Prefix 97 with byte
  // 98 gives 1568 ^ 97 = 1601 and step 3420; the next probe is 1601 - 3420 + 5021 = 3202. As the
  // table size is prime, the steps reach every slot.
  int index = static_cast<int>((static_cast<uint32_t>(c) << 4) ^ prefix);
  int step = index == 0 ? 1 : kTableSize - index;
  // The table never holds more than 3839 strings, so an empty slot is always found.
  while (fCodeValue[index] != -1 && !(fPrefixCode[index] == prefix && fAppendChar[index] == c)) {
    index -= step;
    if (index < 0) index += kTableSize;
  }
  // Either the slot of this string or the empty one where it belongs; the caller tells them apart
  // by the value -1.
  return index;
}

void LZWCompressor::writeCode(uint32_t code) {
  // Between calls 0 or 4 bits are pending, and the new code goes right below them. Codes 0x061 and
  // 0x062 come out as the bytes 06 10 62.
  fBitBuffer |= code << (20 - fBitCount);
  fBitCount += kCodeBits;
  while (fBitCount > 7) {
    if (fOutFree <= 0) throw LZWOutOfBufSpace();
    *fOut++ = static_cast<uint8_t>(fBitBuffer >> 24);
    --fOutFree;
    fBitBuffer <<= 8;
    fBitCount -= 8;
  }
}

int LZWCompressor::compress(const void* input, int count, void* output, int capacity) {
  std::memset(fPrefixCode, 0, sizeof(uint32_t) * kTableSize);
  std::memset(fAppendChar, 0, kTableSize);
  for (int i = 0; i < kTableSize; ++i) fCodeValue[i] = -1;
  fBitBuffer = 0;
  fBitCount = 0;
  fOut = static_cast<uint8_t*>(output);
  fOutFree = capacity;
  if (count <= 0) return 0;

  const auto* in = static_cast<const uint8_t*>(input);
  // stringCode stands for the longest known string that ends at the current byte. "aaaa" defines
  // 256 as "aa" and 257 as "aaa" and is written as 97, 256, 97, then the end code.
  uint32_t stringCode = in[0];
  int nextCode = kFirstCode;
  for (int i = 1; i < count; ++i) {
    uint8_t c = in[i];
    int slot = findSlot(stringCode, c);
    if (fCodeValue[slot] != -1) {
      stringCode = static_cast<uint32_t>(fCodeValue[slot]);
      continue;
    }
    // Once the table is full the rest of the block uses the strings known so far.
    if (nextCode <= kMaxCode) {
      fCodeValue[slot] = nextCode++;
      fPrefixCode[slot] = stringCode;
      fAppendChar[slot] = c;
    }
    writeCode(stringCode);
    stringCode = c;
  }
  writeCode(stringCode);
  writeCode(kEndCode);
  // The end code may leave 4 of its bits pending, and only whole bytes are stored.
  writeCode(0);  // pushes out the last bits
  return capacity - fOutFree;
}

// ---- decompressor -----------------------------------------------------------

LZWDecompressor::LZWDecompressor() {
  try {
    fPrefixCode = allocTable<uint32_t>();
    fAppendChar = allocTable<uint8_t>();
  } catch (...) {
    delete[] fPrefixCode;
    throw;
  }
}

LZWDecompressor::~LZWDecompressor() {
  delete[] fPrefixCode;
  delete[] fAppendChar;
}

void LZWDecompressor::outOfSpace() { throw LZWError("Out of output buffer space"); }

void LZWDecompressor::restartOutput() {
  fOut = fOutStart;
  fOutFree = fOutCapacity;
  fWritten = 0;
}

uint32_t LZWDecompressor::readCode() {
  while (fBitCount < 25) {
    // The look-ahead runs past the end code; missing bytes count as zero.
    uint32_t b = fInPos < fInCount ? fIn[fInPos] : 0;
    ++fInPos;
    fBitBuffer |= b << (24 - fBitCount);
    fBitCount += 8;
  }
  // At least 25 bits are loaded, so the top 12 are complete. An input of 3 bytes holds two codes;
  // a third brings fBitsUsed to 36, over 24, and throws.
  uint32_t code = fBitBuffer >> 20;
  fBitBuffer <<= 12;
  fBitCount -= 12;
  // A block that ends without its end code would otherwise decode zero bytes forever.
  fBitsUsed += kCodeBits;
  if (fBitsUsed > static_cast<uint64_t>(fInCount) * 8) throw LZWError(kExpansionError);
  return code;
}

// Follows the prefixes from the last byte to the first, so the string lies reversed on the stack
// and its first byte ends up on top. A prefix is lower than the code it belongs to, so the chain
// ends at a single byte.
int LZWDecompressor::expand(uint32_t code, int pos) {
  while (code > 255) {
    if (pos >= kStackSize) throw LZWError(kExpansionError);
    fStack[pos++] = fAppendChar[code];
    code = fPrefixCode[code];
  }
  if (pos >= kStackSize) throw LZWError(kExpansionError);
  fStack[pos++] = static_cast<uint8_t>(code);
  return pos;
}

void LZWDecompressor::writeByte(uint8_t b) {
  // A few bytes of input may stand for thousands of output bytes.
  if (fProduced >= fOutputLimit) throw LZWOutputLimit();
  if (fOutFree <= 0) {
    outOfSpace();
    // An override that returns without calling restartOutput would otherwise let the byte go past
    // the buffer.
    if (fOutFree <= 0) throw LZWError("Out of output buffer space");
  }
  *fOut++ = b;
  --fOutFree;
  ++fWritten;
  ++fProduced;
}

int LZWDecompressor::decompress(const void* input, int count, void* output, int capacity) {
  std::memset(fPrefixCode, 0, sizeof(uint32_t) * kTableSize);
  std::memset(fAppendChar, 0, kTableSize);
  std::memset(fStack, 0, sizeof fStack);
  fBitBuffer = 0;
  fBitCount = 0;
  fBitsUsed = 0;
  fProduced = 0;
  fIn = static_cast<const uint8_t*>(input);
  fInCount = count < 0 ? 0 : count;
  fInPos = 0;
  fOutStart = static_cast<uint8_t*>(output);
  fOutCapacity = capacity < 0 ? 0 : capacity;
  restartOutput();

  uint32_t oldCode = readCode();
  // The first code of a block is always a single byte.
  if (oldCode > 255) throw LZWError(kExpansionError);
  uint8_t character = static_cast<uint8_t>(oldCode);
  writeByte(character);

  uint32_t nextCode = kFirstCode;
  for (;;) {
    uint32_t code = readCode();
    if (code == static_cast<uint32_t>(kEndCode)) break;
    int top;
    if (code >= nextCode) {
      // Only the string being defined right now may be referred to early;
      // anything beyond it is damaged input.
      if (code > nextCode) throw LZWError(kExpansionError);
      // The code being defined is the previous string plus that string's own first byte, which
      // goes to the bottom of the stack. With codes 97, 256 the second is not defined yet: it
      // becomes "a" plus "a".
      fStack[0] = character;
      top = expand(oldCode, 1);
    } else {
      top = expand(code, 0);
    }
    character = fStack[top - 1];
    while (top > 0) writeByte(fStack[--top]);
    if (nextCode <= static_cast<uint32_t>(kMaxCode)) {
      // The previous string plus the first byte of this one is the entry the encoder made when it
      // wrote the previous code.
      fPrefixCode[nextCode] = oldCode;
      fAppendChar[nextCode] = character;
      ++nextCode;
    }
    oldCode = code;
  }
  return fWritten;
}

void LZWFileDecompressor::outOfSpace() {
  // The buffer is full here, so all of it is written. What follows the last flush stays in the
  // buffer, and the caller has to write it using decompress's return value.
  fStream->writeExact(outputStart(), static_cast<unsigned>(outputCapacity()));
  restartOutput();
}

}  // namespace Vexil::Storage
