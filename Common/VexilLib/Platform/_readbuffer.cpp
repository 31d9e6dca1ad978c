/*
 * Keeps one process-wide hook in an atomic pointer, so that it can be installed and called from
 * different threads without a lock.
 */
#include "_readbuffer.h"

#include <atomic>

namespace Vexil::Platforms {

namespace {
constinit std::atomic<ReadBufferPreparer> gPreparer{nullptr};
}

void setReadBufferPreparer(ReadBufferPreparer preparer) noexcept { gPreparer.store(preparer); }

void prepareReadBuffer(void* buffer, std::size_t length) noexcept {
  if (ReadBufferPreparer preparer = gPreparer.load(std::memory_order_relaxed)) preparer(buffer, length);
}

}  // namespace Vexil::Platforms
