// The project window's side commands: the mail link, the EDC, document
// states, printing a task and saving a document as a template.
#include <gtest/gtest.h>

#include "../Support/ProjectWindowTest.h"
#include "DbTemplate.h"
#include "DocStateRules.h"
#include "SideCommands.h"
#include "Ui/Shell.h"

namespace WindowTest {
namespace {

using Vexil::DateTime::GDateTime;

// The commands reach the shell through Ui::setShell and not through a constructor argument, so the
// fake is installed for each test. The fake is a member of the fixture, so the pointer has to be
// reset in TearDown, before that member is destroyed.
class SideCommandsTest : public ProjectWindowTest {
protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    Ui::setShell(&shell);
  }
  void TearDown() override {
    Ui::setShell(nullptr);
    ProjectWindowTest::TearDown();
  }
  // Builds a new command object on each call over the same window and fakes. A test can therefore
  // change an answer in dialogs or shell between two calls and the next call sees it.
  Views::SideCommands commands() { return Views::SideCommands(*window, dialogs, printer, services); }
  Ui::FakeShell shell;
};

TEST_F(SideCommandsTest, TheMailSubjectIsPercentEncoded) {
  inBlock([&] {
    p->setName("Alpha");
    a->setName("Design");
    b->setName("A&B? #50%");
    b1->setName("Zürich&body=x");
  });
  ASSERT_TRUE(select(a));
  commands().emailAboutTask();
  ASSERT_TRUE(select(b));
  // A shell that fails to open the link must not stop the commands: the third call below still has
  // to add its link.
  shell.result = false;  // logged only
  commands().emailAboutTask();
  ASSERT_TRUE(select(b1));
  commands().emailAboutTask();
  // The subject is the project name, " - " and the task name, encoded as a whole. A space becomes
  // %20, "&" %26, "?" %3F, "#" %23 and "%" %25, while "ü" becomes the two UTF-8 bytes %C3%BC. A
  // bare "&body=x" in a task name would otherwise begin a second mail field and cut the subject
  // short.
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"mailto:?subject=Alpha%20-%20Design",
                                                    "mailto:?subject=Alpha%20-%20A%26B%3F%20%2350%25",
                                                    "mailto:?subject=Alpha%20-%20Z%C3%BCrich%26body%3Dx"}));
}

TEST_F(SideCommandsTest, SetEdcModes) {
  const GDateTime start(2024, 3, 4, 8, 0, 0, 0), end(2024, 3, 8, 17, 0, 0, 0);
  inBlock([&] { a->setPlannedDates(start, end); });
  ASSERT_TRUE(select(a));
  // Mode 1 takes the planned end as the EDC; no date is entered for it here.
  dialogs.edcMode = 1;
  commands().setEdc();
  EXPECT_EQ(dialogs.edcPreset.taskName, "A");
  EXPECT_EQ(a->todoList()->edc(), end);
  EXPECT_EQ(todo->edc(), end) << "every to-do element of the task";

  // Mode 0 takes the entered date. The planned end has to stay on 8 March although the EDC moves
  // to 1 April.
  dialogs.edcMode = 0;
  dialogs.edcEntered = GDateTime(2024, 4, 1);
  commands().setEdc();
  EXPECT_EQ(a->todoList()->edc(), GDateTime(2024, 4, 1));
  EXPECT_EQ(a->plannedEnd(), end);

  // A cancelled dialog leaves the EDC on 1 April, even though a new date stands in the dialog.
  dialogs.edcOk = false;
  dialogs.edcEntered = GDateTime(2024, 5, 1);
  commands().setEdc();
  EXPECT_EQ(a->todoList()->edc(), GDateTime(2024, 4, 1));
  EXPECT_TRUE(host->messages.empty());
}

// Option 2 moves the planned end to the EDC only while the task is planned.
TEST_F(SideCommandsTest, SetEdcAsPlannedEndOnlyInPlanning) {
  const GDateTime start(2024, 3, 4, 8, 0, 0, 0), end(2024, 3, 8, 17, 0, 0, 0), edc(2024, 3, 14, 17, 0, 0, 0);
  inBlock([&] {
    a1->setPlannedDates(start, end);
    // The EDC lies six days after the planned end, so the checks can tell which of the two dates
    // was written.
    a1->todoList()->setEstimatedCompletion(edc);
  });
  setState(a1, 2);
  ASSERT_EQ(a1->getStateDescr()->group(), TaskStateDescr::sgActive);
  ASSERT_TRUE(select(a1));
  // Drops whatever the preparation reported, so that the list compared below holds the messages of
  // setEdc alone.
  host->messages.clear();
  dialogs.edcMode = 2;
  commands().setEdc();
  // While the task is active the command answers with message 257 and changes neither date. The
  // update level of 0 shows that the refusal also left no grid update open.
  EXPECT_EQ(host->messages, (std::vector<int>{257}));
  EXPECT_EQ(a1->plannedEnd(), end);
  EXPECT_EQ(a1->todoList()->edc(), edc);
  EXPECT_EQ(grid->updateLevel(), 0);

  // Back in state 0 the same mode, still set in dialogs, is accepted: the planned end moves from 8
  // to 14 March.
  setState(a1, 0);
  host->messages.clear();
  commands().setEdc();
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(a1->plannedEnd(), edc);
}

TEST(DocStateRules, ChangeByAndSelectFlags) {
  // The three flags stand in the order admin, manager, creator, as the names of the constants
  // show.
  const Views::DocStateRights nobody{}, admin{true, false, false}, manager{false, true, false},
      creator{false, false, true};
  struct Case {
    std::uint8_t changeBy;
    bool nobody, admin, manager, creator;
  };
  // Each value up to 3 admits one more circle: 0 no one, 1 the admin, 2 also the manager, 3 also
  // the creator and users without any right. The value 4 lies outside the range and is refused
  // even to the admin.
  const Case cases[] = {{0, false, false, false, false},
                        {1, false, true, false, false},
                        {2, false, true, true, false},
                        {3, true, true, true, true},
                        {4, false, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Views::canChangeDocState(c.changeBy, nobody), c.nobody) << int(c.changeBy);
    EXPECT_EQ(Views::canChangeDocState(c.changeBy, admin), c.admin) << int(c.changeBy);
    EXPECT_EQ(Views::canChangeDocState(c.changeBy, manager), c.manager) << int(c.changeBy);
    EXPECT_EQ(Views::canChangeDocState(c.changeBy, creator), c.creator) << int(c.changeBy);
  }
  // Managers select any state; creators those for managers or users; the
  // others those for users.
  for (bool byManager : {false, true})
    for (bool byUser : {false, true}) {
      EXPECT_TRUE(Views::canSelectDocState(byManager, byUser, manager));
      EXPECT_EQ(Views::canSelectDocState(byManager, byUser, creator), byManager || byUser);
      EXPECT_EQ(Views::canSelectDocState(byManager, byUser, nobody), byUser);
    }
}

TEST_F(SideCommandsTest, PrintTaskHandsOverItsCaptionAndTask) {
  inBlock([&] { a->setName("Design"); });
  ASSERT_TRUE(select(a));
  commands().printTask();
  EXPECT_EQ(printer.captions, (std::vector<std::string>{"Task - Design"}));
  EXPECT_EQ(printer.tasks, (std::vector<TaskTreeNode*>{a}));
}

TEST_F(SideCommandsTest, SaveAsTemplateHandsTheDocumentToTheDialog) {
  ASSERT_TRUE(select(brief));
  // The dialog is cancelled, so what is checked is the hand-over alone: the document and the name
  // proposed for the template.
  dialogs.templateOk = false;
  commands().saveDocumentAsTemplate();
  EXPECT_EQ(dialogs.templateOf, brief);
  EXPECT_EQ(dialogs.templatePresetName, "Brief");
}

TEST_F(SideCommandsTest, SaveAsTemplateIntoAFolderReplacesTheAgreedTemplatesInTheSameBlock) {
  SyncObjectFolder* folder = nullptr;
  DocTemplate* old = nullptr;
  DocTemplate* other = nullptr;
  inBlock([&] {
    // The new objects share one sync group, whose id comes from a group object made in the same
    // block.
    const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    folder = new (storage.get()) SyncObjectFolder(g);
    // The old template has the name that the saved document will propose, so afterwards the name
    // alone cannot tell old from new; the position and the id do.
    old = new (storage.get()) DocTemplate(g, "Brief", "Text", ".txt", true, brief->getContentBlob());
    other = new (storage.get()) DocTemplate(g, "Other", "Text", ".txt", true, brief->getContentBlob());
    folder->append(old, true);
    folder->append(other, true);
  });
  // Read before the command runs, because the command deletes the object and the pointer may not
  // be followed afterwards.
  const std::uint32_t oldId = old->getId();
  ASSERT_TRUE(select(brief));
  dialogs.templateFolder = folder;
  dialogs.templateReplaced = {old};
  commands().saveDocumentAsTemplate();
  ASSERT_EQ(folder->size(), 2u);
  // The folder began as old, other. With old removed, other moves up to position 0 and the new
  // template is appended at 1, so the size is 2 again.
  EXPECT_EQ(folder->at(0), other);
  auto* made = dynamic_cast<DocTemplate*>(folder->at(1));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getName().c_str(), "Brief");
  EXPECT_FALSE(storage->isAllocated(oldId));
}

}  // namespace
}  // namespace WindowTest
