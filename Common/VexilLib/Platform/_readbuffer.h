// Buffers the kernel fills (read, pread, recv) may lie in write-protected
// storage memory, where the kernel answers EFAULT instead of faulting the
// page in. The object database installs a preparer that touches such pages
// with a write first; the library's reads call it before every system read.
#pragma once

#include <cstddef>

namespace Vexil::Platforms {

using ReadBufferPreparer = void (*)(void* buffer, std::size_t length) noexcept;

void setReadBufferPreparer(ReadBufferPreparer preparer) noexcept;
// Calls the installed preparer; does nothing when none is installed.
void prepareReadBuffer(void* buffer, std::size_t length) noexcept;

}  // namespace Vexil::Platforms
