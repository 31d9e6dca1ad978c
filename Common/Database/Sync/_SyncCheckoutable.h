// Check-out-able synchronised objects: an object changed by one account at a
// time over a long period. Checking it out locks it on the server for the
// transaction (through SyncObject::beginModify) and records the holder;
// every later change only verifies that the current account holds it.
// The group manager counts the current account's check-outs per group.
//
// Image after SyncObject's 28 bytes (wire offsets): checkedOut u8 at 28,
// owner (reference to an account) u32 at 29, checkoutValue u32 at 33.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbObjPtr.h"
#include "_SyncObject.h"
#include "_exceptions.h"

namespace Vexil::Sync {

// The model event raised before a change of an object the current account
// does not hold (object id, the object).
constexpr int EVC_CHECKOUT_NEEDED = 4100;

#pragma pack(push, 1)
class SyncCheckoutable : public SyncObject {
  ODB_DECLARE_CLASS(SyncCheckoutable)

public:
  class CantChangeNotCheckout : public Exceptions::UserExceptionT<int> {
  public:
    explicit CantChangeNotCheckout(std::uint32_t objectId) : UserExceptionT(""), objectId(objectId) {}
    std::uint32_t objectId;
  };

  // Checked out by the current account, with value 0.
  SyncCheckoutable();
  explicit SyncCheckoutable(Odb::OdbVtblTag tag) : SyncObject(tag), fOwner(tag) {}
  ~SyncCheckoutable() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  // The client build: a change needs the object held (no server lock is
  // taken here). The server build stores what clients send as it comes.
  void beginModify() override;

  // False when anyone holds it already.
  virtual bool checkout(std::uint32_t ownerAccountId, std::uint32_t value);
  // The current account's own check-in; false when nobody or another
  // account holds it. keepCheckedOut sends the changes and keeps the hold.
  virtual bool checkin(bool keepCheckedOut);
  // What may follow a check-in; the in-project objects answer otherwise.
  virtual bool canCheckin() const { return true; }

  // Check-in whoever holds the object.
  bool overrideCheckin();
  // Gives up the current account's check-out and takes the server's version.
  bool undoCheckout();
  // Returns when the current account holds the object; else asks the
  // application (event 4100) and throws CantChangeNotCheckout if it still
  // does not. The server has no current account: there both this and
  // isCheckedOutByCurrentAccount fail as internal errors.
  void ensureCheckedOut();

  bool isCheckedOut() const { return fCheckedOut != 0; }
  bool isCheckedOutByCurrentAccount() const;
  std::uint32_t ownerId() const { return fOwner.getId(); }
  std::uint32_t checkoutValue() const { return fCheckoutValue; }

  // The holder of any synchronised object (0 when none): installed as the
  // check-out holder query of SyncObject.
  static std::uint32_t checkoutHolderOf(const SyncObject* object);

private:
  friend struct SyncCheckoutableLayout;

  std::uint8_t fCheckedOut;
  Odb::OdbObjPtr<Odb::OdbObject, 0> fOwner;
  std::uint32_t fCheckoutValue;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct SyncCheckoutableLayout {
  static constexpr std::size_t checkedOut = offsetof(SyncCheckoutable, fCheckedOut);
  static constexpr std::size_t owner = offsetof(SyncCheckoutable, fOwner);
  static constexpr std::size_t value = offsetof(SyncCheckoutable, fCheckoutValue);
};
#pragma GCC diagnostic pop

static_assert(sizeof(SyncCheckoutable) == 41, "37-byte wire image + 4");
static_assert(SyncCheckoutableLayout::checkedOut == 32 && SyncCheckoutableLayout::owner == 33 &&
              SyncCheckoutableLayout::value == 37);

}  // namespace Vexil::Sync
