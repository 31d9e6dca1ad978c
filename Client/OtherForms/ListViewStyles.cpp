/*
 * Reads and writes one list view style per tag in the profile's desktop table, with a fallback for
 * what the table doesn't hold.
 */
#include "ListViewStyles.h"

#include <cstdint>

#include "DesktopLayouts.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace ListViewStyles {

int storedListStyle(const ProfileDesktop* desktop, int tag) {
  if (!desktop || tag < 0) return kDefaultListStyle;
  const auto& styles = desktop->listViewStyles();
  if (static_cast<std::uint32_t>(tag) >= styles.size()) return kDefaultListStyle;
  return styles[static_cast<unsigned>(tag)];
}

void storeListStyle(ProfileDesktop* desktop, int tag, int style) {
  if (!desktop || tag < 0 || style < kLargeIcons || style > kDetails) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The table's size is checked inside the block, right before the write. The style fits 16
    // bits, as only 0 to 3 get this far.
    auto& styles = desktop->listViewStyles();
    if (static_cast<std::uint32_t>(tag) < styles.size())
      styles[static_cast<unsigned>(tag)] = static_cast<std::uint16_t>(style);
  });
}

}  // namespace ListViewStyles
