// A project far larger than the first mappings of the export database (5
// MB) and of the profile (20 MB): it goes out to its file and back, and is
// saved as a template, in one run.
#include "DbTemplate.h"
#include "ExportDatabase.h"
#include "OperationsFixture.h"
#include "_OdbStorageImp.h"

namespace ProjectOperationsTest {
namespace {

constexpr int kTasks = 2000;

class LargeProject : public OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    // Notes of 4 KB make the project about 9 MB without a blob.
    const std::string notes(4096, 'n');
    inBlock([&] {
      p = project("Atlas");
      localProjects()->addProject(p);
      for (int i = 0; i < kTasks; ++i) addTask(p->taskTreeRoot(), ("Step " + std::to_string(i)).c_str())->setNotes(
          notes.c_str());
      node = new (storage.get()) OrgStructNode();
      node->setName("Engineering");
      node->applyTemplateGroup(newGroup());
    });
  }
  static void expectWhole(Project* copy) {
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->taskTreeRoot()->subNodeCount(), kTasks);
    TaskTreeNode* last = copy->taskTreeRoot()->subNode(kTasks - 1);
    EXPECT_EQ(std::string(last->name().c_str()), "Step " + std::to_string(kTasks - 1));
    EXPECT_EQ(last->notes().length(), 4096u);
  }

  Project* p = nullptr;
  OrgStructNode* node = nullptr;
};

TEST_F(LargeProject, OfTwoThousandTasksIsExportedImportedAndSavedAsATemplate) {
  const std::string file = dir.path("Atlas.tpj");
  ops.exportProject(p, file);
  std::uint64_t size = 0;
  ASSERT_TRUE(AppLogic::isRegularFile(file, &size));
  EXPECT_GT(size, 0u);
  expectWhole(ops.importProject(file));

  AppLogic::TemplateChoice choice;
  choice.selectedObject = node;
  choice.name = "Atlas template";
  windows.templateAnswer = choice;
  ops.saveProjectAsTemplate(p);
  SyncObjectFolder* templates = node->getProjectTemplatesFolder();
  ASSERT_EQ(templates->size(), 1u);
  expectWhole(dynamic_cast<Project*>(templates->at(0)));
  EXPECT_GT(storage->imp()->baseFile().getSize(), 20000000u);
  EXPECT_TRUE(frame.messages.empty()) << ::testing::PrintToString(frame.texts);
  EXPECT_TRUE(tmpEntries().empty());
}

}  // namespace
}  // namespace ProjectOperationsTest
