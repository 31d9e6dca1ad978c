// The server build's upgrades of older organisation trees and report
// designs: folders replaced with their content kept, template groups,
// designs moved into groups of their own and detail references converted
// from object ids to detail numbers.
#include <string>

#include "CustomDetails.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

// Runs the server's upgrades on trees and designs that are built in the current form and then
// marked as older. Each test notes the ids it needs, sets the stored version of a class, reopens
// the store and finds the objects again by id. The checks then compare group ids, folder ids and
// column fields with those noted before. The fixture supplies numbered detail descriptors and
// loose report columns, which the column test combines into old-style references.
class ServerUpgrade : public ModelStoreTest {
protected:
  // A descriptor numbered 1, 2, 3, ... by its list.
  AccountExtraParamDescr* descriptor() {
    if (!details) {
      // The group is made in a statement of its own: inside the new-expression it would take the
      // id meant for the list's block.
      const std::uint32_t g = newGroup();
      details = new (storage.get()) AccountExtraParamDescrList(g);
    }
    auto* d = new (storage.get()) AccountExtraParamDescr(0);
    details->append(d);
    return d;
  }
  // Makes a column that belongs to no column set, with a fixed caption and width, so a changed
  // caption after the upgrade can be recognised. The index is unsigned because it may carry an
  // object id.
  IterReportDesignColumn* column(std::uint16_t kind, std::uint8_t flags, std::uint32_t index,
                                 const std::string& formula) {
    auto* c = new (storage.get()) IterReportDesignColumn(0);
    c->set(kind, "Col", 50, flags, std::int32_t(index), formula.c_str());
    return c;
  }
  // Null until the first call of descriptor(), which creates the list that later calls in the same
  // test share.
  AccountExtraParamDescrList* details = nullptr;
};

TEST_F(ServerUpgrade, ReportColumnsOfVersionOneGetDetailNumbers) {
  descriptor();
  descriptor();
  // The third descriptor has detail number 3, while old columns refer to it by object id; the
  // upgrade has to turn the id into that number.
  AccountExtraParamDescr* third = descriptor();
  ASSERT_EQ(third->detailId(), 3u);
  const std::string ref = formulaReference(26, third->getId());
  struct Case {
    std::uint16_t kind;
    std::uint32_t index;
    std::string formula;
    std::uint16_t wantKind;
    std::string wantCaption;
    std::uint32_t wantIndex;
    std::string wantFormula;
  };
  // The id of the list exists in the store but is not a descriptor's, so the lookup has to check
  // what kind of object it finds.
  const std::uint32_t notADescriptor = details->getId();
  // A formula holding the third descriptor's id ends as #[1A,3]*2, and a column of kind 26 gets
  // index 3 directly. Other kinds of reference and a lone # stay as they are. Where the id is no
  // descriptor's, as index or inside a formula, the column falls back to kind 0, caption Name,
  // index 0 and an empty formula.
  const Case cases[] = {
      {27, 0, ref + "*2", 27, "Col", 0, "#[1A,3]*2"},
      {27, 0, "#[16,1]+#[2,0]", 27, "Col", 0, "#[16,1]+#[2,0]"},
      {27, 0, "100 # left", 27, "Col", 0, "100 # left"},
      {26, third->getId(), "", 26, "Col", 3, ""},
      {25, notADescriptor, "", 0, "Name", 0, ""},
      {27, 0, formulaReference(25, notADescriptor), 0, "Name", 0, ""},
  };
  std::vector<std::uint32_t> ids;
  for (const Case& c : cases) ids.push_back(column(c.kind, 0x03, c.index, c.formula)->getId());
  setStoredVersion("IterReportDesignColumn", 1);
  reopen();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto* c = find<IterReportDesignColumn>(ids[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind(), cases[i].wantKind) << i;
    EXPECT_STREQ(c->caption().c_str(), cases[i].wantCaption.c_str()) << i;
    EXPECT_EQ(std::uint32_t(c->fieldIndex()), cases[i].wantIndex) << i;
    EXPECT_STREQ(c->formula().c_str(), cases[i].wantFormula.c_str()) << i;
    // The columns start with both low flag bits set; the fallback to kind 0 clears them, and other
    // columns keep the value 3.
    EXPECT_EQ(c->flags() & 3, cases[i].wantKind == 0 ? 0 : 3) << i;
  }
}

TEST_F(ServerUpgrade, OlderTableDesignsMoveTheirPartsIntoANewGroup) {
  const std::uint32_t g = newGroup();
  auto* design = new (storage.get()) IterReportDesign(g);
  auto* rootNode = new (storage.get()) IterReportDesignNode();
  design->setRootNode(rootNode);
  auto* child = new (storage.get()) IterReportDesignNode();
  // The child hangs below the root node, so the upgrade must walk down the tree and not stop at
  // the design's direct parts.
  rootNode->appendChild(child);
  auto* col = new (storage.get()) IterReportDesignColumn(0);
  design->columns()->append(col);
  const std::uint32_t oldParts = design->columns()->groupId();
  const std::uint32_t designId = design->getId(), childId = child->getId(), colId = col->getId();
  setStoredVersion("IterReportDesign", 1);
  reopen();
  auto* d = find<IterReportDesign>(designId);
  ASSERT_NE(d, nullptr);
  const std::uint32_t parts = d->columns()->groupId();
  EXPECT_NE(parts, oldParts);
  // The design keeps its group; only its column set, nodes and columns move to the new one.
  EXPECT_EQ(d->groupId(), g);
  EXPECT_EQ(find<IterReportDesignColumn>(colId)->groupId(), parts);
  EXPECT_EQ(d->rootNode()->groupId(), parts);
  EXPECT_EQ(find<IterReportDesignNode>(childId)->groupId(), parts);
}

TEST_F(ServerUpgrade, SummaryDesignsOfVersionZeroGetAnElementGroup) {
  const std::uint32_t g = newGroup();
  auto* design = new (storage.get()) SummaryReportDesign(g);
  auto* label = new (storage.get()) SummaryReportLabel(0);
  design->addElement(label);
  const std::uint32_t oldGroup = design->elementGroup();
  const std::uint32_t id = design->getId(), labelId = label->getId();
  setStoredVersion("SummaryReportDesign", 0);
  reopen();
  auto* d = find<SummaryReportDesign>(id);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->elementGroup(), oldGroup);
  // Unlike the client upgrade, which drops the elements, the server keeps the label and moves it
  // along into the new element group.
  EXPECT_EQ(d->elementCount(), 1u);
  EXPECT_EQ(find<SummaryReportLabel>(labelId)->groupId(), d->elementGroup());
}

TEST_F(ServerUpgrade, OlderNodesGetNewFoldersWithTheirContent) {
  OrgStructRoot* root = OrgStructRoot::create(storage.get());
  auto* node = new (storage.get()) OrgStructNode();
  root->addSubNode(node);
  auto* p1 = new (storage.get()) TestProject(0);
  auto* p2 = new (storage.get()) TestProject(0);
  // Two projects are added so that the check below can tell whether their order survives the
  // change of folder.
  node->getProjectFolder()->addProject(p1);
  node->getProjectFolder()->addProject(p2);
  auto* doc = new (storage.get()) TestProject(0);
  node->getDocumentTemplatesFolder()->append(doc, false);
  auto* dropped = new (storage.get()) TestProject(0);
  // Content of the project templates folder is not carried over: its replacement must be empty,
  // whereas the document templates folder keeps its entry.
  node->getProjectTemplatesFolder()->append(dropped, false);
  const std::uint32_t nodeId = node->getId(), rootId = root->getId();
  const std::uint32_t oldProjects = node->projectFolderId(), oldDocs = node->documentTemplatesFolderId();
  const std::uint32_t oldProjectTemplates = node->projectTemplatesFolderId();
  const std::uint32_t oldTemplateGroup = root->getProjectTemplatesFolder()->groupId();
  // Both classes are marked as old, since the test expects new folders for the node and a new
  // template group on the root in the same reopening.
  setStoredVersion("OrgStructNode", 6);
  setStoredVersion("OrgStructRoot", 2);
  reopen();
  auto* n = find<OrgStructNode>(nodeId);
  auto* r = find<OrgStructRoot>(rootId);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(n->projectFolderId(), oldProjects);
  // The old project folder must be gone from the store, not merely unlinked from the node.
  EXPECT_EQ(storage->findObject(oldProjects), nullptr);
  ASSERT_EQ(n->getProjectFolder()->size(), 2u);
  EXPECT_EQ(n->getProjectFolder()->idAt(0), p1->getId());
  EXPECT_EQ(n->getProjectFolder()->idAt(1), p2->getId());
  EXPECT_NE(n->documentTemplatesFolderId(), oldDocs);
  ASSERT_EQ(n->getDocumentTemplatesFolder()->size(), 1u);
  EXPECT_EQ(n->getDocumentTemplatesFolder()->idAt(0), doc->getId());
  EXPECT_NE(n->projectTemplatesFolderId(), oldProjectTemplates);
  EXPECT_EQ(n->getProjectTemplatesFolder()->size(), 0u);
  // One new template group for every template folder of the tree.
  const std::uint32_t templates = r->getProjectTemplatesFolder()->groupId();
  EXPECT_NE(templates, oldTemplateGroup);
  EXPECT_EQ(n->getDocumentTemplatesFolder()->groupId(), templates);
  EXPECT_EQ(n->getTaskTemplatesFolder()->groupId(), templates);
  // The project folder holds no templates and stays in the node's own group.
  EXPECT_EQ(n->getProjectFolder()->groupId(), n->groupId());
}

}  // namespace
