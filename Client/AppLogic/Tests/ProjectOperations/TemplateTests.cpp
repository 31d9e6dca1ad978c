// Saving a project as a project template, and a new project from it.
#include "SampleProject.h"
#include "DbTemplate.h"

namespace ProjectOperationsTest {
namespace {

// Adds an organisation node with two places to file things: its template folder, and a project
// folder with a group of its own.
class Templates : public SampleProjectFixture {
protected:
  void SetUp() override {
    SampleProjectFixture::SetUp();
    inBlock([&] {
      node = new (storage.get()) OrgStructNode();
      node->setName("Engineering");
      node->applyTemplateGroup(newGroup());
      projects = node->getProjectFolder();
      projects->setGroupId(newGroup());
    });
  }
  // Saves the sample as "Apollo template" with assignments kept by account.
  Project* saveTemplate(bool documents, bool links) {
    AppLogic::TemplateChoice choice;
    choice.selectedObject = node;
    choice.name = "Apollo template";
    choice.includeDocuments = documents;
    choice.includeLinks = links;
    choice.includeAssignments = true;
    choice.asIndividuals = true;
    windows.templateAnswer = choice;
    ops.saveProjectAsTemplate(p);
    SyncObjectFolder* list = node->getProjectTemplatesFolder();
    // A saved template is appended, so the last entry is the new one. The result is null if
    // nothing was saved.
    return list->size() ? dynamic_cast<Project*>(list->at(list->size() - 1)) : nullptr;
  }
  // Asks for everything the template may contain. What the new project really gets still depends
  // on what was saved in the template.
  AppLogic::TemplateChoice fromTemplate(Project* t) {
    AppLogic::TemplateChoice choice;
    choice.selectedTemplate = t;
    choice.name = "Apollo 2";
    choice.includeDocuments = true;
    choice.includeLinks = true;
    choice.includeAssignments = true;
    choice.asIndividuals = true;
    return choice;
  }

  OrgStructNode* node = nullptr;
  ProjectFolder* projects = nullptr;
};

// Leaves out documents and links but keeps assignments, so the three choices are seen to work
// separately.
TEST_F(Templates, SavedWithoutDocumentsAndLinksKeepsThePlanAndTemplateAssignments) {
  Project* t = saveTemplate(false, false);
  ASSERT_NE(t, nullptr);
  // The dialog was offered the project's own name, and the answer then changed it to "Apollo
  // template".
  EXPECT_EQ(windows.presetName, "Apollo");
  EXPECT_EQ(std::string(t->name().c_str()), "Apollo template");
  EXPECT_TRUE(t->isOnServer());
  // The template takes over the group of the folder it is filed in.
  EXPECT_EQ(t->groupId(), node->getProjectTemplatesFolder()->groupId());
  EXPECT_EQ(windows.orgStructRefreshes, 1);
  ASSERT_EQ(t->taskTreeRoot()->subNodeCount(), 2);
  TaskTreeNode* ta = task(t, 0);
  EXPECT_EQ(ta->documentCount(), 0u);
  EXPECT_EQ(task(t, 1)->predecessorCount(), 0u);
  // A template holds no live to-dos or assignments; they are turned into template entries, counted
  // below.
  EXPECT_EQ(todoEntries(ta), 0u);
  EXPECT_EQ(ta->assignmentCount(), 0u);
  // bob's to-do and his assignment became template assignments naming him.
  ASSERT_EQ(templateAssignments(ta), 2u);
  // With asIndividuals set, an entry leads back to the account itself.
  EXPECT_EQ(PeopleModel::current().templateAccount(ta->todoList()->templateAssignments()->at(0)), bob);
  // The source is as it was.
  EXPECT_EQ(a->documentCount(), 1u);
  EXPECT_EQ(b->predecessorCount(), 1u);
}

TEST_F(Templates, SavedWithDocumentsAndLinksKeepsThem) {
  Project* t = saveTemplate(true, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(task(t, 0)->documentCount(), 1u);
  EXPECT_EQ(task(t, 1)->predecessorCount(), 1u);
}

// Saves the same project twice under one name, the second time listing the first template as
// replaced.
TEST_F(Templates, ReplacedTemplatesGoInTheSaveThatStoresTheNewOne) {
  Project* old = saveTemplate(false, false);
  ASSERT_NE(old, nullptr);
  // Noted now because old is deleted by the second save and must not be touched after it.
  const std::uint32_t oldId = old->getId();
  AppLogic::TemplateChoice choice = *windows.templateAnswer;
  // Only this field changes; the rest of the answer is the one saveTemplate() left behind.
  choice.replaced = {old};
  windows.templateAnswer = choice;
  ops.saveProjectAsTemplate(p);
  SyncObjectFolder* list = node->getProjectTemplatesFolder();
  // One template before, one added and one removed leaves one.
  ASSERT_EQ(list->size(), 1u) << "the same-named template was replaced, not kept beside the new one";
  EXPECT_NE(list->at(0)->getId(), oldId);
  EXPECT_EQ(storage->findObject(oldId), nullptr) << "deleted";
}

TEST_F(Templates, CancellingTheDialogChangesNothing) {
  windows.templateAnswer.reset();
  ops.saveProjectAsTemplate(p);
  EXPECT_EQ(node->getProjectTemplatesFolder()->size(), 0u);
  // A cancelled save has nothing new to show, so the view is not refreshed either.
  EXPECT_EQ(windows.orgStructRefreshes, 0);
}

TEST_F(Templates, ANewProjectFromTheTemplateInstantiatesItsAssignments) {
  Project* t = saveTemplate(false, false);
  ASSERT_NE(t, nullptr);
  // Assignments need a project on the server, so the folder question will come up and must have
  // its answer ready.
  frame.folder = projects;
  windows.templateAnswer = fromTemplate(t);
  Project* copy = ops.newProject(true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->name().c_str()), "Apollo 2");
  EXPECT_EQ(windows.instantiateAsks, 1);
  // Added to the server's folder at once, not to the local list.
  EXPECT_TRUE(copy->isOnServer());
  EXPECT_EQ(copy->folder(), projects);
  // Just the sample project from SetUp.
  EXPECT_EQ(localProjects()->count(), 1u);
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].projectId, copy->getId());
  // bob's to-do and assignment again, made from the template's entries.
  TaskTreeNode* ca = task(copy, 0);
  ASSERT_EQ(todoEntries(ca), 1u);
  EXPECT_EQ(ca->todoList()->at(0)->account(), bob);
  EXPECT_EQ(ca->assignmentCount(), 1u);
  // The template entries are used up when they become real ones; keeping them would leave the
  // project with both.
  EXPECT_EQ(templateAssignments(ca), 0u);
  // The work was done on the copy, so the template gains no live to-do and can be used again.
  EXPECT_EQ(todoEntries(task(t, 0)), 0u);
}

TEST_F(Templates, ATemplateWithoutAssignmentsBecomesALocalProject) {
  // The include flags are left at their defaults, and the checks below expect a template without
  // assignments.
  AppLogic::TemplateChoice save;
  save.selectedObject = node;
  save.name = "Bare";
  windows.templateAnswer = save;
  ops.saveProjectAsTemplate(p);
  Project* t = dynamic_cast<Project*>(node->getProjectTemplatesFolder()->at(0));
  // The answer asks for assignments, but the template has none to give. The outcome follows from
  // the template's contents.
  windows.templateAnswer = fromTemplate(t);
  Project* copy = ops.newProject(true);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->isOnServer());
  // Neither question is asked: without assignments there is no need for a server folder or for
  // people.
  EXPECT_EQ(frame.folderAsks, 0);
  EXPECT_EQ(windows.instantiateAsks, 0);
  ASSERT_EQ(localProjects()->count(), 2u);
  EXPECT_EQ(localProjects()->at(1), copy);
}

// Two ways to give up after the copy has been stored. Both must delete it, though one returns null
// and the other throws.
TEST_F(Templates, GivingUpTheAssignmentsOrTheFolderLeavesNoProject) {
  Project* t = saveTemplate(false, false);
  ASSERT_NE(t, nullptr);
  windows.templateAnswer = fromTemplate(t);

  frame.folder = projects;
  // The folder is chosen but the assignments are refused, so the project has to go from the folder
  // and from the storage.
  windows.instantiateOk = false;
  EXPECT_EQ(ops.newProject(true), nullptr);
  EXPECT_EQ(projects->size(), 0u);
  EXPECT_TRUE(projectsNamed("Apollo 2").empty());

  // Cancelling the folder choice aborts; the stored copy goes too.
  frame.folder = nullptr;
  // instantiateOk is still false, and refusing the assignments gave null above. The exception
  // therefore shows that the folder is asked for first.
  EXPECT_THROW(ops.newProject(true), UserAbort);
  EXPECT_TRUE(projectsNamed("Apollo 2").empty());
  EXPECT_EQ(localProjects()->count(), 1u);
  EXPECT_TRUE(windows.shown.empty());
}

// Covers a cancelled dialog and a confirmed one in which no template was selected; both give null.
TEST_F(Templates, NoTemplateChosenCreatesNothing) {
  windows.templateAnswer.reset();
  EXPECT_EQ(ops.newProject(true), nullptr);
  AppLogic::TemplateChoice none;
  windows.templateAnswer = none;
  EXPECT_EQ(ops.newProject(true), nullptr);
  EXPECT_EQ(localProjects()->count(), 1u);
  EXPECT_TRUE(windows.shown.empty());
}

}  // namespace
}  // namespace ProjectOperationsTest
