// The project selection dialog's rules without the window: the structure
// tree, the rows of both lists, the checked projects, the results, a move
// between folders, a refresh and the list styles.
#include "ProjectSelection.h"
#include "SelectProjectChanges.h"
#include "SelectProjectFixture.h"
#include "SelectProjectRows.h"
#include "SelectProjectTree.h"
#include "_exceptions.h"

namespace SelectProjectTest {
namespace {

using namespace SelectProject;

using SelectProjectLogic = SelectProjectFixture;

// Calls the selection rules as plain functions on the fixture's database objects. Tree nodes and
// list rows come back as values that carry an object pointer or an index, and later calls take
// that index to reach the project again, so several tests feed a row's data into a second
// function. Checked projects are gathered in a ProjectSelection by id and become pointers only
// when a result is asked for, through the storage. Tests that remove, move or store something then
// check the storage itself, and the list styles are read once more after a reopen.
TEST_F(SelectProjectLogic, TreeListsEachNodesFoldersBeforeItsSubNodes) {
  const StructureTree tree = fillStructureTree(orgRoot);
  struct Expected {
    const char* caption;
    int parent;
    int image;
    Vexil::Sync::SyncObject* object;
    ProjectFolder* folder;
  };
  // Parents are positions in this same flat list: the 2 of Web and QA is Engineering, and -1 marks
  // the root. A folder entry is its own object and folder, while an organization node answers with
  // its getProjectFolder().
  const Expected expected[] = {
      {"Organization Structure", -1, kOrgNodeImage, orgRoot, rootFolder},
      {"Archive", 0, kFolderImage, archive, archive},
      {"Engineering", 0, kOrgNodeImage, node, node->getProjectFolder()},
      {"Web", 2, kFolderImage, web, web},
      {"QA", 2, kOrgNodeImage, qa, qa->getProjectFolder()},
  };
  // A size mismatch has to stop the test here, because the loop indexes expected by the tree's
  // size.
  ASSERT_EQ(tree.size(), std::size(expected));
  for (std::size_t i = 0; i < tree.size(); ++i) {
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(tree[i].caption, expected[i].caption);
    EXPECT_EQ(tree[i].parent, expected[i].parent);
    EXPECT_EQ(tree[i].image, expected[i].image);
    EXPECT_EQ(tree[i].object, expected[i].object);
    EXPECT_EQ(folderOfTreeNode(tree[i].image, tree[i].object), expected[i].folder);
  }
  EXPECT_EQ(findTreeNode(tree, web->getId()), 3);
  EXPECT_EQ(findTreeNode(tree, 0), -1);
  EXPECT_EQ(folderOfTreeNode(kProjectImage, gemini), nullptr);
  EXPECT_TRUE(fillStructureTree(nullptr).empty());
}

// Local rows keep the order of localProjects(), so a row's data equals its position. Server rows
// differ, because sorting separates the two.
TEST_F(SelectProjectLogic, LocalRowsNameTheManagersOfTheAccessRightList) {
  const std::vector<ProjectRow> rows = localProjectRows(localProjects(), storage.get());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].caption, "Apollo");
  // Every entry of the list, whatever its right, in list order.
  EXPECT_EQ(rows[0].managers, "bob, Admin");
  EXPECT_EQ(rows[0].company, "");
  EXPECT_EQ(rows[0].details, "");
  EXPECT_EQ(rows[1].caption, "Borealis");
  // Establishes the precondition: the empty manager text below comes from an empty list, not from
  // entries that were skipped.
  EXPECT_EQ(borealis->options()->getAccessRightCount(), 0u);
  EXPECT_EQ(rows[1].managers, "") << "no access-right list";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[static_cast<std::size_t>(i)].data, i);
    EXPECT_EQ(localProjectAt(localProjects(), i), rows[static_cast<std::size_t>(i)].project);
  }
  // With three projects the valid indexes are 0 to 2, so 3 is the first one past the end. Both
  // sides of the range answer nullptr.
  EXPECT_EQ(localProjectAt(localProjects(), 3), nullptr);
  EXPECT_EQ(localProjectAt(localProjects(), -1), nullptr);
}

TEST_F(SelectProjectLogic, ServerRowsAreSortedByCaptionAndFoundAgainByIndex) {
  const std::vector<ProjectRow> rows = folderProjectRows(rootFolder);
  ASSERT_EQ(rows.size(), 2u);
  // The order ignores case: by character code the capital Z would come before the small a.
  EXPECT_EQ(rows[0].caption, "alpha");
  EXPECT_EQ(rows[1].caption, "Zeta");
  for (const ProjectRow& row : rows) EXPECT_EQ(folderProjectAt(rootFolder, row.data), row.project) << row.caption;
  // alpha is shown first but sits second in the folder, so row 0 carries index 1. Code that used
  // the row number as the folder index would reach Zeta.
  EXPECT_EQ(rows[0].data, 1);
  EXPECT_TRUE(folderProjectRows(archive).empty());
  EXPECT_TRUE(folderProjectRows(nullptr).empty());
}

// Each call hands over one page as pairs of id and checked state, and ids that the page doesn't
// mention keep their state. The list goes from Gemini, to Gemini and Apollo, stays so on the
// repeated check, and ends as Apollo alone.
TEST_F(SelectProjectLogic, CheckedProjectsKeepTheOrderOfCheckingOnceEach) {
  ProjectSelection selection;
  const auto id = [](Project* p) { return p->getId(); };
  // Local page: Gemini, then Apollo.
  selection.synchronise({{id(apollo), false}, {id(borealis), false}, {id(gemini), true}});
  // Apollo stands before Gemini on the page but was checked later, so it is appended behind it.
  selection.synchronise({{id(apollo), true}, {id(borealis), false}, {id(gemini), true}});
  // The node's folder lists Gemini too, checked: still once.
  selection.synchronise({{id(gemini), true}});
  EXPECT_EQ(selection.ids(), (std::vector<std::uint32_t>{id(gemini), id(apollo)}));
  EXPECT_TRUE(selection.contains(id(gemini)));
  // Unchecked in the folder: gone from both pages.
  selection.synchronise({{id(gemini), false}});
  EXPECT_EQ(selection.ids(), (std::vector<std::uint32_t>{id(apollo)}));
  // A true first argument enables Open even with an empty selection. With false, at least one
  // checked project is needed.
  EXPECT_TRUE(openEnabled(false, selection));
  EXPECT_TRUE(openEnabled(true, ProjectSelection{}));
  EXPECT_FALSE(openEnabled(false, ProjectSelection{}));
}

TEST_F(SelectProjectLogic, SeveralProjectsAnswerOneOnlyWithOpenAndACheckedProject) {
  ProjectSelection none;
  ProjectSelection two;
  two.synchronise({{gemini->getId(), true}, {apollo->getId(), true}});
  struct Case {
    const char* what;
    int modalResult;
    const ProjectSelection* selection;
    int answer;
    std::size_t appended;
  };
  const Case cases[] = {
      {"Open with nothing checked", kResultOpen, &none, kResultCancel, 0},
      {"Cancel with projects checked", kResultCancel, &two, kResultCancel, 0},
      {"Open with projects checked", kResultOpen, &two, kResultOpen, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with one project so that the test can tell appending from replacing: two checked
    // projects must give a size of 3.
    std::vector<Project*> picked{zeta};
    EXPECT_EQ(selectProjectsResult(c.modalResult, *c.selection, storage.get(), picked), c.answer);
    ASSERT_EQ(picked.size(), 1 + c.appended);
    EXPECT_EQ(picked[0], zeta) << "the caller's projects stay";
  }
  std::vector<Project*> picked;
  selectProjectsResult(kResultOpen, two, storage.get(), picked);
  EXPECT_EQ(picked, (std::vector<Project*>{gemini, apollo}));

  // A checked project the server took away meanwhile is left out.
  const std::uint32_t goneId = hermes->getId();
  ProjectSelection stale;
  // The selection holds only the number, so it can outlast the project it was taken from.
  stale.synchronise({{goneId, true}});
  inBlock([&] {
    web->removeProject(hermes, true);
  });
  // If the id could still be resolved, the Cancel expected below would prove nothing.
  ASSERT_FALSE(storage->isAllocated(goneId));
  picked.clear();
  // Open was pressed with one id checked, but that id yields no project, so the answer falls back
  // to Cancel as if nothing had been checked.
  EXPECT_EQ(selectProjectsResult(kResultOpen, stale, storage.get(), picked), kResultCancel);
  EXPECT_TRUE(picked.empty());
}

TEST_F(SelectProjectLogic, OneProjectComesFromTheActivePagesSelectedRow) {
  // The second argument is the active page. Page 0 reads index 1 of the local projects, and page 1
  // reads index 0 of the folder; the other page's index is ignored.
  EXPECT_EQ(selectProjectResult(kResultOpen, 0, localProjects(), 1, rootFolder, 0), borealis);
  EXPECT_EQ(selectProjectResult(kResultOpen, 1, localProjects(), 1, rootFolder, 0), zeta);
  EXPECT_EQ(selectProjectResult(kResultOpen, 1, localProjects(), 1, rootFolder, -1), nullptr);
  EXPECT_EQ(selectProjectResult(kResultCancel, 0, localProjects(), 1, rootFolder, 0), nullptr);
}

TEST_F(SelectProjectLogic, AMoveTakesTheProjectToTheEndOfTheTargetFolder) {
  ProjectFolder* engineering = node->getProjectFolder();
  const std::vector<ProjectRow> before = folderProjectRows(rootFolder);
  // Zeta by its index in the folder, not by its sorted position.
  ASSERT_EQ(before[1].project, zeta);
  // before[1].data is 0 here. Passing the row number 1 instead would move alpha.
  EXPECT_TRUE(moveProjectToFolder(rootFolder, before[1].data, engineering));
  ASSERT_EQ(rootFolder->size(), 1u);
  EXPECT_EQ(rootFolder->at(0), alpha);
  ASSERT_EQ(engineering->size(), 2u);
  EXPECT_EQ(engineering->at(1), zeta);
  EXPECT_EQ(zeta->folder(), engineering);
  // The move must only change the folder; the project's object and id have to survive leaving the
  // old one.
  EXPECT_TRUE(storage->isAllocated(zeta->getId()));

  EXPECT_FALSE(moveProjectToFolder(engineering, 0, engineering)) << "the same folder";
  EXPECT_FALSE(moveProjectToFolder(rootFolder, 5, engineering)) << "no such row";
  EXPECT_FALSE(moveProjectToFolder(rootFolder, 0, nullptr));
  // The sizes are checked again to show that the refused moves left both folders untouched.
  EXPECT_EQ(rootFolder->size(), 1u);
  EXPECT_EQ(engineering->size(), 2u);

  // Two plain ints can serve as tree nodes, because these cases depend only on whether the
  // pointers are null or equal.
  int a = 0, b = 0;
  EXPECT_TRUE(dropMovesProject(true, &a, &b));
  EXPECT_FALSE(dropMovesProject(true, &a, &a)) << "the selected node";
  EXPECT_FALSE(dropMovesProject(true, &a, nullptr)) << "no node under the drop";
  EXPECT_FALSE(dropMovesProject(false, &a, &b)) << "nothing dragged";
  EXPECT_FALSE(dropMovesProject(true, nullptr, &b)) << "no selected node";
}

TEST_F(SelectProjectLogic, ARefreshFetchesTheRootAndInsistsOnGettingItBack) {
  std::vector<std::uint32_t> asked;
  // The callback takes the place of the server fetch and records each id it is asked for, so the
  // test sees both the number of fetches and that the master id is used.
  refreshFromServer(orgRoot, [&](std::uint32_t id) -> Vexil::Odb::OdbObject* {
    asked.push_back(id);
    return orgRoot;
  });
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{storage->getMasterId(orgRoot->getId())}));
  // A fetch that returns a valid object other than the root must still throw.
  EXPECT_THROW(refreshFromServer(orgRoot, [&](std::uint32_t) -> Vexil::Odb::OdbObject* { return node; }),
               Vexil::Exceptions::ExceptionBase);
}

TEST_F(SelectProjectLogic, ListStylesAreKeptByListNumber) {
  ProfileDesktop* desktop = root->profileDesktop();
  EXPECT_EQ(listTagOfPage(0), kLocalListTag);
  EXPECT_EQ(listTagOfPage(1), kServerListTag);
  EXPECT_EQ(storedListStyle(desktop, kServerListTag), kDefaultListStyle);
  storeListStyle(desktop, kServerListTag, 1);
  storeListStyle(desktop, kLocalListTag, 7);  // not a style: ignored
  EXPECT_EQ(storedListStyle(desktop, kServerListTag), 1);
  EXPECT_EQ(storedListStyle(desktop, kLocalListTag), kDefaultListStyle);
  EXPECT_EQ(storedListStyle(desktop, 99), kDefaultListStyle);
  EXPECT_EQ(storedListStyle(nullptr, kServerListTag), kDefaultListStyle);
  reopen();
  // The root is looked up again, since desktop was obtained before the reopen.
  auto* reopened = dynamic_cast<ClientDatabaseRoot*>(storage->getRoot());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(storedListStyle(reopened->profileDesktop(), kServerListTag), 1) << "kept in the profile";
}

}  // namespace
}  // namespace SelectProjectTest
