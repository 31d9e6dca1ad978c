// The formula language's fuzz entry, shared by the libFuzzer target and the
// deterministic smoke driver.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
