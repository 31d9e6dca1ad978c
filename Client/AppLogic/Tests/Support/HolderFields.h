// Tests without a server: an object's check-out fields written as the
// server's answer would write them.
#pragma once

#include <cstdint>
#include <cstring>

#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"

namespace AppLogicTest {

// `accountId` holds the object (0: nobody); the group manager hears when the
// current account's own check-outs change. Call inside a transaction block.
inline void writeHolderFields(Vexil::Sync::SyncCheckoutable* o, std::uint32_t accountId,
                              std::uint32_t currentAccountId) {
  const bool wasMine = o->isCheckedOutByCurrentAccount();
  const bool mine = accountId != 0 && accountId == currentAccountId;
  if (wasMine != mine)
    Vexil::Sync::SyncClientGroupMngr::instance().checkoutableStateChange(
        o, mine ? Vexil::Sync::CHECKOUT_STATE_CHECKED_OUT : Vexil::Sync::CHECKOUT_STATE_CHECKED_IN);
  auto* bytes = reinterpret_cast<std::uint8_t*>(o);
  bytes[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = accountId != 0;
  if (accountId) std::memcpy(bytes + Vexil::Sync::SyncCheckoutableLayout::owner, &accountId, 4);
}

}  // namespace AppLogicTest
