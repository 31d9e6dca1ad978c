// What the window changes, each in a client transaction block: nodes,
// folders, removals, moves, members, document templates and the saved
// view state.
#include <gtest/gtest.h>

#include <fstream>

#include "AppMessages.h"
#include "ClientSettingsPlatform.h"
#include "DesktopLayouts.h"
#include "OrgStructCommands.h"
#include "OrgStructWindowRules.h"
#include "OrgWindowFixture.h"
#include "Tests/Support/ForcedRetry.h"
#include "_OdbStorage.h"

namespace OrgWindowTest {
namespace {

using namespace OrgStructWindow;
using Commands = OrgWindowFixture;

TEST_F(Commands, AddNodeAppendsANodeWithItsFieldsAndEditStoresThem) {
  // The fields are given by position: name, description, phone, e-mail, person in charge. The
  // checks below read them back one by one, so two swapped fields would show.
  OrgStructNode* made = addNode(research, {"Lab", "Wet lab", "555", "lab@example.org", "Dr. Who"});
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(research->getSubNodeCount(), 1);
  EXPECT_EQ(research->getSubNode(0), made);
  const NodeFields f = fieldsOf(made);
  EXPECT_EQ(f.name, "Lab");
  EXPECT_EQ(f.description, "Wet lab");
  EXPECT_EQ(f.phone, "555");
  EXPECT_EQ(f.email, "lab@example.org");
  EXPECT_EQ(f.inChargeName, "Dr. Who");
  // An edit replaces all five fields, and an empty name is stored as it is rather than refused or
  // ignored.
  storeNode(made, {"", "d", "p", "e", "n"});
  EXPECT_EQ(fieldsOf(made).name, "");
  EXPECT_EQ(fieldsOf(made).inChargeName, "n");
}

TEST_F(Commands, ANodeRemovedByAnotherUserIsReportedWithMessage60AndNothingIsAdded) {
  // The id is read while the node exists. Afterwards the pointer is stale, and only the id can be
  // used to ask the storage about it.
  const std::uint32_t goneId = research->getId();
  OrgStructNode* gone = research;
  // Index 1 is Research, behind Sales. Removing a sub node also frees it, as the next check
  // confirms, whereas removing a sub folder only detaches it.
  inBlock([&] { orgRoot->removeSubNode(1); });
  ASSERT_FALSE(storage->isAllocated(goneId));
  try {
    addNode(gone, {"X", "", "", "", ""});
    FAIL() << "no error";
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    EXPECT_EQ(std::string(e.message()), AppLogic::appMessage(60));
  }
  // Only Sales is left, so the failed call added nothing at the root either.
  EXPECT_EQ(orgRoot->getSubNodeCount(), 1);
}

TEST_F(Commands, RemovingANodeTakesItsBranchAndTheMembersKeepExisting) {
  // Bob is put in the nested node, not in Sales, so the test covers a membership below the node
  // that is removed.
  inBlock([&] { setAccountOrgStruct(bob, exportNode); });
  const std::uint32_t exportId = exportNode->getId();
  // Sales is emptied of projects first: Gemini leaves Leads, then Leads leaves Sales. The
  // assertion on firstNodeHoldingProjects makes sure of that state before the removal.
  inBlock([&] { leads->removeProject(gemini, true); });
  inBlock([&] { sales->getProjectFolder()->removeSubFolder(0); });
  ASSERT_EQ(firstNodeHoldingProjects(sales), nullptr);
  removeNode(sales);
  EXPECT_EQ(orgRoot->getSubNodeCount(), 1);
  EXPECT_FALSE(storage->isAllocated(exportId));
  // The account itself survives; only its link to the removed node is cleared.
  EXPECT_EQ(bob->orgStruct(), nullptr);
}

TEST_F(Commands, NewFoldersAreOfThePagesKindInTheParentsGroup) {
  // The page decides the type of the folder: the projects page gives a ProjectFolder, the
  // task-templates page another kind. An empty name is accepted.
  SyncObjectFolder* p = newFolder(research->getProjectFolder(), kProjectsPage, "");
  ASSERT_NE(dynamic_cast<ProjectFolder*>(p), nullptr);
  EXPECT_EQ(p->getParent(), research->getProjectFolder());
  EXPECT_EQ(p->groupId(), research->getProjectFolder()->groupId());
  SyncObjectFolder* t = newFolder(drafts, kTaskTemplatesPage, "Drafts");
  EXPECT_EQ(dynamic_cast<ProjectFolder*>(t), nullptr);
  EXPECT_EQ(drafts->getSubFolderCount(), 1u);
  // The users page has no folders, so the answer is null.
  EXPECT_EQ(newFolder(drafts, kUsersPage, "x"), nullptr);
}

TEST_F(Commands, AUsersRemovalOfAFolderDeletesItWithEverythingBelow) {
  SyncObjectFolder* inner = nullptr;
  inBlock([&] {
    inner = templateFolder(drafts, "Inner");
    drafts->append(a, false);
  });
  // Copied before the removal, because the objects cannot be read through their pointers
  // afterwards. The list covers the folder, a folder in it, a template filed in it and a1, which
  // was not filed here itself.
  const std::uint32_t ids[] = {drafts->getId(), inner->getId(), a->getId(), a1->getId()};
  ASSERT_TRUE(deleteSubFolder(orgRoot->getTaskTemplatesFolder(), 0));
  EXPECT_EQ(orgRoot->getTaskTemplatesFolder()->getSubFolderCount(), 0u);
  for (std::uint32_t id : ids) EXPECT_FALSE(storage->isAllocated(id)) << id;
  // The parent has no sub folders any more, so index 0 is out of range and the answer is false,
  // not an exception.
  EXPECT_FALSE(deleteSubFolder(orgRoot->getTaskTemplatesFolder(), 0));
}

TEST_F(Commands, MovesTakeOneBlockAndRefuseCycles) {
  // Leads is entry 0 of this folder and holds Old leads, which makes the first move below a cycle.
  SyncObjectFolder* salesProjects = sales->getProjectFolder();
  // Leads into its own sub folder: refused, nothing changes.
  EXPECT_FALSE(moveSubFolder(salesProjects, 0, oldLeads));
  EXPECT_EQ(salesProjects->getSubFolderCount(), 1u);
  // Leads to Research.
  ASSERT_TRUE(moveSubFolder(salesProjects, 0, research->getProjectFolder()));
  EXPECT_EQ(salesProjects->getSubFolderCount(), 0u);
  // Both directions are checked, the new parent's list and the folder's own parent, since a move
  // has to change the two together.
  EXPECT_EQ(research->getProjectFolder()->getSubFolder(0), leads);
  EXPECT_EQ(leads->getParent(), research->getProjectFolder());
  // The project follows into Old leads, and only lives there.
  ASSERT_TRUE(moveObject(leads, 0, oldLeads));
  EXPECT_EQ(leads->size(), 0u);
  ASSERT_EQ(oldLeads->size(), 1u);
  EXPECT_EQ(oldLeads->at(0), gemini);
  // Leads is empty by now, so there is no entry 0 to move.
  EXPECT_FALSE(moveObject(leads, 0, oldLeads));
}

// A move's block may run again after a refresh that brought another
// administrator's reorder: the moved folder is found again by identity, so
// every folder keeps one parent and none becomes unreachable.
class Commands_built_ahead_faults : public Commands {
protected:
  // How many sub-folder lists of the tree under `folder` hold `wanted`.
  static int parentsOf(const SyncObjectFolder* folder, const SyncObjectFolder* wanted) {
    // One is the healthy result. Zero means the folder can no longer be reached from the start,
    // two that it sits in two lists. The walk also goes down into a match, and it would not end on
    // a cycle.
    int n = 0;
    for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
      const SyncObjectFolder* sub = folder->getSubFolder(int(i));
      if (sub == wanted) ++n;
      if (sub) n += parentsOf(sub, wanted);
    }
    return n;
  }
};

TEST_F(Commands_built_ahead_faults, RetriedMovesAndRemovalsFindTheirEntryAgain) {
  SyncObjectFolder* root = orgRoot->getTaskTemplatesFolder();
  SyncObjectFolder* second = nullptr;
  SyncObjectFolder* target = nullptr;
  // The root's list is now Drafts, Second, Target, at places 0, 1 and 2.
  inBlock([&] {
    second = templateFolder(root, "Second");
    target = templateFolder(root, "Target");
  });
  // Drafts sits first; another administrator moves it behind the others.
  auto reorder = [&] {
    inBlock([&] {
      // Removing only detaches the folder, so the same object can be added again at the end. The
      // list becomes Second, Target, Drafts.
      root->removeSubFolder(0);
      root->addSubFolder(drafts);
    });
  };
  {
    SyncTest::ForcedRetry retry(reorder);
    // Index 0 means Drafts when the call is made, but by the second run of the block it is Second.
    // A move that used the index again would take the wrong folder.
    ASSERT_TRUE(moveSubFolder(root, 0, target));
    // Without this check the test could pass although no block ever ran twice.
    EXPECT_EQ(retry.retries(), 1);
  }
  for (SyncObjectFolder* f : {drafts, second, target}) EXPECT_EQ(parentsOf(root, f), 1) << f->getName().c_str();
  EXPECT_EQ(drafts->getParent(), target);
  EXPECT_EQ(target->getSubFolderCount(), 1u);

  // A removal the same way takes the folder the user picked.
  const std::uint32_t secondId = second->getId();
  {
    // The list is Second, Target here and becomes Target, Second before the block runs again. The
    // call below means Second, yet index 0 is then Target.
    SyncTest::ForcedRetry retry([&] {
      inBlock([&] {
        root->removeSubFolder(0);
        root->addSubFolder(second);
      });
    });
    ASSERT_TRUE(deleteSubFolder(root, 0));
  }
  EXPECT_FALSE(storage->isAllocated(secondId));
  EXPECT_EQ(parentsOf(root, target), 1);
  // Drafts was moved into Target before, so it counts once only if Target kept its contents.
  EXPECT_EQ(parentsOf(root, drafts), 1);

  // An entry another user removed meanwhile: nothing moves.
  inBlock([&] { drafts->append(a, false); });
  // The template is taken out of Drafts between the two runs, so the repeated block finds no entry
  // and the move answers false instead of filing it in the root.
  SyncTest::ForcedRetry retry([&] { inBlock([&] { drafts->removeAt(0, false); }); });
  EXPECT_FALSE(moveObject(drafts, 0, root));
  EXPECT_EQ(root->size(), 0u);
}

TEST_F(Commands, AFailedMoveLeavesTheObjectInItsFolderOnly) {
  inBlock([&] { drafts->append(a, false); });
  // A folder whose storage refuses the change stands for the failing
  // second half: the block rolls back, so the template is not in two places.
  struct Refuse : Vexil::Exceptions::UserExceptionT<int> {
    Refuse() : UserExceptionT<int>("refused") {}
  };
  EXPECT_ANY_THROW(inBlock([&] {
    orgRoot->getTaskTemplatesFolder()->append(a, true);
    throw Refuse();
  }));
  EXPECT_EQ(drafts->size(), 1u);
  EXPECT_EQ(orgRoot->getTaskTemplatesFolder()->size(), 0u);
  // The same template can still be moved afterwards, so the rollback left both folders usable.
  ASSERT_TRUE(moveObject(drafts, 0, orgRoot->getTaskTemplatesFolder()));
  EXPECT_EQ(drafts->size(), 0u);
  EXPECT_EQ(orgRoot->getTaskTemplatesFolder()->at(0), a);
}

TEST_F(Commands, AUserDroppedOnANodeChangesMembership) {
  moveAccount(bob, sales);
  EXPECT_EQ(bob->orgStruct(), sales);
  // A second move replaces the first membership instead of adding one. The counts show that both
  // nodes follow: Sales drops to 0 and Research has 1.
  moveAccount(bob, research);
  EXPECT_EQ(bob->orgStruct(), research);
  EXPECT_EQ(sales->accountCount(), 0u);
  EXPECT_EQ(research->accountCount(), 1u);
}

TEST_F(Commands, DocumentTemplatesAreNamedAfterTheirFilesInTheChosenOrder) {
  SyncObjectFolder* docs = research->getDocumentTemplatesFolder();
  // The first and the last path are the same on purpose: a file may be added twice, and both
  // templates keep the plain name.
  const std::string files[] = {dir.path("notes.txt"), dir.path("README"), dir.path("notes.txt")};
  for (const std::string& f : files) std::ofstream(f) << "content of " << f;
  for (const std::string& f : files) ASSERT_NE(addDocTemplate(docs, f, "Text document"), nullptr);
  ASSERT_EQ(docs->size(), 3u);
  auto* first = dynamic_cast<DocTemplate*>(docs->at(0));
  auto* second = dynamic_cast<DocTemplate*>(docs->at(1));
  EXPECT_EQ(text(first->getName()), "notes.txt");
  // The file name of a template holds only the extension: "notes.txt" gives ".txt", and README,
  // which has none, gives an empty text.
  EXPECT_EQ(text(first->getFileName()), ".txt");
  EXPECT_EQ(text(first->getTypeName()), "Text document");
  EXPECT_TRUE(first->isFileDocument());
  EXPECT_EQ(text(second->getName()), "README");
  EXPECT_EQ(text(second->getFileName()), "");
  EXPECT_EQ(text(dynamic_cast<DocTemplate*>(docs->at(2))->getName()), "notes.txt");
  // An unreadable file adds nothing.
  EXPECT_ANY_THROW(addDocTemplate(docs, dir.path("missing.doc"), ""));
  EXPECT_EQ(docs->size(), 3u);
  renameObject(second, "Read me");
  EXPECT_EQ(text(second->getName()), "Read me");
}

TEST_F(Commands, ViewStateAndDisplayOptionsGoIntoTheProfile) {
  ProfileDesktop* desktop = root->profileDesktop();
  saveViewState(desktop, {orgRoot->getId(), sales->getId()}, leads->getId(), kTaskTemplatesPage);
  OrgStructViewState* state = desktop->orgStructState();
  ASSERT_EQ(state->expanded().size(), 2u);
  EXPECT_EQ(state->expanded()[1], sales->getId());
  EXPECT_EQ(state->selectedId(), leads->getId());
  EXPECT_EQ(state->activePage(), kTaskTemplatesPage);
  // A save replaces the stored state as a whole: the two expanded ids go down to none.
  saveViewState(desktop, {}, 0, 0);
  EXPECT_EQ(state->expanded().size(), 0u);

  // The count before the save is also the index of the new entry, which is appended at the end.
  const std::uint32_t before = desktop->savedForms().size();
  // The bounds are given by position, and the last value is the width, which is why 400 and not
  // 300 is expected below.
  saveDisplayOptions(desktop, FormBounds{0, 10, 20, 300, 400}, kDocumentTemplatesPage);
  ASSERT_EQ(desktop->savedForms().size(), before + 1);
  auto* entry = dynamic_cast<OrgStructFormDisplayOptions*>(desktop->savedForms().at(before));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->activePage(), kDocumentTemplatesPage);
  EXPECT_EQ(entry->bounds().width, 400);
}

}  // namespace
}  // namespace OrgWindowTest
