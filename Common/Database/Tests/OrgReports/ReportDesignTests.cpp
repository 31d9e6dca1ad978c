// Table and summary report designs: new designs, groups of their parts,
// access groups, formula references and the upgrades of older designs.
#include <optional>
#include <string>

#include "DbAccounts.h"
#include "DbReport.h"
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace report_design_tests {

using namespace ModelTest;

namespace {

// Builds table and summary report designs in a fresh store and checks how their parts are grouped,
// who may see a design, how formula references are rewritten and what reopening does to stored
// designs. Parts are made without a group of their own and take one from the design they join, so
// the tests compare group ids after attaching. The reopening tests note the object ids first,
// reopen the store and look the objects up again by id. Setting an older stored version beforehand
// is what brings the upgrade into play.
class ReportDesigns : public ModelStoreTest {};

TEST_F(ReportDesigns, ANewTableDesign) {
  auto* list = IterReportDesignList::create(storage.get());
  EXPECT_NE(list->groupId(), 0u);
  auto* design = new (storage.get()) IterReportDesign(list->groupId());
  list->append(design);
  EXPECT_EQ(list->at(0), design);
  EXPECT_EQ(design->rootNode(), nullptr);
  ASSERT_NE(design->columns(), nullptr);
  EXPECT_EQ(design->columns()->size(), 0u);
  // Even a design without columns has a separate group for its parts, so the parts can be told
  // apart from the designs sharing the list's group.
  EXPECT_NE(design->columns()->groupId(), design->groupId());
  EXPECT_EQ(design->totalFont().faceName, "Sans Serif");
  EXPECT_EQ(design->columns()->headerFont().faceName, "Sans Serif");
  EXPECT_EQ(design->totalColor(), 0xFFFFFF);
  EXPECT_EQ(design->columns()->headerColor(), 0xFFFFFF);
  EXPECT_TRUE(design->showTotalRow());
  EXPECT_EQ(design->timeFrame(), IterReportDesign::tfNone);

  // Root node, children and columns join the column set's group.
  auto* rootNode = new (storage.get()) IterReportDesignNode();
  // The root node joins the design before it gets a child, so the child takes its group from a
  // node that is already attached.
  design->setRootNode(rootNode);
  auto* child = new (storage.get()) IterReportDesignNode();
  rootNode->appendChild(child);
  auto* column = new (storage.get()) IterReportDesignColumn(0);
  // The flags come to 5: the low bit plus a 1 shifted up by two. durationFormat() must read that
  // upper part back as decimal hours, undisturbed by the low bit.
  column->set(22, "Hours", 80, 0x01 | (1 << 2), 1, "");
  design->columns()->append(column);
  const std::uint32_t parts = design->columns()->groupId();
  EXPECT_EQ(rootNode->groupId(), parts);
  EXPECT_EQ(child->groupId(), parts);
  EXPECT_EQ(column->groupId(), parts);
  EXPECT_EQ(column->durationFormat(), IterReportDesignColumn::dfDecimalHours);
  EXPECT_EQ(rootNode->color(), 0xFFFFFF);
}

TEST_F(ReportDesigns, AccessGroupsLimitWhoSeesADesign) {
  Accounts* directory = Accounts::createDirectory(storage.get());
  Account* ann = Account::create(directory, "ann");
  Account* bob = Account::create(directory, "bob");
  ASSERT_TRUE(directory->addAccount(ann));
  ASSERT_TRUE(directory->addAccount(bob));
  // The test creates no such group, so a new directory has to bring it along.
  AccountGroup* managers = directory->findGroup("Managers");
  ann->addGroup(managers);
  const std::uint32_t designGroup = newGroup();
  auto* design = new (storage.get()) IterReportDesign(designGroup);
  // Without an access group the design is listed even for an account that belongs to no group.
  // Setting one narrows the list to its members, and a null account then counts as a non-member.
  EXPECT_TRUE(design->isListedFor(bob));
  design->setAccessGroup(managers);
  EXPECT_TRUE(design->isListedFor(ann));
  EXPECT_FALSE(design->isListedFor(bob));
  EXPECT_FALSE(design->isListedFor(nullptr));
}

TEST_F(ReportDesigns, FormulaReferences) {
  // Both numbers are written in upper-case hexadecimal without padding: 26 becomes 1A, 22 becomes
  // 16 and 0x2B becomes 2B.
  EXPECT_EQ(formulaReference(26, 3), "#[1A,3]");
  EXPECT_EQ(formulaReference(22, 0x2B), "#[16,2B]");
  // Detail references map from object ids to detail numbers.
  auto toDetail = [](std::uint32_t kind, std::uint32_t index) -> std::optional<std::uint32_t> {
    // Kinds 25 and 26, written 19 and 1A in a formula, are the ones translated here; other kinds
    // hand their index back unchanged. An unknown index gives nullopt, which must fail the whole
    // conversion.
    if (kind != 25 && kind != 26) return index;
    if (index == 0x1F40) return 3;
    return std::nullopt;
  };
  struct Case {
    const char* in;
    // No value means the formula could not be converted, which differs from an empty string, the
    // proper result for an empty formula.
    std::optional<std::string> out;
  };
  // Hexadecimal digits are read in either case, so 1f40 and 1F40 both become 3. Index 7 has no
  // detail number and spoils its whole formula. Text that only resembles a reference, such as one
  // without an index or a closing bracket, passes through untouched.
  const Case cases[] = {
      {"#[1A,1F40]*2", std::string("#[1A,3]*2")},
      {"#[16,5]+#[19,1f40]", std::string("#[16,5]+#[19,3]")},
      {"1+#[1A,7]", std::nullopt},
      {"# of #[16", std::string("# of #[16")},
      {"#[1A]", std::string("#[1A]")},
      {"", std::string("")},
  };
  for (const Case& c : cases) EXPECT_EQ(convertFormulaReferences(c.in, toDetail), c.out) << c.in;
}

TEST_F(ReportDesigns, SummaryDesignsAndTheirElements) {
  auto* list = SummaryReportDesignList::create(storage.get());
  auto* design = new (storage.get()) SummaryReportDesign(list->groupId());
  list->append(design);
  EXPECT_NE(design->elementGroup(), 0u);
  EXPECT_NE(design->elementGroup(), design->groupId());
  auto* label = new (storage.get()) SummaryReportLabel(0);
  label->setLabel("Budget");
  label->setGeometry(10, 20, 100, 16);
  auto* detail = new (storage.get()) SummaryReportStandardDetail(0);
  // A standard detail derives its caption from its kind, while the custom detail below, given no
  // detail, has an empty one.
  detail->setDetailKind(SummaryReportStandardDetail::sdWorkingWeek);
  auto* custom = new (storage.get()) SummaryReportCustomDetail(0);
  design->addElement(label);
  design->addElement(detail);
  design->addElement(custom);
  EXPECT_EQ(label->groupId(), design->elementGroup());
  EXPECT_EQ(design->elementCount(), 3u);
  EXPECT_STREQ(label->caption().c_str(), "Budget");
  EXPECT_EQ(label->width(), 100);
  EXPECT_STREQ(detail->caption().c_str(), "Working Week Duration");
  EXPECT_STREQ(custom->caption().c_str(), "");
  // The setter accepts a kind that has no caption; the failure comes later, when caption() is
  // asked for it.
  detail->setDetailKind(5);
  EXPECT_NE(failureOf([&] { detail->caption(); }).find("Internal error. Contact developer."), std::string::npos);
}

// The client drops table designs stored before version 2 (it fetches them
// again) and the elements of summary designs stored at version 0.
TEST_F(ReportDesigns, ClientUpgradeDropsOldDesigns) {
  auto* list = IterReportDesignList::create(storage.get());
  auto* design = new (storage.get()) IterReportDesign(list->groupId());
  design->setTitle("Old");
  list->append(design);
  const std::uint32_t summaryGroup = newGroup();
  auto* summary = new (storage.get()) SummaryReportDesign(summaryGroup);
  summary->setTitle("Summary");
  summary->addElement(new (storage.get()) SummaryReportLabel(0));
  const std::uint32_t listId = list->getId(), designId = design->getId(), summaryId = summary->getId();
  setStoredVersion("IterReportDesign", 1);
  setStoredVersion("SummaryReportDesign", 0);
  reopen();
  auto* s = find<SummaryReportDesign>(summaryId);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->title().c_str(), "Summary");
  // Dropping applies to the slave storage alone; in other builds just the surviving title is
  // checked. The list itself stays, with its first entry reading as null, and the summary design
  // stays without its elements.
  if (kSlaveStorage) {
    EXPECT_EQ(storage->findObject(designId), nullptr);
    auto* l = find<IterReportDesignList>(listId);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->at(0), nullptr);
    EXPECT_EQ(s->elementCount(), 0u);
  }
}

// Counterpart of the upgrade test: with the stored version left alone, the design must survive in
// either kind of storage.
TEST_F(ReportDesigns, CurrentDesignsSurviveReopening) {
  const std::uint32_t designGroup = newGroup();
  auto* design = new (storage.get()) IterReportDesign(designGroup);
  design->setTitle("Kept");
  const std::uint32_t id = design->getId();
  reopen();
  auto* d = find<IterReportDesign>(id);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->title().c_str(), "Kept");
  EXPECT_EQ(d->totalFont().faceName, "Sans Serif");
}

}  // namespace

}  // namespace report_design_tests
