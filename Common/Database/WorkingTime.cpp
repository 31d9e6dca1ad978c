/*
 * Stores seven week-day records and the sorted special days, and passes both to WorkingCalendar
 * for the arithmetic. The editing methods put their change between beginModify and markModified,
 * on early exits too.
 */
#include "WorkingTime.h"

ODB_REGISTER_CLASS(WorkingTime, MutableSyncObject, 0)

using Vexil::DateTime::GDateTime;

namespace {
GDateTime keyOf(std::int32_t day) { return GDateTime::fromParts(day, 0); }
}  // namespace

WorkingTime::WorkingTime(std::uint32_t g) : MutableSyncObject(g) {
  // i is a week-day index with 0 = Sunday, not a position in the user's week as setWeekDay takes.
  for (int i = 0; i < 7; ++i) fWeekDays[i] = WorkingCalendar::defaultWeekDay(i);
}

void WorkingTime::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<WorkingTime*>(source);
  for (int i = 0; i < 7; ++i) fWeekDays[i] = s->fWeekDays[i];
  fSpecialDays = s->fSpecialDays;
  fReserved = s->fReserved;
}

void WorkingTime::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<WorkingTime*>(destination);
  for (int i = 0; i < 7; ++i) d->fWeekDays[i] = fWeekDays[i];
  d->fSpecialDays = fSpecialDays;
  d->fReserved = fReserved;
}

WorkingCalendar WorkingTime::calendar() const {
  return WorkingCalendar(fWeekDays, fSpecialDays.data(), fSpecialDays.size());
}

void WorkingTime::setWeekDay(int position, const WorkingDay& day) {
  beginModify();
  fWeekDays[weekDayAt(position)] = day;
  markModified();
}

void WorkingTime::setSpecialDay(const WorkingDay& day) {
  beginModify();
  // Looking the date up first keeps one record per date. Overwriting in place cannot disturb the
  // order, since the key is the same.
  if (WorkingDay* present = fSpecialDays.find(keyOf(day.dayNumber())))
    *present = day;
  else
    fSpecialDays.insert(day);
  markModified();
}

void WorkingTime::removeSpecialDay(std::int32_t day) {
  beginModify();
  fSpecialDays.remove(keyOf(day));
  markModified();
}

void WorkingTime::assign(const WorkingTime& other) {
  beginModify();
  // Without this exit, clear() below would empty the very list that the loop then reads.
  if (&other == this) {
    markModified();
    return;
  }
  for (int i = 0; i < 7; ++i) fWeekDays[i] = other.fWeekDays[i];
  fSpecialDays.clear();
  for (std::uint32_t i = 0; i < other.fSpecialDays.size(); ++i) fSpecialDays.insert(other.fSpecialDays.at(i));
  markModified();
}
