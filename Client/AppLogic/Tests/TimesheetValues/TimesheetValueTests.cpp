// Timesheet values: a day's values inline or in a chain of records of the
// account's record table, the free list, the managers' sharing, and a
// rolled-back transaction leaving values, days and the free list as before.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../Support/TimesheetFixture.h"
#include "_assert.h"

using namespace AppLogicTest;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

// Drives a manager's writes and then reads the stored form directly, so exact record numbers are
// part of what is checked. A day is one element of the to-do's timesheet: a lone value sits in it
// as kind and value, while several kinds leave valueId 0 and make value the number of the first
// record. Records link through next, ended by 0, and freed ones use the same field for the free
// list. The numbers depend on every earlier write, so the order of calls within a test matters.
// Throwing out of a block undoes its writes.
class TimesheetValues : public TimesheetFixture {
protected:
  TaskTimesheet::TimesheetElem element(int d) {
    TaskTimesheet* sheet = todo->timesheet();
    // Elements are indexed by days since the timesheet's first day. The to-do must have a
    // timesheet and d must not lie before its start, as a negative difference would wrap to a huge
    // unsigned index.
    return sheet->elementAt(std::uint32_t(day(d).dayNumber() - sheet->startTime().dayNumber()));
  }
  // The kinds of the day in the iterator's order.
  std::vector<std::uint16_t> kindsOf(int d) {
    std::vector<std::uint16_t> ids;
    for (Manager::MultiValueIter it(m, todo, day(d)); it.isValid(); it.next()) ids.push_back(it.valueId());
    return ids;
  }
  // Standard and overtime both count here, over all days; numeric and currency values do not. A
  // change in this sum shows what a write reported.
  GTimeDuration booked() const { return todo->bookedEffort().getDuration(); }
};

TEST_F(TimesheetValues, ADayGoesInlineThenIntoAChainAndBackWithItsRecordsFreed) {
  set(todo, 0, standard, hours(8));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(task->isStarted());
  EXPECT_EQ(element(0).valueId, standard);
  EXPECT_EQ(element(0).value, 8u * 3600u);  // whole seconds
  EXPECT_EQ(m->recordCount(), 1u);          // only the blank record 0

  // A second kind: the old value first, the first record handed out is 1.
  set(todo, 0, overtime, hours(2));
  // Kind 0 marks the element as holding a record number instead of a value: the chain starts at
  // record 1.
  EXPECT_EQ(element(0).valueId, 0u);
  EXPECT_EQ(element(0).value, 1u);
  EXPECT_EQ(m->record(1).valueId, standard);
  EXPECT_EQ(m->record(1).next, 2u);
  EXPECT_EQ(m->record(2).valueId, overtime);
  EXPECT_EQ(m->record(2).value, 2u * 3600u);
  EXPECT_EQ(m->record(2).next, 0u);
  EXPECT_EQ(kindsOf(0), (std::vector<std::uint16_t>{standard, overtime}));

  // A third kind goes to the front.
  set(todo, 0, numeric, PolyVar(2.5f));
  // The second kind was linked behind the old value, but the third is linked in front, so the
  // chain is now 3, 1, 2 and the element has to change with it.
  EXPECT_EQ(element(0).value, 3u);
  EXPECT_EQ(kindsOf(0), (std::vector<std::uint16_t>{numeric, standard, overtime}));
  EXPECT_EQ(m->getValue(todo, day(0), numeric).toDouble(), 2.5);
  EXPECT_EQ(m->getValue(todo, day(0), overtime).toGTimeDuration(), GTimeDuration::hours(2));
  EXPECT_EQ(booked(), GTimeDuration::hours(10));

  // The middle one out: the chain closes over it.
  remove(todo, 0, standard);
  EXPECT_EQ(kindsOf(0), (std::vector<std::uint16_t>{numeric, overtime}));
  EXPECT_EQ(m->record(3).next, 2u);
  EXPECT_EQ(m->freeRecordHead(), 1u);
  EXPECT_EQ(booked(), GTimeDuration::hours(2));

  // Down to one value: back inline, both records freed, the last one first.
  remove(todo, 0, overtime);
  EXPECT_EQ(element(0).valueId, numeric);
  EXPECT_EQ(kindsOf(0), std::vector<std::uint16_t>{numeric});
  // The survivor's record 3 is freed before the removed record 2, and each freed record points at
  // the previous head, so the list reads 2, 3, 1.
  EXPECT_EQ(m->freeRecordHead(), 2u);
  EXPECT_EQ(m->record(2).next, 3u);
  EXPECT_EQ(m->record(3).next, 1u);
  // Freed records are blanked except for next, which the free list needs.
  for (std::uint32_t r : {1u, 2u, 3u}) {
    EXPECT_EQ(m->record(r).valueId, 0u) << r;
    EXPECT_EQ(m->record(r).value, 0u) << r;
  }
  EXPECT_EQ(booked(), GTimeDuration());

  remove(todo, 0, numeric);
  EXPECT_TRUE(element(0).isEmpty());
  EXPECT_FALSE(Manager::MultiValueIter(m, todo, day(0)).isValid());
}

TEST_F(TimesheetValues, RemovingTheFirstOrLastOfAChainOfTwoKeepsTheOtherInline) {
  // Each round ends with the day empty, so the second starts from the inline state again. Removing
  // the first kind must save the value of the second record, removing the last that of the first.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first" : "last");
    set(todo, 1, standard, hours(1));
    set(todo, 1, overtime, hours(3));
    remove(todo, 1, first ? standard : overtime);
    EXPECT_EQ(element(1).valueId, first ? overtime : standard);
    EXPECT_EQ(m->getValue(todo, day(1), first ? overtime : standard).toGTimeDuration(),
              GTimeDuration::hours(first ? 3 : 1));
    remove(todo, 1, first ? overtime : standard);
    EXPECT_TRUE(element(1).isEmpty());
  }
  // Removing a kind the day does not hold changes and reports nothing.
  set(todo, 1, standard, hours(1));
  const GTimeDuration before = booked();
  remove(todo, 1, check);
  EXPECT_EQ(element(1).valueId, standard);
  EXPECT_EQ(booked(), before);
}

TEST_F(TimesheetValues, FreedRecordsAreHandedOutAgainTheLastFreedFirst) {
  // Two days in chains: records 1, 2 and 3, 4.
  set(todo, 0, standard, hours(1));
  set(todo, 0, overtime, hours(1));
  set(todo, 1, standard, hours(1));
  set(todo, 1, overtime, hours(1));
  ASSERT_EQ(m->recordCount(), 5u);
  // The last of a chain of two goes: the first record moves inline and is
  // freed, then the removed one.
  remove(todo, 1, overtime);  // frees 3, then 4
  remove(todo, 0, overtime);  // frees 1, then 2
  EXPECT_EQ(m->freeRecordHead(), 2u);
  std::vector<std::uint32_t> handedOut;
  // The frees above leave the list 2, 1, 4, 3. Four allocations empty it, and only the fifth
  // appends a record, number 5, which takes the count from 5 to 6 with the blank one included.
  inBlock([&] {
    for (int i = 0; i < 5; ++i) handedOut.push_back(m->allocRecord());
  });
  EXPECT_EQ(handedOut, (std::vector<std::uint32_t>{2, 1, 4, 3, 5}));
  EXPECT_EQ(m->freeRecordHead(), 0u);
  EXPECT_EQ(m->recordCount(), 6u);
}

TEST_F(TimesheetValues, AnOverwriteReportsOnlyTheDifference) {
  set(todo, 2, standard, hours(8));
  set(todo, 2, overtime, hours(1));
  ASSERT_EQ(booked(), GTimeDuration::hours(9));
  set(todo, 2, standard, hours(5));  // in the chain
  // 5 - 8 = -3 hours are reported, so 9 becomes 6. The value is replaced in its own record, which
  // keeps the count at the blank one plus two.
  EXPECT_EQ(booked(), GTimeDuration::hours(6));
  EXPECT_EQ(m->recordCount(), 3u);
  set(todo, 3, standard, hours(4));
  set(todo, 3, standard, hours(6));  // inline
  EXPECT_EQ(element(3).valueId, standard);
  // Day 3 adds 4 hours and then 6 - 4 = 2, so 6 becomes 12; reporting the full 6 again would give
  // 16.
  EXPECT_EQ(booked(), GTimeDuration::hours(12));
  // Other kinds report no time.
  set(todo, 3, currency, PolyVar(12.5f));
  set(todo, 3, currency, PolyVar(20.0f));
  // Currency is a second kind on day 3, so the day also moves from inline to a chain, and that
  // move must not count its 6 hours again.
  EXPECT_EQ(booked(), GTimeDuration::hours(12));
  EXPECT_EQ(m->getValue(todo, day(3), currency).toDouble(), 20.0);
}

TEST_F(TimesheetValues, ADayWithoutTheKindGivesTheDefaultOfItsType) {
  set(todo, 0, standard, hours(1));
  const PolyVar zeroTime = m->getValue(todo, day(0), overtime);
  EXPECT_EQ(zeroTime.toGTimeDuration(), GTimeDuration());
  EXPECT_EQ(m->getValue(todo, day(5), numeric).toDouble(), 0.0);
  EXPECT_EQ(m->getValue(todo, day(5), currency).toDouble(), 0.0);
  // A missing popup value is -1, unlike the zero of the other types, so a test for zero does not
  // find it.
  EXPECT_EQ(m->getValue(todo, day(0), popup).toInt32(), -1);
  EXPECT_EQ(m->getValue(todo, day(0), check).toInt32(), 0);
  // Stored list and box values come back as they went in.
  set(todo, 4, popup, PolyVar(2u));
  set(todo, 4, check, PolyVar(1u));
  EXPECT_EQ(m->getValue(todo, day(4), popup).toUInt32(), 2u);
  EXPECT_EQ(m->getValue(todo, day(4), check).toUInt32(), 1u);
}

TEST_F(TimesheetValues, ValuesBeforeAndAfterTheStoredDaysGrowTheTimesheet) {
  set(todo, 3, standard, hours(1));
  set(todo, 0, standard, hours(2));
  set(todo, 6, overtime, hours(3));
  // The sheet first grows backwards from day 3, then forwards. Day 3's element moves from index 0
  // to 3 and must keep its value, and the untouched days between count towards the 7.
  EXPECT_EQ(todo->timesheet()->startTime(), day(0));
  EXPECT_EQ(todo->timesheet()->dayCount(), 7u);
  EXPECT_EQ(m->getValue(todo, day(3), standard).toGTimeDuration(), GTimeDuration::hours(1));
  EXPECT_EQ(m->getValue(todo, day(6), overtime).toGTimeDuration(), GTimeDuration::hours(3));
}

TEST_F(TimesheetValues, ARollbackRestoresValuesDaysAndTheFreeList) {
  set(todo, 0, standard, hours(8));
  set(todo, 0, overtime, hours(2));
  set(todo, 1, standard, hours(4));
  set(todo, 1, overtime, hours(1));
  remove(todo, 1, overtime);  // records 4 and 3 free
  ASSERT_EQ(m->freeRecordHead(), 4u);
  const GTimeDuration bookedBefore = booked();

  // One block holds all four writes so that the throw undoes them together: a chain built from
  // freed records, an overwrite inside a record, a chain shrinking to an inline value, and a new
  // day.
  EXPECT_THROW(inBlock([&] {
                 m->setValue(todo, day(1), numeric, PolyVar(1.0f));  // takes 4 and 3
                 m->setValue(todo, day(0), standard, hours(1));
                 m->removeValue(todo, day(0), overtime);
                 m->setValue(todo, day(2), check, PolyVar(1u));
                 // The first write emptied the free list; day 0's shrinking then freed 1 and 2 in
                 // that order. The check value of day 2 is inline and takes no record.
                 EXPECT_EQ(m->freeRecordHead(), 2u);
                 throw std::runtime_error("given up");
               }),
               std::runtime_error);

  EXPECT_EQ(m->freeRecordHead(), 4u);
  EXPECT_EQ(m->recordCount(), 5u);
  EXPECT_EQ(element(0).value, 1u);
  EXPECT_EQ(element(1).valueId, standard);
  EXPECT_EQ(todo->timesheet()->dayCount(), 2u);
  EXPECT_EQ(m->getValue(todo, day(0), standard).toGTimeDuration(), GTimeDuration::hours(8));
  EXPECT_EQ(m->getValue(todo, day(0), overtime).toGTimeDuration(), GTimeDuration::hours(2));
  EXPECT_EQ(m->getValue(todo, day(1), numeric).toDouble(), 0.0);
  // Inside the block this record held day 1's standard value. It must be blank and linked to 3
  // again, or the restored free list would be cut short.
  EXPECT_EQ(m->record(4).valueId, 0u);
  EXPECT_EQ(m->record(4).next, 3u);
  EXPECT_EQ(booked(), bookedBefore);

  // The table goes on from the restored state.
  set(todo, 1, numeric, PolyVar(1.0f));
  // Record 4 comes off the free list first and takes the old inline value, so the new kind follows
  // it in record 3.
  EXPECT_EQ(element(1).value, 4u);
  EXPECT_EQ(kindsOf(1), (std::vector<std::uint16_t>{standard, numeric}));
}

TEST_F(TimesheetValues, ARolledBackFirstTableLeavesNoRecordsBehind) {
  TaskTest::FakeAccount* bob = nullptr;
  TodoElem* bobs = nullptr;
  inBlock([&] {
    bob = account("bob");
    bobs = todoFor(bob, task);
  });
  Manager* bm = Manager::get(bob);
  EXPECT_THROW(inBlock([&] {
                 bm->setValue(bobs, day(0), standard, hours(1));
                 bm->setValue(bobs, day(0), overtime, hours(1));
                 throw std::runtime_error("given up");
               }),
               std::runtime_error);
  EXPECT_EQ(bm->recordCount(), 0u) << "not even the blank record 0 a write adds";
  EXPECT_EQ(bobs->timesheet(), nullptr);
  inBlock([&] { bm->setValue(bobs, day(0), standard, hours(1)); });
  inBlock([&] { bm->setValue(bobs, day(0), overtime, hours(2)); });
  // Numbering starts at 1 as in an untouched table: the rolled-back writes used up no record
  // numbers.
  EXPECT_EQ(bm->record(1).valueId, standard);
  EXPECT_EQ(bm->record(2).valueId, overtime);
  Manager::release(bm);
}

TEST_F(TimesheetValues, ManagersAreSharedAndKeptOpenWhenReleased) {
  TaskTest::FakeAccount* bob = nullptr;
  inBlock([&] { bob = account("bob"); });
  Manager* first = Manager::get(bob);
  Manager* second = Manager::get(bob);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->refCount(), 2);
  Manager::release(second);
  EXPECT_EQ(first->refCount(), 1);
  Manager::release(first);
  // At zero references the manager is only suspended, so the next get returns the same object.
  EXPECT_EQ(first->refCount(), 0);
  Manager* again = Manager::get(bob);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->refCount(), 1);
  EXPECT_EQ(again->recordCount(), 0u) << "opening a manager writes nothing";
  Manager::release(again);
  // The fixture's own manager is still held; only the suspended one goes.
  Manager::clearSuspended();
  // This get adds a reference to the fixture's own, and the release after it gives back just that
  // one, leaving m held.
  EXPECT_EQ(Manager::get(me), m);
  Manager::release(m);
}

TEST_F(TimesheetValues, AToDoOfAnotherAccountIsAnInternalError) {
  TaskTest::FakeAccount* bob = nullptr;
  TodoElem* bobs = nullptr;
  inBlock([&] {
    bob = account("bob");
    bobs = todoFor(bob, task);
  });
  // The to-do belongs to the same task as the fixture's, so it is the account that is rejected. An
  // unknown kind also fails, instead of giving a default as a missing value does.
  EXPECT_THROW(m->getValue(bobs, day(0), standard), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(m->getValue(todo, day(0), 999), Vexil::Debug::ExAssertFailed);
}

}  // namespace
