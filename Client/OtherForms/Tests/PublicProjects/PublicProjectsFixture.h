// The selection dialog's small structure with public projects: "Sales"
// (bob is a member) and "Builders" groups; public projects in the root's
// folder, in a node's folder and in the sub-node's folder, and public ones
// that must never be listed: in sub-folders, or without a public group.
#pragma once

#include "../SelectProject/SelectProjectFixture.h"

namespace PublicProjectsTest {

class PublicProjectsFixture : public SelectProjectTest::SelectProjectFixture {
protected:
  void SetUp() override {
    SelectProjectFixture::SetUp();
    inBlock([&] {
      sales = group("Sales");
      builders = group("Builders");
      bob->addGroup(sales);
      carol = account("carol");
      carol->setFullName("Carol Manager");
      carol->setCanManageProjects(Account::rsYes);
      carol->setDisabled(true);
      carol->setColour(0x8040FF);
      carol->setSpecificColour(true);
      // Root folder: Zeta (Sales), alpha (Builders, BAU), Nova (BAU, not public).
      makePublic(zeta, sales, false);
      makePublic(alpha, builders, true);
      nova = project("Nova");
      nova->setBau(true);
      rootFolder->addProject(nova);
      // The node's folder: Gemini (Sales, BAU), with its managers.
      makePublic(gemini, sales, true);
      gemini->options()->setAccessRight(bob->getId(), 0);
      gemini->options()->setAccessRight(admin->getId(), 2);
      // The sub-node's folder: Orion (Sales).
      orion = project("Orion");
      makePublic(orion, sales, false);
      qa->getProjectFolder()->addProject(orion);
      // Sub-folders are not visited: Hermes (node's Web) and Vega (root's Archive).
      makePublic(hermes, sales, true);
      vega = project("Vega");
      makePublic(vega, sales, true);
      archive->addProject(vega);
    });
  }

  AccountGroup* group(const char* name) {
    auto* g = new (storage.get()) AccountGroup(directory(), name);
    EXPECT_TRUE(directory()->addGroup(g));
    return g;
  }
  static void makePublic(Project* project, AccountGroup* group, bool bau) {
    project->options()->setPublicGroup(group);
    project->setBau(bau);
  }
  // The group box entry of a group: 1 + its place in the group list.
  int entryOf(const AccountGroup* g) {
    for (std::uint32_t i = 0; i < directory()->groupCount(); ++i)
      if (directory()->group(i) == g) return static_cast<int>(i) + 1;
    return -1;
  }

  AccountGroup* sales = nullptr;
  AccountGroup* builders = nullptr;
  Account* carol = nullptr;
  Project* nova = nullptr;
  Project* orion = nullptr;
  Project* vega = nullptr;
};

}  // namespace PublicProjectsTest
