// What a storage tells the layers above it: model events (the data model's
// own notifications), storage events (its life cycle), the error event (one
// handler decides how a storage error ends), the object-access event (every
// object fetched by id) and the thread events of commit and rollback (in
// _OdbThreadAtStorage.h, per thread).
//
// List events call their handlers in attach order and stop at the first
// answer other than -1; with no answer the result is 0.
#pragma once

#include <cstdint>

#include "_events.h"

namespace Vexil::Odb {

class OdbStorage;
class OdbObject;

// Storage event codes.
constexpr int ODB_SEV_BEFORE_POST_UPGRADE = 1;
constexpr int ODB_SEV_STORAGE_OPENED = 2;

// Error event codes (the code argument of onOdbError).
constexpr int ODB_ERR_TOO_MANY_STORAGES = 0;
constexpr int ODB_ERR_HEAP = 1;
constexpr int ODB_ERR_HEAP_POINTER = 2;
constexpr int ODB_ERR_ILLEGAL_ID = 3;
constexpr int ODB_ERR_PAGE_WRITE = 4;
constexpr int ODB_ERR_BLOB = 5;
constexpr int ODB_ERR_BLOB_LOG = 6;
constexpr int ODB_ERR_APPLICATION_CHANGED = 8;
constexpr int ODB_ERR_FILE = 9;

// Answers of an error handler to code 3.
constexpr int ODB_ANSWER_FAIL = 0;
constexpr int ODB_ANSWER_NULL = 1;
constexpr int ODB_ANSWER_RETRY = 2;

// The parameter of error code 3.
struct OdbIllegalIdInfo {
  std::uint32_t id;
  std::uint32_t state;
  std::uint32_t kind;
};

// Model events.
class OdbEventHandler;
class OdbEventEvent : public EventSupport::MultiEventBase<OdbEventHandler, OdbEventEvent> {};
class OdbEventHandler : public EventSupport::MultiEventHandler<OdbEventEvent, OdbEventHandler> {
public:
  virtual int onOdbEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) = 0;
};

// Storage events.
class OdbStorageEventHandler;
class OdbStorageEventEvent : public EventSupport::MultiEventBase<OdbStorageEventHandler, OdbStorageEventEvent> {};
class OdbStorageEventHandler
    : public EventSupport::MultiEventHandler<OdbStorageEventEvent, OdbStorageEventHandler> {
public:
  virtual int onOdbSysEvent(OdbStorage* sender, int code, int nParam, void* pParam) = 0;
};

// The error event: at most one handler.
class OdbErrorHandler;
class OdbErrorEvent : public EventSupport::SingleEventBase<OdbErrorEvent, OdbErrorHandler> {};
class OdbErrorHandler : public EventSupport::EventHandler<OdbErrorEvent> {
public:
  virtual int onOdbError(OdbStorage* sender, int code, const char* message, void* param) = 0;
};

// The object-access event: at most one handler.
class OdbObjectAccessHandler;
class OdbObjectAccessEvent : public EventSupport::SingleEventBase<OdbObjectAccessEvent, OdbObjectAccessHandler> {};
class OdbObjectAccessHandler : public EventSupport::EventHandler<OdbObjectAccessEvent> {
public:
  virtual int onObjectAccess(OdbStorage* sender, OdbObject* object) = 0;
};

// The owner's external components (slot 0: the synchronisation layer's
// blob-stream manager); the facade deletes them.
class OdbExternalComponent {
public:
  virtual ~OdbExternalComponent() = default;
};

}  // namespace Vexil::Odb
