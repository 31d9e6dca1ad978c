/*
 * Passes a storage's notifications to the attached handlers. Model and storage events go through a
 * handler list until one answers, while errors and object accesses go to a single optional
 * handler.
 */
#include "_OdbEvents.h"

#include "_OdbStorage.h"

namespace Vexil::Odb {

int OdbStorage::raiseEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) {
  const int answer =
      fEventEvent.raiseUntilAnswered([&](OdbEventHandler& h) { return h.onOdbEvent(objectId, code, arg1, arg2); });
  // Here -1 means nobody answered, so callers see 0 both for silence and for a handler's own 0.
  return answer == -1 ? 0 : answer;
}

int OdbStorage::raiseStorageEvent(int code, int nParam, void* pParam) {
  const int answer = fStorageEventEvent.raiseUntilAnswered(
      [&](OdbStorageEventHandler& h) { return h.onOdbSysEvent(this, code, nParam, pParam); });
  return answer == -1 ? 0 : answer;
}

int OdbStorage::raiseError(int code, const char* message, void* param) {
  OdbErrorHandler* handler = fErrorEvent.handler();
  // Without a handler the result is 0, which for code 3 equals ODB_ANSWER_FAIL.
  return handler ? handler->onOdbError(this, code, message, param) : 0;
}

void OdbStorage::raiseObjectAccess(OdbObject* object) {
  if (OdbObjectAccessHandler* handler = fObjectAccessEvent.handler()) handler->onObjectAccess(this, object);
}

}  // namespace Vexil::Odb
