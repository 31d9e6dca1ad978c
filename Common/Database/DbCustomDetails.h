// Custom detail values: each account, project and task keeps its values of
// the user-defined details in a collection keyed by descriptor, read and
// written as PolyVar values converted by the descriptor's type.
#pragma once

#include <cstdint>

#include "CustomDetails.h"
#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncObject.h"
#include "_movable.h"
#include "_polyvar.h"

#pragma pack(push, 1)

// One stored value: the text of the text types, else 8 bytes (a signed
// 64-bit integer, a date-time or a double by type), and its descriptor.
struct AccountExtraParam {
  Vexil::Odb::OdbString text;
  std::uint8_t value[8] = {};
  Vexil::Odb::OdbObjPtr<AccountExtraParamDescr, 0> descriptor;

  std::int64_t intValue() const;
  void setIntValue(std::int64_t v);
  double doubleValue() const;
  void setDoubleValue(double v);
  Vexil::DateTime::GDateTime dateValue() const;
  void setDateValue(const Vexil::DateTime::GDateTime& v);
};

namespace Vexil {
// Its text and descriptor are storage offsets and ids: valid wherever the
// bytes are copied within the storage.
template <>
struct is_bitwise_movable<AccountExtraParam> : std::true_type {};
}  // namespace Vexil

// The values of one object, at most one per descriptor, in the order they
// were first set.
class DbCustomDetails : public Vexil::Odb::OdbVector<AccountExtraParam> {
public:
  DbCustomDetails() = default;
  explicit DbCustomDetails(Vexil::Odb::OdbVtblTag tag) : OdbVector(tag) {}
  DbCustomDetails& operator=(const DbCustomDetails& source) {
    OdbVector::operator=(source);
    return *this;
  }

  // The value of the first entry whose descriptor has this number; empty
  // when none. Entries whose descriptor is gone are skipped.
  Vexil::Containers::PolyVar getValue(std::uint32_t id) const;
  Vexil::Containers::PolyVar getValue(const AccountExtraParamDescr* descr) const;
  // Runs between the holding object's begin-modify and mark-modified.
  void setValue(AccountExtraParamDescr* descr, const Vexil::Containers::PolyVar& value);
  // Drops entries whose descriptor does not resolve.
  void removeUnboundValues();
  // Numeric values stored as 64-bit integers by older task nodes.
  void convertNumericValues();
  // Drops entries whose descriptor does not resolve or was removed.
  void removeDeletedValues();
  AccountExtraParam* findEntry(const AccountExtraParamDescr* descr);

  // The value of one entry (check boxes as a boolean when asked).
  static Vexil::Containers::PolyVar read(const AccountExtraParam& entry, bool checkBoxAsBool);

private:
  void removeEntriesIf(bool deletedToo);
};

// The custom detail values of an account or a project, in its owner's group.
class AccountParams : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(AccountParams)

public:
  explicit AccountParams(std::uint32_t g) : SyncObject(g) {}
  explicit AccountParams(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fDetails(tag) {}
  ~AccountParams() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Check boxes read as booleans; types above 6 read empty.
  Vexil::Containers::PolyVar getValue(std::uint32_t id) const;
  Vexil::Containers::PolyVar getValue(const AccountExtraParamDescr* descr) const;
  void setValue(AccountExtraParamDescr* descr, const Vexil::Containers::PolyVar& value) {
    fDetails.setValue(descr, value);
  }
  // The descriptor's entry, appended (empty) when there is none.
  AccountExtraParam* findValue(AccountExtraParamDescr* descr);
  void removeDeletedValues();
  DbCustomDetails& details() { return fDetails; }
  const DbCustomDetails& details() const { return fDetails; }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  DbCustomDetails fDetails;
};

#pragma pack(pop)

static_assert(sizeof(AccountExtraParam) == 16);
static_assert(sizeof(DbCustomDetails) == 12);
static_assert(sizeof(AccountParams) == 44, "40-byte image + 4");
