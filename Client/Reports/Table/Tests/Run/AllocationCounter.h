// The blocks allocated with new and not yet deleted in this program.
#pragma once

long liveAllocations();
// False when the count is not kept (a sanitizer's allocator is in charge).
bool allocationsCounted();
