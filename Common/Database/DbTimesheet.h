// A to-do's timesheet: one 6-byte element per day from a start day, each
// holding one value of a value kind, the first record of the day's chain in
// the account's record table, or nothing; and the bit set of the weeks the
// CSV export has written.
#pragma once

#include <cstdint>

#include "PackedValues.h"
#include "_OdbVector.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_polyvar.h"

#pragma pack(push, 1)

class TaskTimesheet : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskTimesheet)

public:
  struct TimesheetElem {
    std::uint16_t valueId = 0;  // 0: the value is a record number (0: empty day)
    std::uint32_t value = 0;
    bool isEmpty() const { return valueId == 0 && value == 0; }
  };
  // Class version 0: the low 11 bits of the first word held the minutes.
  struct OldTimesheetElem {
    std::uint8_t bytes[5] = {};
    std::uint32_t minutes() const { return (bytes[0] | (std::uint32_t(bytes[1]) << 8)) & 0x7FFu; }
  };

  // In the to-do's group g, empty.
  explicit TaskTimesheet(std::uint32_t g);
  explicit TaskTimesheet(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fDays(tag), fExportedWeeks(tag) {}
  ~TaskTimesheet() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::DateTime::GDateTime startTime() const { return fStartTime; }
  std::uint32_t dayCount() const { return fDays.size(); }
  TimesheetElem elementAt(std::uint32_t index) const { return fDays.at(index); }
  Vexil::DateTime::GDateTime exportStart() const { return fExportStart; }
  std::uint32_t exportWordCount() const { return fExportedWeeks.size(); }
  std::uint32_t exportWord(std::uint32_t index) const { return fExportedWeeks.at(index); }

  // False outside the stored days.
  bool hasValue(const Vexil::DateTime::GDateTime& date) const;
  bool hasDescrValue(const Vexil::DateTime::GDateTime& date) const;
  void getValue(const Vexil::DateTime::GDateTime& date, std::uint16_t& valueId,
                Vexil::Containers::PolyVar& value) const;
  std::uint32_t getRecordNo(const Vexil::DateTime::GDateTime& date) const;
  // The stored 32 bits of a value for the kind with that id.
  static std::uint32_t encodeValue(Vexil::Odb::OdbStorage* storage, std::uint16_t valueId,
                                   const Vexil::Containers::PolyVar& value);
  static Vexil::Containers::PolyVar decodeValue(Vexil::Odb::OdbStorage* storage, std::uint16_t valueId,
                                                std::uint32_t stored);
  void setValue(const Vexil::DateTime::GDateTime& date, std::uint16_t valueId, std::uint32_t encoded);
  // Keeps the day's kind.
  void setValue(const Vexil::DateTime::GDateTime& date, const Vexil::Containers::PolyVar& value);
  void setRecordNo(const Vexil::DateTime::GDateTime& date, std::uint32_t recordNo);
  void clearDay(const Vexil::DateTime::GDateTime& date);
  bool isWeekExported(const Vexil::DateTime::GDateTime& weekStart) const;
  void setWeekExported(const Vexil::DateTime::GDateTime& weekStart, bool flag);

  // Class version 0 kept OldTimesheetElem records in the same vector.
  Vexil::Odb::OdbVector<OldTimesheetElem>& oldElements() {
    return reinterpret_cast<Vexil::Odb::OdbVector<OldTimesheetElem>&>(fDays);
  }
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TimesheetLayout;
  // Whole days from startTime to the date (milliseconds normalised).
  std::int32_t indexOf(const Vexil::DateTime::GDateTime& date) const;
  std::uint32_t requireIndex(const Vexil::DateTime::GDateTime& date) const;
  void extendTo(const Vexil::DateTime::GDateTime& date);
  std::int32_t weekIndex(const Vexil::DateTime::GDateTime& date) const;

  PackedDateTime fStartTime;
  Vexil::Odb::OdbVector<TimesheetElem> fDays;
  PackedDateTime fExportStart;
  Vexil::Odb::OdbVector<std::uint32_t> fExportedWeeks;
};

#pragma pack(pop)

static_assert(sizeof(TaskTimesheet::TimesheetElem) == 6 && sizeof(TaskTimesheet::OldTimesheetElem) == 5);
static_assert(sizeof(TaskTimesheet) == 72, "68-byte image + 4");
