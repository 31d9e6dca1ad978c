/*
 * Gives the vector templates their trace group and the two level-2 messages that the mapped copy
 * of id structures writes.
 */
#include "_OdbVector.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

Debug::DbgGroupRegister& Transfer::vectorTraceGroup() { return vexilDbgGroup; }

void OdbVectorDetail::traceRemap(std::uint32_t oldId, std::uint32_t newId) {
  VTRACE(2, "VEC: remap id %X -> %X", unsigned(oldId), unsigned(newId));
}

void OdbVectorDetail::traceNotCopied(std::uint32_t id) { VTRACE(2, "VEC: Not copied object %X", unsigned(id)); }

}  // namespace Vexil::Odb
