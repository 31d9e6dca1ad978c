// The organisation-node picker: the tree in node and folder mode over a
// small structure, what a chosen node stands for, and the real dialog
// offscreen (Add at once, folder and org nodes, double click, cancel).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "AddProjectToOrgStructForm.h"
#include "AppHost.h"
#include "DataModelInit.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "OrgNodeTree.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"

using namespace OrgStructPicker;

namespace {

// Hands the application whatever root the test puts in its field, read again on each call, so a
// test can set it to null after the host is installed and so run the dialog without a structure.
class DatabaseHost : public AppLogic::AppHost {
public:
  DatabaseRoot* databaseRoot() const override { return root; }
  DatabaseRoot* root = nullptr;
};

// The structure: the root with the project sub folders Plans (holding Old
// plans) and Drafts; Sales (details set, sub folder Leads, sub node Export)
// and Research (nothing set).
class OrgNodePicker : public ::testing::Test {
protected:
  // An ASSERT that fails in here returns at once and gtest then skips the test body, so the tests
  // may use the members filled below without checking them. The objects are allocated in the
  // storage with placement new, which is why it has to exist before them.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                       true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    database = new (storage.get()) DatabaseRoot();
    storage->setRoot(database);
    database->setCommon(new (storage.get()) CommonRoot());
    // The root node is not created here: it is taken from the database once the common root is
    // set, and the nodes and folders below are hung under it.
    root = orgStructOf(database);
    ASSERT_NE(root, nullptr);
    // The order of these calls is the order of the siblings in the expected trees: Plans before
    // Drafts, Sales before Research.
    plans = folder(root->getProjectFolder(), "Plans");
    oldPlans = folder(plans, "Old plans");
    drafts = folder(root->getProjectFolder(), "Drafts");
    sales = node(root, "Sales");
    sales->setDescription("Selling abroad");
    sales->setInChargeEmail("ann@example.org");
    sales->setInChargePhone("555 0101");
    sales->setInChargeName("Ann Lee");
    leads = folder(sales->getProjectFolder(), "Leads");
    exportNode = node(sales, "Export");
    research = node(root, "Research");
    host.root = database;
    AppLogic::AppHost::install(&host);
  }
  // Runs even when SetUp stopped half way, hence the checks for a missing or unopened storage. The
  // host is uninstalled first because it is a member of this fixture, and the installed pointer
  // would outlive it.
  void TearDown() override {
    AppLogic::AppHost::install(nullptr);
    if (storage && storage->isOpen()) storage->close();
    Vexil::Sync::SyncClientManager::instance().shutdown();
  }

  // Appends the new node behind its siblings. The parent gets it only after the name is set.
  OrgStructNode* node(OrgStructNode* parent, const char* name) {
    auto* n = new (storage.get()) OrgStructNode();
    n->setName(name);
    parent->addSubNode(n);
    return n;
  }
  // A folder is made in its parent's group, so the parent must already have one; nested folders
  // such as Old plans pass the group down that way.
  ProjectFolder* folder(SyncObjectFolder* parent, const char* name) {
    auto* f = new (storage.get()) ProjectFolder(parent->groupId());
    f->setName(name);
    parent->addSubFolder(f);
    return f;
  }

  // Declared before the storage and therefore destroyed after it: the store lies inside this
  // folder.
  Vexil::Testing::TempDir dir{"orgpick"};
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  DatabaseHost host;
  DatabaseRoot* database = nullptr;
  OrgStructRoot* root = nullptr;
  ProjectFolder* plans = nullptr;
  ProjectFolder* oldPlans = nullptr;
  ProjectFolder* drafts = nullptr;
  ProjectFolder* leads = nullptr;
  OrgStructNode* sales = nullptr;
  OrgStructNode* exportNode = nullptr;
  OrgStructNode* research = nullptr;
};

// "T:" top, "O:" org node, "F:" folder node, children in brackets.
std::string describe(const TreeNode& node) {
  // Indexed by the numeric value of the node's kind, so the order here must follow the order of
  // that enumeration.
  static const char* kinds[] = {"T:", "O:", "F:"};
  std::string text = kinds[int(node.kind)] + node.caption + "/" + std::to_string(node.image);
  if (node.children.empty()) return text;
  text += "[";
  // A blank goes between siblings but not before the first, so Sales with its one child in node
  // mode becomes "O:Sales/1[O:Export/1]".
  for (std::size_t i = 0; i < node.children.size(); ++i) text += (i ? " " : "") + describe(node.children[i]);
  return text + "]";
}

// The same for the dialog's tree, from the images its nodes carry.
std::string describe(const QTreeWidgetItem* item, bool top = true) {
  const int image = Ui::TTreeView::nodeImageIndex(item);
  // A widget item carries no kind. The top is known only from the caller's flag, a folder from its
  // image, and whatever else remains counts as an org node. The result has the same form as the
  // model's text, so both can be compared with the same constants.
  std::string text = std::string(top ? "T:" : image == kFolderNodeImage ? "F:" : "O:") + item->text(0).toStdString() +
                     "/" + std::to_string(image);
  if (item->childCount() == 0) return text;
  text += "[";
  for (int i = 0; i < item->childCount(); ++i) text += (i ? " " : "") + describe(item->child(i), false);
  return text + "]";
}

// Shared by the tests of the built tree and of the real dialog, so a change to the fixture's
// structure has to be made here as well. The number after the slash is the image: 1 for the top
// and org nodes, 2 for folders.
const char* kNodeTree = "T:Organization Structure/1[O:Sales/1[O:Export/1] O:Research/1]";
const char* kFolderTree =
    "T:Organization Structure/1[F:Plans/2[F:Old plans/2] F:Drafts/2 O:Sales/1[F:Leads/2 O:Export/1] O:Research/1]";

TEST_F(OrgNodePicker, NodeModeShowsOrgNodesAndFolderModeAlsoEveryNodesSubFoldersFirst) {
  EXPECT_EQ(describe(buildTree(root, false)), kNodeTree);
  EXPECT_EQ(describe(buildTree(root, true)), kFolderTree);
  const TreeNode top = buildTree(root, true);
  EXPECT_EQ(top.object, root);
  // The captions alone would not show that a node points at the right object. Child 0 of the top
  // is Plans, and its child 0 is Old plans.
  EXPECT_EQ(top.children[0].children[0].object, oldPlans);
  // Plans and Drafts take places 0 and 1, so Sales is child 2; within Sales the folder Leads comes
  // first and Export is child 1.
  EXPECT_EQ(top.children[2].children[1].object, exportNode);
}

TEST_F(OrgNodePicker, AChosenNodeStandsForTheNodeOrItsProjectFolder) {
  struct Case {
    const char* what;
    int image;
    Vexil::Sync::SyncObject* object;
    OrgStructNode* node;
    ProjectFolder* folder;
  };
  // The image says how the object is to be read. An org node gives itself and its own project
  // folder; a folder gives no node, only itself. An object of the wrong type or a null one gives
  // null for both.
  const Case cases[] = {
      {"top", kOrgNodeImage, root, root, root->getProjectFolder()},
      {"org node", kOrgNodeImage, sales, sales, sales->getProjectFolder()},
      {"sub node", kOrgNodeImage, exportNode, exportNode, exportNode->getProjectFolder()},
      {"folder", kFolderNodeImage, plans, nullptr, plans},
      {"nested folder", kFolderNodeImage, oldPlans, nullptr, oldPlans},
      // A template folder is no place for a project.
      {"not a project folder", kFolderNodeImage, root->getTaskTemplatesFolder(), nullptr, nullptr},
      {"nothing", kOrgNodeImage, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosenOrgNode(c.image, c.object), c.node) << c.what;
    EXPECT_EQ(chosenProjectFolder(c.image, c.object), c.folder) << c.what;
  }
  const NodeDetails details = detailsOf(sales);
  EXPECT_EQ(details.description, "Selling abroad");
  EXPECT_EQ(details.email, "ann@example.org");
  EXPECT_EQ(details.phone, "555 0101");
  EXPECT_EQ(details.inChargeName, "Ann Lee");
  const NodeDetails none = detailsOf(research);
  // The joined text is empty only if each of the four fields is.
  EXPECT_EQ(none.description + none.email + none.phone + none.inChargeName, "");
}

// Runs the steps once the dialog is open (modal); they end it. A dialog they
// leave open is a failure and is cancelled, so the test cannot hang.
void whenOpen(TAddProjectToOrgStructForm& form, std::function<void()> steps) {
  // The choose functions block in the dialog's own event loop, so this must be called before them:
  // the zero timer fires once that loop runs. Locals that the steps capture by reference stay
  // alive because the choose call returns only after the dialog has ended. With the form as
  // context, the timer is dropped if the form is destroyed first.
  QTimer::singleShot(0, &form, [&form, steps = std::move(steps)] {
    if (!form.isVisible()) ADD_FAILURE() << "the dialog did not open";
    steps();
    if (form.isVisible()) {
      ADD_FAILURE() << "the steps left the dialog open";
      form.reject();
    }
  });
}

QTreeWidgetItem* itemNamed(TAddProjectToOrgStructForm& form, const char* caption) {
  // Searches all levels for the exact caption and takes the first hit, so captions in the fixture
  // should stay unique. A folder is found only while the dialog shows folder mode.
  const auto found = form.TreeView1->findItems(QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

TEST_F(OrgNodePicker, AddRightAfterOpeningTakesTheTopNode) {
  Ui::ensureApplication();
  TAddProjectToOrgStructForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Organisation Structure");
  EXPECT_EQ(form.size(), QSize(367, 390));
  EXPECT_EQ(form.minimumSize(), QSize(200, 200));
  EXPECT_EQ(form.AddBtn->text().toStdString(), "Add");
  EXPECT_EQ(form.Button2->text().toStdString(), "Cancel");
  // The tree is described while the dialog is open and compared after it has closed.
  std::string shown;
  whenOpen(form, [&] {
    shown = describe(form.TreeView1->topLevelItem(0));
    EXPECT_TRUE(form.TreeView1->topLevelItem(0)->isExpanded());
    EXPECT_EQ(form.TreeView1->currentItem(), form.TreeView1->topLevelItem(0));
    EXPECT_TRUE(form.AddBtn->isEnabled());
    EXPECT_TRUE(form.ProperPanel->isVisible());
    form.AddBtn->click();
  });
  // Nothing was selected by the steps, so the result comes from the top node being current on
  // opening; in folder mode that means the root's project folder.
  EXPECT_EQ(form.chooseProjectFolder(), root->getProjectFolder());
  EXPECT_EQ(shown, kFolderTree);

  // The same form object is shown again in the other mode: the folders must be gone from the tree,
  // and the top now stands for the root node itself.
  whenOpen(form, [&] {
    shown = describe(form.TreeView1->topLevelItem(0));
    form.AddBtn->click();
  });
  EXPECT_EQ(form.chooseOrgNode(), root);
  EXPECT_EQ(shown, kNodeTree);
}

TEST_F(OrgNodePicker, AFolderNodeHidesTheDetailsAndAnOrgNodeShowsThem) {
  Ui::ensureApplication();
  TAddProjectToOrgStructForm form;
  whenOpen(form, [&] {
    form.TreeView1->setCurrentItem(itemNamed(form, "Sales"));
    EXPECT_TRUE(form.ProperPanel->isVisible());
    EXPECT_EQ(form.Label2->text().toStdString(), "Selling abroad");
    EXPECT_EQ(form.Label3->text().toStdString(), "ann@example.org");
    EXPECT_EQ(form.Label4->text().toStdString(), "555 0101");
    EXPECT_EQ(form.Label5->text().toStdString(), "Ann Lee");
    // Research comes after Sales on purpose: with nothing set, it must clear the four labels
    // rather than leave Ann Lee's details standing.
    form.TreeView1->setCurrentItem(itemNamed(form, "Research"));
    EXPECT_EQ((form.Label2->text() + form.Label3->text() + form.Label4->text() + form.Label5->text()).toStdString(),
              "");
    // A folder has no details to show, yet it can still be chosen, so the panel goes and Add stays
    // enabled.
    form.TreeView1->setCurrentItem(itemNamed(form, "Leads"));
    EXPECT_FALSE(form.ProperPanel->isVisible());
    EXPECT_TRUE(form.AddBtn->isEnabled());
    form.AddBtn->click();
  });
  EXPECT_EQ(form.chooseProjectFolder(), leads);
}

TEST_F(OrgNodePicker, DoubleClickingANodeConfirmsWithIt) {
  Ui::ensureApplication();
  TAddProjectToOrgStructForm form;
  auto doubleClick = [&form](const char* caption) {
    // An item below a collapsed parent has no visible rectangle to click on, so everything is
    // expanded first.
    form.TreeView1->expandAll();
    QTreeWidgetItem* item = itemNamed(form, caption);
    // Leaves only this lambda when it fails; the dialog then stays open and whenOpen cancels it.
    ASSERT_NE(item, nullptr) << caption;
    const QPoint at = form.TreeView1->visualItemRect(item).center();
    // The item view takes a double click only on the item that was pressed before it, so a plain
    // click goes first. Both go to the viewport, whose coordinates visualItemRect uses.
    QTest::mouseClick(form.TreeView1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form.TreeView1->viewport(), Qt::LeftButton, {}, at);
  };
  whenOpen(form, [&] { doubleClick("Export"); });
  EXPECT_EQ(form.chooseOrgNode(), exportNode);
  whenOpen(form, [&] { doubleClick("Old plans"); });
  EXPECT_EQ(form.chooseProjectFolder(), oldPlans);
}

TEST_F(OrgNodePicker, CancelEscapeAndTheCloseBoxChooseNothingAndTheNextShowIsCurrent) {
  Ui::ensureApplication();
  TAddProjectToOrgStructForm form;
  // Each way of ending is tried twice in the loop below, once in folder mode and once in node
  // mode.
  const std::function<void()> ends[] = {
      [&] { form.Button2->click(); },
      [&] { QTest::keyClick(&form, Qt::Key_Escape); },
      [&] { form.close(); },
  };
  for (const auto& end : ends) {
    whenOpen(form, [&] {
      // A node other than the default is selected first, so a null result shows that cancelling
      // drops a real selection.
      form.TreeView1->setCurrentItem(itemNamed(form, "Drafts"));
      end();
    });
    EXPECT_EQ(form.chooseProjectFolder(), nullptr);
    whenOpen(form, end);
    EXPECT_EQ(form.chooseOrgNode(), nullptr);
  }
  // Choosing changes no data: the root's project folder is still empty and its sub nodes are still
  // just Sales and Research.
  EXPECT_EQ(root->getProjectFolder()->size(), 0u);
  EXPECT_EQ(root->getSubNodeCount(), 2);

  // The tree is rebuilt on every show, from the top again.
  node(research, "Labs");
  std::string shown;
  whenOpen(form, [&] {
    shown = describe(form.TreeView1->topLevelItem(0));
    EXPECT_EQ(form.TreeView1->currentItem(), form.TreeView1->topLevelItem(0));
    form.Button2->click();
  });
  EXPECT_EQ(form.chooseOrgNode(), nullptr);
  EXPECT_EQ(shown, "T:Organization Structure/1[O:Sales/1[O:Export/1] O:Research/1[O:Labs/1]]");
}

TEST_F(OrgNodePicker, WithoutAStructureNothingCanBeChosen) {
  Ui::ensureApplication();
  // Set before the dialog is shown. TearDown is not affected, since it works on the storage and
  // not on the host's root.
  host.root = nullptr;
  TAddProjectToOrgStructForm form;
  whenOpen(form, [&] {
    EXPECT_EQ(form.TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(form.AddBtn->isEnabled());
    // A click on a disabled button does nothing in Qt, so the dialog is still open here and the
    // Cancel click has to end it.
    form.AddBtn->click();
    form.Button2->click();
  });
  EXPECT_EQ(form.chooseProjectFolder(), nullptr);
}

}  // namespace
