// Character sources of the formula language. The lexer reads one byte at a
// time and steps back by at most one, so a stream needs no buffering.
#pragma once

#include <cstdint>

namespace Vexil::Vsl {

class VslInputStream {
public:
  virtual ~VslInputStream() = default;
  // The next byte as 0..255, or -1 at the end (the position then stays put).
  virtual int get() = 0;
  // Moves back by one byte, never below 0.
  virtual void unget() = 0;
  virtual std::int32_t tell() const = 0;
  // Asserts that the position lies inside the text.
  virtual void seek(std::int32_t position) = 0;
};

// A stream over a text owned by the caller, which keeps it alive and unchanged
// while the stream is read. Any byte may occur; only the size ends the text.
class VslStrInputStream final : public VslInputStream {
public:
  VslStrInputStream(const char* text, std::int32_t size);

  int get() override;
  void unget() override;
  std::int32_t tell() const override { return _pos; }
  void seek(std::int32_t position) override;

private:
  const char* m_Str;
  std::int32_t m_StrSize;
  std::int32_t _pos = 0;
};

}  // namespace Vexil::Vsl
