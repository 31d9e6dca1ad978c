// A profile with an organisation structure for the project selection
// dialog: the root with a folder of its own below it, a node with a sub
// folder and a sub-node, projects in the root's folder, the node's folder
// and the sub folder, and local projects (one with managers, one whose
// options have no access-right list, one that also sits in a server folder).
#pragma once

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "DbOrgStruct.h"
#include "ProjectModel.h"

namespace SelectProjectTest {

class SelectProjectFixture : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    inBlock([&] {
      orgRoot = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
      ASSERT_NE(orgRoot, nullptr);
      rootFolder = orgRoot->getProjectFolder();
      archive = folder("Archive");
      rootFolder->addSubFolder(archive);
      node = new (storage.get()) OrgStructNode();
      node->setName("Engineering");
      orgRoot->addSubNode(node);
      web = folder("Web");
      node->getProjectFolder()->addSubFolder(web);
      qa = new (storage.get()) OrgStructNode();
      qa->setName("QA");
      node->addSubNode(qa);

      zeta = project("Zeta");
      alpha = project("alpha");
      rootFolder->addProject(zeta);
      rootFolder->addProject(alpha);
      gemini = project("Gemini");
      node->getProjectFolder()->addProject(gemini);
      hermes = project("Hermes");
      web->addProject(hermes);

      apollo = project("Apollo");
      apollo->options()->setAccessRight(bob->getId(), 0);
      apollo->options()->setAccessRight(admin->getId(), 2);
      borealis = project("Borealis");
      localProjects()->addProject(apollo);
      localProjects()->addProject(borealis);
      localProjects()->addProject(gemini);
    });
  }

  ProjectFolder* folder(const char* name) {
    auto* f = new (storage.get()) ProjectFolder(rootFolder->groupId());
    f->setName(name);
    return f;
  }

  OrgStructRoot* orgRoot = nullptr;
  ProjectFolder* rootFolder = nullptr;
  ProjectFolder* archive = nullptr;
  ProjectFolder* web = nullptr;
  OrgStructNode* node = nullptr;
  OrgStructNode* qa = nullptr;
  Project* zeta = nullptr;
  Project* alpha = nullptr;
  Project* gemini = nullptr;
  Project* hermes = nullptr;
  Project* apollo = nullptr;
  Project* borealis = nullptr;
};

}  // namespace SelectProjectTest
