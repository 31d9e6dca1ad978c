// Builds with the tests only: a test makes the server's database small, so
// that it fills within seconds (TOLM_TEST_DATA_LIMIT_MB in megabytes, or
// TOLM_TEST_DATABASE_LIMIT in bytes; the put headroom is then a sixteenth
// of it), and the room a put must find before its images come small
// (TOLM_TEST_PUT_HEADROOM, in bytes). Other builds have no such settings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace TolmServer {

inline std::optional<std::uint32_t> testSizeSetting([[maybe_unused]] const char* name) {
#ifdef ODB_TEST_HOOKS
  const char* value = std::getenv(name);
  if (value && *value) return std::uint32_t(std::strtoul(value, nullptr, 10));
#endif
  return std::nullopt;
}

}  // namespace TolmServer
