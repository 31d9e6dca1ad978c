/*
 * Registers the two named entry classes and their lists with the object database and implements
 * copying and renaming for the entries. A copy runs the SyncObject part first and then the name,
 * while a rename writes the name between beginModify and markModified.
 */
#include "DbGrades.h"

#include <cstddef>

using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS(AccountGrade, SyncObject, 0)
ODB_REGISTER_CLASS(EmploymentStatus, SyncObject, 0)
ODB_REGISTER_CLASS(AccountGradeList, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(EmploymentStatusList, SyncObjPtrVectorBase, 0)

void AccountGrade::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fName = static_cast<AccountGrade*>(source)->fName;
}

void AccountGrade::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<AccountGrade*>(destination)->fName = fName;
}

void AccountGrade::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

void EmploymentStatus::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fName = static_cast<EmploymentStatus*>(source)->fName;
}

void EmploymentStatus::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<EmploymentStatus*>(destination)->fName = fName;
}

void EmploymentStatus::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Both names have to start at byte 32, right behind the SyncObject part; a member placed in front
// of either one stops the build.
struct GradesLayout {
  static_assert(offsetof(AccountGrade, fName) == 32 && offsetof(EmploymentStatus, fName) == 32);
};
#pragma GCC diagnostic pop
