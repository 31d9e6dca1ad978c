// The server build registers the same images as the client build and
// builds the same defaults.
#include <gtest/gtest.h>

#include "Database/Tests/Support/ModelStorage.h"
#include "Database/Tests/Support/RegisteredClasses.h"

#ifndef VEXIL_SERVER_BUILD
#error "the server layout tests build against the server library"
#endif

// Runs the same shared check as the client layout test, so both builds are held to one set of
// expectations.
TEST(ServerLayouts, ClassesRegisterTheClientImages) { ModelTest::checkRegistrations(); }

TEST(ServerLayouts, DefaultsMatchTheClientBuild) {
  ModelTest::ModelStorage storage;
  const std::uint32_t group = storage.newGroup();
  auto* calendar = new (storage.get()) WorkingTime(group);
  EXPECT_EQ(calendar->groupId(), group);
  // Monday to the next Monday, midnight to midnight: of 168 clock hours the default calendar
  // counts 40 as working time.
  EXPECT_EQ(calendar->workingDuration(Vexil::DateTime::GDateTime(2024, 1, 1), Vexil::DateTime::GDateTime(2024, 1, 8)),
            Vexil::DateTime::GTimeDuration::hours(40));
  auto* todo = new (storage.get()) TodoCustomView();
  EXPECT_EQ(todo->columnCount(), 17u);
  EXPECT_EQ(todo->options(), TodoCustomView::kShowImages);
  auto* view = new (storage.get()) ProjectView();
  // Set before the upgrade, because the default columns are created in the view's group.
  view->setGroupId(group);
  ProjectView::postUpgrade(view, 0);
  EXPECT_EQ(view->columnCount(), 19u);
  delete view;
  delete todo;
}
