// The project window's "Save As Template" and "Insert Task From Template"
// actions run the template commands with the dialogs the program installs.
#include <gtest/gtest.h>

#include <QApplication>

#include "ProjectForm.h"
#include "ProjectFormCommandSet.h"
#include "ProjectWindowController.h"
#include "TemplateFakes.h"
#include "Ui/Action.h"

namespace AppLogicTest {
namespace {

class TemplateActions : public TemplateTest {
protected:
  void SetUp() override {
    TemplateTest::SetUp();
    // projectWindowHost() returns one shared object, so it is emptied before use and only the two
    // callbacks these tests need are filled in.
    Views::ProjectWindowHost& h = Views::projectWindowHost();
    h = {};
    h.accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    h.addNodeRights = [](TaskTreeNode*) {};
  }
  // The form goes first, while the host callbacks and the base fixture's objects are still there.
  // The dialogs and the host outlive a single test, so both are emptied to keep them from reaching
  // the next one.
  void TearDown() override {
    form.reset();
    Views::setProjectWindowDialogs({});
    Views::projectWindowHost() = {};
    TemplateTest::TearDown();
  }
  TProjectForm& open() {
    form = std::make_unique<TProjectForm>(p, nullptr);
    form->resize(900, 500);
    form->show();
    QApplication::processEvents();
    form->controller().grid().expandAll();
    return *form;
  }
  // Grid rows start at 1 while findRow() counts from 0, hence the added one. gridSelectCell() is
  // called directly so that the controller takes the row's task as its current one. The row must
  // exist, which is why open() expands the whole grid.
  void select(const Vexil::Odb::OdbObject* o) {
    TreeGrid& grid = form->controller().grid();
    const int row = grid.findRow(o->getId()) + 1;
    grid.setRow(row);
    form->controller().gridSelectCell(0, row);
  }

  std::unique_ptr<TProjectForm> form;
};

TEST_F(TemplateActions, SaveAndInsertRunWithTheInstalledDialogs) {
  // d.templates points at the fixture's own dialogs object, so choices the test sets after the
  // window is open still reach the commands.
  Views::setProjectWindowDialogs([this] {
    Views::ProjectWindowDialogs d;
    d.templates = &dialogs;
    return d;
  });
  TProjectForm& w = open();
  select(a);
  dialogs.choice.folder = folder;
  dialogs.choice.name = "Saved";
  EXPECT_TRUE(w.action("SaveAsTemplateAction")->execute());
  ASSERT_EQ(folder->size(), 1u);
  auto* templ = dynamic_cast<TaskTreeNode*>(folder->at(0));
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(name(templ), "Saved");

  select(b1);
  // Clearing the choice keeps the folder picked for saving from taking part in the insertion.
  dialogs.choice = {};
  dialogs.choice.selectedTemplate = templ;
  dialogs.choice.name = "Inserted";
  EXPECT_TRUE(w.action("InsertFromTemplateAction")->execute());
  EXPECT_EQ(childNames(b1), std::vector<std::string>{"Inserted"});
  EXPECT_EQ(w.controller().currentTask(), b1->subNode(0));
}

TEST_F(TemplateActions, WithoutInstalledDialogsNothingHappens) {
  TProjectForm& w = open();
  select(a);
  // Counting all objects also catches a task created outside the template folder, which the
  // folder's size alone would not show.
  const std::uint32_t objects = objectCount();
  w.action("SaveAsTemplateAction")->execute();
  w.action("InsertFromTemplateAction")->execute();
  EXPECT_EQ(objectCount(), objects);
  EXPECT_EQ(folder->size(), 0u);
}

}  // namespace
}  // namespace AppLogicTest
