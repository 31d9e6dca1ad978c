// The numbers this client shows and logs.
#pragma once

namespace ClientVersion {
constexpr int kBuild = 162;
constexpr int kTransport = 133;
}  // namespace ClientVersion
