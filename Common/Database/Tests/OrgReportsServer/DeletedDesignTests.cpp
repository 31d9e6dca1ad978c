// A report design deleted without being taken for writing first: its
// destructors free its texts and its element list, and a rollback must
// still bring it back as it was.
#include <string>
#include <vector>

#include "DbReport.h"
#include "SharedLists.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

struct DesignImage {
  std::string title;
  std::string description;
  std::vector<std::uint32_t> elementIds;
  std::vector<std::int32_t> lefts;
  bool operator==(const DesignImage&) const = default;
};

DesignImage imageOf(const SummaryReportDesign* design) {
  DesignImage image{design->title().c_str(), design->description().c_str(), {}, {}};
  for (std::uint32_t i = 0; i < design->elementCount(); ++i) {
    image.elementIds.push_back(design->elementAt(i)->getId());
    image.lefts.push_back(design->elementAt(i)->left());
  }
  return image;
}

class DeletedDesign : public ModelStoreTest {};

TEST_F(DeletedDesign, ComesBackWholeOnRollbackAndGoesOnCommit) {
  // The group first: made inside the new-expression, it would take the id
  // meant for the design's block.
  const std::uint32_t group = newGroup();
  auto* design = new (storage.get()) SummaryReportDesign(group);
  design->setTitle("Quarterly summary");
  design->setDescription("Hours and costs per department");
  for (std::int32_t left : {10, 20, 30}) {
    auto* element = new (storage.get()) SummaryReportElem(0);
    element->setGeometry(left, 5, 100, 20);
    design->addElement(element);
  }
  const std::uint32_t id = design->getId();
  const DesignImage before = imageOf(design);
  ASSERT_EQ(storage->commit(), 1);

  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    ASSERT_TRUE(storage->beginTransaction());
    delete storage->getObject(id);
    EXPECT_NE(storage->checkId(id), OdbStorage::isAllocatedId);
    if (commit) {
      ASSERT_EQ(storage->commit(), 1);
      ASSERT_TRUE(storage->beginTransaction());
      reopen();
      EXPECT_NE(storage->checkId(id), OdbStorage::isAllocatedId);
      for (std::uint32_t element : before.elementIds) EXPECT_NE(storage->checkId(element), OdbStorage::isAllocatedId);
    } else {
      ASSERT_TRUE(storage->rollback());
      ASSERT_TRUE(storage->beginTransaction());
      auto* back = find<SummaryReportDesign>(id);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(imageOf(back), before);
      ASSERT_TRUE(storage->rollback());
    }
  }
}

}  // namespace
