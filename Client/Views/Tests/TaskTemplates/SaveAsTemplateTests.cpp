// "Save As Template": what the template folder receives for each choice.
#include <gtest/gtest.h>

#include "DbTaskLink.h"
#include "TemplateCommands.h"
#include "TemplateFakes.h"
#include "_OdbBlob.h"

namespace AppLogicTest {
namespace {

using Vexil::Containers::PolyVar;

// Saves task A as a template under different dialog choices and compares the result with its
// source. SetUp() gives the source what a copy might wrongly carry along or lose: a detail value,
// a link from A1 to A2, an access right and a document with an older revision. save() then runs
// the command with the current dialogs.choice and returns the newest folder entry. A test
// therefore sets its choices first, calls save(), and inspects the tree, or counts leftovers by
// class in the template's group.
void write(Vexil::Odb::OdbBlob& blob, const std::string& text) {
  Vexil::Odb::OdbBlobStream out(blob);
  // Cuts the old content off first; a shorter text would otherwise keep the tail of the longer
  // one.
  out.setSize(0);
  out.writeExact(text.data(), unsigned(text.size()));
}

// Reads the whole blob as bytes. An empty blob gives an empty string without a read.
std::string contentOf(const Vexil::Odb::OdbBlob& blob) {
  Vexil::Odb::OdbBlobStream in(blob);
  std::string bytes(blob.getSize(), '\0');
  if (!bytes.empty()) in.readExact(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

class SaveAsTemplate : public TemplateTest {
protected:
  void SetUp() override {
    TemplateTest::SetUp();
    inBlock([&] {
      // Taken before the descriptor is allocated, for the same reason as with the folder in
      // TemplateTest.
      const std::uint32_t g = newGroup();
      company = new (storage.get()) AccountExtraParamDescr(g);
      company->setType(AccountExtraParamDescr::ptString);
      company->setName("Company:");
      a1->detailValues().setValue(company, PolyVar("ACME"));
      // A2 gets A1 as its predecessor, so the tests look for the link at sub-task 1 and for its
      // source at sub-task 0.
      TaskLinks::insertPredecessorAt(a2, 0, a1, TaskLink::EndToStart, LinkLag());
      write(brief->getContentBlob(), "version one");
      a->getExtra()->setAccessRight(bob->getId(), 2);
    });
    // As after a fresh check-out (which needs the server): the next write keeps a revision.
    inBlock([&] {
      *(reinterpret_cast<std::uint8_t*>(brief) + TaskDocumentOffsets::revisionBegun) = 0;
      brief->beginNewRevision();
      write(brief->getContentBlob(), "version two");
    });
    // These two checks keep the tests honest: a template without revisions or rights proves
    // something just when the source has them.
    ASSERT_EQ(brief->revisionCount(), 1u);
    ASSERT_NE(a->getExtra()->accessRights(), nullptr);
    window->setCurrentTask(a);
    dialogs.choice.folder = folder;
  }
  // Null means the folder is still empty or its last entry is not a task. After an earlier
  // successful save, a cancelled one would return the earlier template.
  TaskTreeNode* save() {
    Views::TemplateCommands commands = makeCommands(*window, steps, dialogs);
    commands.saveAsTemplate();
    return folder->size() ? dynamic_cast<TaskTreeNode*>(folder->at(folder->size() - 1)) : nullptr;
  }
  // Objects of one class among the template's: the top and what it owns.
  std::uint32_t countInGroup(std::uint32_t group, const Vexil::Odb::OdbClassDescriptor& cls) {
    std::uint32_t n = 0;
    // Looks at ids 1 to 4999, so the sample has to stay below 5000 objects. The class id must
    // match exactly; an object of a derived class with its own id is not counted.
    for (std::uint32_t id = 1; id < 5000; ++id) {
      auto* o = dynamic_cast<Vexil::Sync::SyncObject*>(storage->findObject(id));
      n += o && o->groupId() == group && o->getClass()->classAppId == cls.classId();
    }
    return n;
  }

  AccountExtraParamDescr* company = nullptr;
};

TEST_F(SaveAsTemplate, WithoutDocumentsOrLinksTheTemplateHasNeither) {
  TaskTreeNode* t = save();
  ASSERT_NE(t, nullptr);
  // The command offers the task's name to the dialog. Nothing is typed here, so the fake hands "A"
  // back as the template's name.
  EXPECT_EQ(dialogs.presetName, "A");
  EXPECT_EQ(name(t), "A");
  EXPECT_EQ(childNames(t), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(t->getProject(), nullptr) << "a template lives outside every project";
  EXPECT_EQ(t->documentCount(), 0u);
  // Read from a sub-task because the template's top lies in the folder's group; what hangs below
  // it shares a new group.
  const std::uint32_t group = t->subNode(0)->groupId();
  EXPECT_EQ(countInGroup(group, TaskDocument::classDescriptor), 0u);
  // Content blobs are objects of their own, so they are counted too; one could stay behind even
  // with its document left out.
  EXPECT_EQ(countInGroup(group, MutableSyncBlob::classDescriptor), 0u);
  EXPECT_EQ(countInGroup(group, TaskLink::classDescriptor), 0u);
  EXPECT_EQ(t->subNode(1)->predecessorCount(), 0u);
  EXPECT_EQ(t->subNode(0)->successorCount(), 0u);
  // The link is missing in the copy but still in place at the source.
  EXPECT_EQ(a2->predecessorCount(), 1u);
}

TEST_F(SaveAsTemplate, WithDocumentsAndLinksBothComeWithTheirContents) {
  dialogs.choice.includeDocuments = true;
  dialogs.choice.includeLinks = true;
  TaskTreeNode* t = save();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->documentCount(), 1u);
  auto* d = dynamic_cast<TaskDocument*>(t->document(0));
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, brief);
  EXPECT_EQ(name(d), "Brief");
  EXPECT_EQ(d->task(), t);
  ASSERT_NE(d->contentObject(), nullptr);
  // The copy has its own content object, so a change to the template's document leaves the
  // original alone.
  EXPECT_NE(d->contentObject(), brief->contentObject());
  EXPECT_EQ(contentOf(d->getContentBlob()), "version two");
  EXPECT_EQ(d->revisionCount(), 0u) << "revisions are never copied";
  ASSERT_EQ(t->subNode(1)->predecessorCount(), 1u);
  // Both ends of the link were moved into the copy: it starts at the template's A1, not at the
  // project's a1.
  EXPECT_EQ(TaskLinks::predecessorLink(t->subNode(1), 0)->fromTask(), t->subNode(0));
}

TEST_F(SaveAsTemplate, KeepsAccountsAndDetailDescriptorsButNoToDosOrRights) {
  dialogs.choice.includeAssignments = true;
  // Has to be switched off explicitly, since the default choice saves groups only.
  dialogs.choice.groupsOnly = false;
  TaskTreeNode* t = save();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->todoList()->size(), 0u);
  EXPECT_EQ(t->getExtra()->accessRights(), nullptr);
  ASSERT_EQ(t->subNode(0)->detailValues().size(), 1u);
  // The value was copied, but it still refers to the project's own descriptor, hence the same id.
  EXPECT_EQ(t->subNode(0)->detailValues().at(0).descriptor.getId(), company->getId());
  // As specific individuals: the template's assignments name the same
  // accounts, not copies.
  TemplateAssignmentList* templates = t->todoList()->templateAssignments();
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(templates->size(), 2u);
  // The to-do's entry comes first and the assignment's second, so bob is at 0 and carol at 1.
  EXPECT_EQ(people.templateAccount(templates->at(0)), bob);
  EXPECT_EQ(people.templateAccount(templates->at(1)), carol);
}

TEST_F(SaveAsTemplate, AsGroupsOnlyTheAssignmentsNameNobody) {
  dialogs.choice.includeAssignments = true;
  TaskTreeNode* t = save();
  ASSERT_NE(t, nullptr);
  TemplateAssignmentList* templates = t->todoList()->templateAssignments();
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(templates->size(), 2u);
  // Both entries survive, so the later insert knows how many accounts to ask for; just the
  // accounts are gone.
  for (std::uint32_t i = 0; i < templates->size(); ++i) EXPECT_EQ(people.templateAccount(templates->at(i)), nullptr);
}

TEST_F(SaveAsTemplate, TheTypedNameWinsAndTheGroupIsNewInTheWindowsStorage) {
  Project* other = nullptr;
  // A second project adds two more groups that the new group must differ from.
  inBlock([&] { other = project("Other"); });
  dialogs.choice.name = "Kick-off";
  TaskTreeNode* t = save();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(name(t), "Kick-off");
  EXPECT_EQ(name(a), "A");
  // The top joins the group of the folder that holds it; its sub-tasks are checked for a separate
  // group below.
  EXPECT_EQ(t->groupId(), folder->groupId());
  EXPECT_TRUE(t->isHeldByCurrentAccount());
  const std::uint32_t group = t->subNode(0)->groupId();
  EXPECT_NE(dynamic_cast<Vexil::Sync::SyncGroupId*>(p->storage()->findObject(group)), nullptr);
  for (std::uint32_t known : {a->groupId(), p->groupId(), other->groupId(), other->taskTreeRoot()->groupId(),
                              folder->groupId()})
    EXPECT_NE(group, known);
}

TEST_F(SaveAsTemplate, CancelledNothingChanges) {
  dialogs.answerOk = false;
  const std::uint32_t objects = objectCount();
  // The fake fills in the choice even when it answers false, so the command has to go by the
  // answer and not by the filled fields.
  EXPECT_EQ(save(), nullptr);
  EXPECT_EQ(objectCount(), objects);
}

}  // namespace
}  // namespace AppLogicTest
