// The items of a fetch's reply (request 128), after its status and stamp.
// Each begins with its mark; the reply ends with kEnd.
#pragma once

#include <cstdint>

namespace Vexil::Sync::FetchReply {

inline constexpr std::uint8_t kEnd = 0;
// u32 object id, then the object.
inline constexpr std::uint8_t kObject = 1;
// u32 group id, u32 n, then n u32 ids: every member of a group the client
// holds, sent when the server no longer knows every object that left the
// group since the client's stamp. The client's copy of the group holds
// nothing else once the objects it holds beyond them are fetched afresh.
inline constexpr std::uint8_t kGroupMembers = 2;

}  // namespace Vexil::Sync::FetchReply
