// Field transfer: every persistent member type's copy assignment is its
// transfer, and what a transfer does depends on the calling thread's
// transfer mode (OdbThreadContext::fMode, tmEnumIds .. tmCopyMapped). So one
// per-class copyFrom/copyTo serves enumeration of ids and raw-data members,
// writing to and reading from object streams, installing received images,
// plain copies and copies through an id map.
//
// This header holds what the member templates need from the thread's mode:
// the lists that enumeration fills, the stream side and the id translations.
// Outside every thread context the mode is tmCopy.
#pragma once

#include <cstdint>

#include "_OdbContext.h"
#include "_debug.h"
#include "_vector.h"

namespace Vexil::Odb {

class OdbRawDataPtrBase;
class OdbObjectStream;
class OdbObjectOutStream;
class OdbObjectInStream;

// An id field inside persistent data, read and written through `id`: packed
// members leave it unaligned.
#pragma pack(push, 1)
struct OdbIdSlot {
  std::uint32_t id;
};
#pragma pack(pop)

// Mode tmEnumIds: the addresses of the id fields an object holds.
class OdbIdSlotList : public Containers::Vector<OdbIdSlot*> {};
// Mode tmEnumRawData: the addresses of the raw-data pointer members.
class OdbRawSlotList : public Containers::Vector<OdbRawDataPtrBase*> {};

// The calling thread's transfer mode.
inline std::int32_t transferMode() noexcept {
  const OdbThreadContext* context = odbThreadContext();
  return context ? context->fMode : tmCopy;
}
inline bool isStreamOutMode(std::int32_t mode) { return mode == tmStreamOut || mode == tmStreamOutNoBlobs; }
inline bool isStreamInMode(std::int32_t mode) { return mode == tmStreamIn || mode == tmStreamInNoBlobs; }
inline bool isCopyMode(std::int32_t mode) { return mode == tmCopy || mode == tmCopyMapped; }

// Puts the calling thread in `mode` with the given context data; on
// every exit puts back the mode and data it found, so a driver started inside
// another one's transfer hands the outer driver its state back. A thread that
// uses no storage has no context: the assertion `context!=0`.
class TransferModeScope {
public:
  TransferModeScope(std::int32_t mode, void* modeData, void* modeData2 = nullptr, OdbObjectStream* stream = nullptr,
                    bool ownedOnly = false);
  ~TransferModeScope();
  TransferModeScope(const TransferModeScope&) = delete;
  TransferModeScope& operator=(const TransferModeScope&) = delete;

private:
  OdbThreadContext* fContext;
  std::int32_t fMode;
  void* fModeData;
  void* fModeData2;
  OdbObjectStream* fStream;
  std::uint8_t fOwnedOnly;
};

namespace Transfer {

// A mode the member kind does not accept: the assertion `0` with
// "Internal error. Contact developer.".
[[noreturn]] void failMode(const char* file, int line);

// tmEnumIds: appends the address of an id slot unless the enumeration
// wants owning references only and `owning` is false.
void noteIdSlot(const void* slot, bool owning);
// tmEnumRawData: appends the address of a raw-data pointer member.
void noteRawSlot(const OdbRawDataPtrBase* slot);

// Stream modes: the thread's stream (assertion `stream!=0`).
void writeBytes(const void* data, std::uint32_t n);
void readBytes(void* data, std::uint32_t n);
// The master id of `id` in the storage holding `where`, noted among the
// output stream's referenced ids; writeId also writes it.
std::uint32_t outgoingId(const void* where, std::uint32_t id);
void writeId(const void* where, std::uint32_t id);
// The id an id read from the stream stands for in the storage holding
// `where`, noted among the stream's referenced ids.
std::uint32_t incomingId(const void* where, std::uint32_t id);

// tmCopyMapped: the copy's id for a source id held at `sourceWhere`.
// False when the reference is dropped (the target was not copied and its
// class is not shared). Id 0 stays 0.
bool mappedId(const void* sourceWhere, std::uint32_t id, std::uint32_t& out);

// Fresh zero-filled raw block of `bytes` in the storage holding `owner`;
// null when the storage cannot give one, OdbStorageFullError when its file
// cannot grow for it.
void* allocateRaw(const void* owner, std::size_t bytes);
// The same, null in place of the full error: for a caller with a way on
// without the block.
void* allocateRawIfRoom(const void* owner, std::size_t bytes) noexcept;
void freeRaw(void* body);

// The trace groups of the member units: their traces keep the names
// operators set levels for.
Debug::DbgGroupRegister& allocatorsTraceGroup();
Debug::DbgGroupRegister& vectorTraceGroup();
Debug::DbgGroupRegister& containersTraceGroup();

}  // namespace Transfer

}  // namespace Vexil::Odb
