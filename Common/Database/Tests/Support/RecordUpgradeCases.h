// Storages written by older class versions of the record classes, opened
// by the client build (Tests/Upgrade) and the server build
// (Tests/UpgradeServer), which convert them alike: each test writes its
// objects, marks their class as stored by the older version and reopens.
#pragma once

#include "DbTimesheet.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

class RecordUpgrade : public ModelStoreTest {};

TEST_F(RecordUpgrade, AVersionZeroTimesheetBooksMinutesAsStandardHours) {
  const std::uint32_t g = newGroup();
  auto* kinds = TimesheetValueDescrList::createForDatabase(storage.get(), g);
  storage->setNamedRoot("tsdescr", kinds);
  auto* sheet = new (storage.get()) TaskTimesheet(g);
  const GDateTime start(2023, 5, 1);
  sheet->setRecordNo(start, 0);
  sheet->oldElements().setSizeDiscard(0);
  // 90 minutes, an empty day, 2047 minutes with high bits set that the
  // conversion drops.
  for (std::uint32_t minutes : {90u, 0u, 0xF800u | 2047u}) {
    TaskTimesheet::OldTimesheetElem e;
    e.bytes[0] = static_cast<std::uint8_t>(minutes);
    e.bytes[1] = static_cast<std::uint8_t>(minutes >> 8);
    e.bytes[2] = 0x3F;
    e.bytes[4] = 1;
    sheet->oldElements().pushBack(e);
  }
  const std::uint32_t id = sheet->getId();
  setStoredVersion("TaskTimesheet", 0);
  reopen();

  sheet = find<TaskTimesheet>(id);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->startTime(), start);
  ASSERT_EQ(sheet->dayCount(), 3u);
  EXPECT_EQ(sheet->elementAt(0).valueId, 1);
  EXPECT_EQ(sheet->elementAt(0).value, 5400u);
  EXPECT_EQ(sheet->elementAt(1).valueId, 1);
  EXPECT_EQ(sheet->elementAt(1).value, 0u);
  EXPECT_EQ(sheet->elementAt(2).value, 2047u * 60);
  std::uint16_t kind = 0;
  PolyVar value;
  sheet->getValue(start, kind, value);
  EXPECT_EQ(value.toGTimeDuration(), GTimeDuration::minutes(90));
  // Converted once: a second open leaves it alone.
  reopen();
  EXPECT_EQ(find<TaskTimesheet>(id)->elementAt(0).value, 5400u);
}

TEST_F(RecordUpgrade, AVersionFourStateModelListGetsAFreshStandardModel) {
  const std::uint32_t g = newGroup();
  auto* list = new (storage.get()) TaskStateModelList(g);
  auto* custom = new (storage.get()) TaskStateModel(g, "Custom", false);
  list->append(custom, true);
  const std::uint32_t listId = list->getId();
  const std::uint32_t oldStandard = list->at(0)->getId();
  const std::uint32_t customId = custom->getId();
  setStoredVersion("TaskStateModelList", 4);
  reopen();

  list = find<TaskStateModelList>(listId);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_NE(list->at(0)->getId(), oldStandard);
  EXPECT_STREQ(list->at(0)->name().c_str(), "Standard");
  EXPECT_EQ(list->at(0)->count(), 5u);
  EXPECT_TRUE(list->at(0)->inUse() && list->at(0)->isStandard());
  EXPECT_EQ(list->at(0)->groupId(), g);
  EXPECT_EQ(list->at(1)->getId(), customId);
  // The replaced model is not destroyed.
  EXPECT_NE(find<TaskStateModel>(oldStandard), nullptr);

  // A list stored at version 5 is left as it is.
  const std::uint32_t standardNow = list->at(0)->getId();
  reopen();
  EXPECT_EQ(find<TaskStateModelList>(listId)->at(0)->getId(), standardNow);
}

TEST_F(RecordUpgrade, OlderValueKindsGetTheirTotalFlagAndDefault) {
  const std::uint32_t kindsGroup = newGroup();
  auto* list = new (storage.get()) TimesheetValueDescrList(kindsGroup, 1, 100);
  TimesheetValueDescr* time = list->createDescr();
  TimesheetValueDescr* numeric = list->createDescr();
  numeric->setType(TimesheetValueDescr::vtNumeric);
  const std::uint32_t listId = list->getId(), timeId = time->getId(), numericId = numeric->getId();
  setStoredVersion("TimesheetValueDescr", 0);
  setStoredVersion("TimesheetValueDescrList", 1);
  reopen();
  EXPECT_TRUE(find<TimesheetValueDescr>(timeId)->includeInTotal());
  EXPECT_FALSE(find<TimesheetValueDescr>(numericId)->includeInTotal());
  EXPECT_EQ(find<TimesheetValueDescrList>(listId)->defaultDescr(), find<TimesheetValueDescr>(timeId));
}

}  // namespace
