/*
 * Holds the tree's allocation failure throw, outside the templates that call it.
 */
#include "_btree.h"

namespace Vexil::Containers::BtreeDetail {

void throwNodeAllocationFailed() {
  throw Exceptions::VexilLibException("Could not allocate B-tree node");
}

}  // namespace Vexil::Containers::BtreeDetail
