/*
 * Pool chunks come from calloc and go back through free; a failed allocation throws, so callers
 * never see null.
 */
#include "_hashtable.h"

#include <cstdlib>

#include "_exceptions.h"

namespace Vexil::Heaps::HeapDetail {

void* allocateChunk(std::size_t n, std::size_t size) {
  void* chunk = std::calloc(n, size);
  if (!chunk) throw Exceptions::VexilLibException("Could not grow fixed-size heap");
  return chunk;
}

void freeChunk(void* chunk) { std::free(chunk); }

}  // namespace Vexil::Heaps::HeapDetail
