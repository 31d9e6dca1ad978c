// The employment states and grades of the account directory: two named
// lists that the directory owns. Older accounts referred to one entry of
// each; the directory turns those references into two pop-up user details.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

#pragma pack(push, 1)

// One named grade. The pack(1) setting above keeps padding out, so the object is its 32-byte
// SyncObject part plus 4 bytes for the name.
class AccountGrade : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(AccountGrade)

public:
  AccountGrade() = default;
  explicit AccountGrade(std::uint32_t g) : SyncObject(g) {}
  explicit AccountGrade(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~AccountGrade() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Hands out a String built from the stored characters, so callers change the name through
  // setName and not through the result.
  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);

private:
  // Gives the layout check in the .cpp file access to the offset of the private field.
  friend struct GradesLayout;
  Vexil::Odb::OdbString fName;
};

class EmploymentStatus : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(EmploymentStatus)

public:
  EmploymentStatus() = default;
  explicit EmploymentStatus(std::uint32_t g) : SyncObject(g) {}
  explicit EmploymentStatus(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~EmploymentStatus() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);

private:
  friend struct GradesLayout;
  Vexil::Odb::OdbString fName;
};

// Adds no fields to its base: the grades are held by SyncObjPtrVector alone. Unlike a grade, a
// list cannot be made without either a group or the tag.
class AccountGradeList : public Vexil::Sync::SyncObjPtrVector<AccountGrade> {
  ODB_DECLARE_CLASS(AccountGradeList)

public:
  explicit AccountGradeList(std::uint32_t g) : SyncObjPtrVector(g) {}
  explicit AccountGradeList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~AccountGradeList() override = default;
};

class EmploymentStatusList : public Vexil::Sync::SyncObjPtrVector<EmploymentStatus> {
  ODB_DECLARE_CLASS(EmploymentStatusList)

public:
  explicit EmploymentStatusList(std::uint32_t g) : SyncObjPtrVector(g) {}
  explicit EmploymentStatusList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~EmploymentStatusList() override = default;
};

#pragma pack(pop)

// These sizes are part of the object image. A new field, a virtual base or a lost pack setting
// changes them and fails here.
static_assert(sizeof(AccountGrade) == 36 && sizeof(EmploymentStatus) == 36, "32-byte images + 4");
// The lists add nothing of their own, so a change in this number comes from the shared vector
// base.
static_assert(sizeof(AccountGradeList) == 45 && sizeof(EmploymentStatusList) == 45, "41-byte images + 4");
