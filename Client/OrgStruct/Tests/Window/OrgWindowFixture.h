// A profile with an organisation structure for the organisation-structure
// window: the root with the sub nodes Sales (sub node Export, a project
// folder "Leads" holding "Old leads") and Research; a task-template folder
// "Drafts" below the root's; a project "Gemini" filed in Leads; the sample
// project's task A (with a to-do entry and a sub task) to export as a
// template. Client transaction blocks run without a server.
#pragma once

#include "../../../AppLogic/Tests/ProjectOperations/SampleProject.h"
#include "DbOrgStruct.h"
#include "DbTemplate.h"
#include "ProjectModel.h"

namespace OrgWindowTest {

class OrgWindowFixture : public ProjectOperationsTest::SampleProjectFixture {
protected:
  void SetUp() override {
    SampleProjectFixture::SetUp();
    inBlock([&] {
      orgRoot = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
      ASSERT_NE(orgRoot, nullptr);
      sales = node(orgRoot, "Sales");
      exportNode = node(sales, "Export");
      research = node(orgRoot, "Research");
      leads = projectFolder(sales->getProjectFolder(), "Leads");
      oldLeads = projectFolder(leads, "Old leads");
      drafts = templateFolder(orgRoot->getTaskTemplatesFolder(), "Drafts");
      gemini = project("Gemini");
      leads->addProject(gemini);
      a1 = addTask(a, "A1");
    });
  }

  OrgStructNode* node(OrgStructNode* parent, const char* name) {
    auto* n = new (storage.get()) OrgStructNode();
    parent->addSubNode(n);
    n->setName(name);
    return n;
  }
  ProjectFolder* projectFolder(SyncObjectFolder* parent, const char* name) {
    auto* f = new (storage.get()) ProjectFolder(parent->groupId());
    f->setName(name);
    parent->addSubFolder(f);
    return f;
  }
  SyncObjectFolder* templateFolder(SyncObjectFolder* parent, const char* name) {
    auto* f = new (storage.get()) SyncObjectFolder(parent->groupId());
    f->setName(name);
    parent->addSubFolder(f);
    return f;
  }
  static std::string text(const Vexil::String::String& s) { return s.c_str(); }

  OrgStructRoot* orgRoot = nullptr;
  OrgStructNode* sales = nullptr;
  OrgStructNode* exportNode = nullptr;
  OrgStructNode* research = nullptr;
  ProjectFolder* leads = nullptr;
  ProjectFolder* oldLeads = nullptr;
  SyncObjectFolder* drafts = nullptr;
  Project* gemini = nullptr;
  TaskTreeNode* a1 = nullptr;
};

}  // namespace OrgWindowTest
