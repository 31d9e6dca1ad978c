// An object image written into memory: grows by doubling and keeps its
// buffer from one image to the next after reset().
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbStream.h"

namespace Vexil::Odb {

class ObjectMemoryGrowableStream : public OdbObjectOutStream {
public:
  ObjectMemoryGrowableStream() { fBytes.reserve(1024); }
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    fBytes.insert(fBytes.end(), p, p + n);
  }
  void reset() {
    fBytes.clear();
    referencedIds.clear();
  }
  const std::vector<std::uint8_t>& bytes() const { return fBytes; }
  std::vector<std::uint8_t> take() { return std::move(fBytes); }

private:
  std::vector<std::uint8_t> fBytes;
};

}  // namespace Vexil::Odb
