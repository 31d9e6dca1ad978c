// An object's image as it travels (class name, id, image, its members'
// contents), to tell whether a put changed it: two images are the same
// content when they differ only in what tells where the object lies, not
// what it holds (the chain links, the server's change stamp and where its
// lists' blocks lie), and in what the caller ignores besides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

std::vector<std::uint8_t> travellingImage(Vexil::Sync::SyncObject* object);

// `alsoIgnored` takes an offset into the object (the image starts at the
// object's image offset).
bool sameContent(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 const std::function<bool(std::size_t)>& alsoIgnored = {});

}  // namespace TolmServer
