// Classes whose older versions kept today's layout: the stored version is
// rewritten and the database reopened.
#include <gtest/gtest.h>

#include "AppOptions.h"
#include "DesktopLayouts.h"
#include "Tests/Support/SettingsTestSupport.h"

using namespace SettingsTest;

namespace {

TEST(SameLayoutUpgrade, AVersionZeroAppOptionsLosesItsFlags) {
  Vexil::Testing::TempDir dir("clientoptsup");
  ASSERT_TRUE(dir.ok());
  Store store(dir.path("tolmopt"));
  ASSERT_TRUE(store.open());
  auto* options = new (store.get()) AppOptions();
  store->setRoot(options);
  // Sets a flag first, so that the zero expected after the upgrade proves it was cleared. The user
  // name beside it must survive.
  options->setIntegrityChecksDisabled(true, nullptr);
  options->setLastUser("ann");
  // Has to come before the reopen: the next open then takes the stored objects for version 0 and
  // upgrades them.
  ASSERT_TRUE(store.setStoredVersion("AppOptions", 0));
  ASSERT_TRUE(store.reopen());
  // Fetched again, because the old pointer belongs to the store as it was before the reopen.
  options = store.root<AppOptions>();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->flags(), 0u);
  EXPECT_EQ(options->lastUser(), "ann");
  EXPECT_NE(options->networkOptions(), nullptr);
}

TEST(SameLayoutUpgrade, AVersionZeroProjectViewCaptionsItsColumnsById) {
  Vexil::Testing::TempDir dir("clientviewup");
  ASSERT_TRUE(dir.ok());
  Store store(dir.path("main"));
  ASSERT_TRUE(store.open());
  auto* view = new (store.get()) ProjectFormView("saved");
  // Out of order on purpose, so captions given by position would fail. Id 18 is the last with a
  // caption; 19 is just past it and 250 far past.
  const std::uint32_t ids[] = {4, 0, 18, 19, 250};
  for (std::uint32_t columnId : ids)
    view->grid()->columns().append(new (store.get()) TreeGridColDisplayOptions(columnId, 60, "stale", true));
  // Three of the five columns count as shown, which the upgrade turns into flag 1 on the first
  // three, although all five were created with true.
  view->grid()->setShownColumnCount(3);
  store->setNamedRoot("view", view);
  ASSERT_TRUE(store.setStoredVersion("ProjectFormView", 0));
  ASSERT_TRUE(store.reopen());

  view = store.named<ProjectFormView>("view");
  ASSERT_NE(view, nullptr);
  // Ids past the table get an empty caption.
  const char* captions[] = {"Start Date", "Name", "Successors", "", ""};
  for (std::uint32_t i = 0; i < 5; ++i) {
    const TreeGridColDisplayOptions* column = view->grid()->columns().at(i);
    EXPECT_EQ(column->caption(), captions[i]) << i;
    EXPECT_EQ(column->flags(), i < 3 ? 1 : 0) << i;
    EXPECT_EQ(column->width(), 60u);
  }
}

}  // namespace
