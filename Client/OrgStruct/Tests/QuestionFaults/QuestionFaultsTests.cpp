// The organisation-structure window's Remove and Edit ask a question or show
// an input box and then act on what was selected before it; the box's event
// loop may let a synchronisation remove that (and bring a new entry to its
// place). The window finds it again by id, says so with message 60 when it
// is gone, and leaves the newcomer alone.
#include <QApplication>
#include <QTimer>
#include <QTreeWidgetItem>

#include "AppMessages.h"
#include "OrgStructAddForm.h"
#include "OrgStructCommands.h"
#include "OrgStructForm.h"
#include "OrgStructWindowOpen.h"
#include "OrgStructWindowRules.h"
#include "OrgWindowFixture.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/MdiFrame.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace OrgWindowTest {
namespace {

using namespace OrgStructWindow;

class OrgQuestionFaults : public OrgWindowFixture {
protected:
  void SetUp() override {
    OrgWindowFixture::SetUp();
    Ui::ensureApplication();
    mainFrame = std::make_unique<Ui::MdiFrame>("MainForm");
    mainFrame->resize(1000, 640);
    mainFrame->show();
    OrgStructAddForm = new TOrgStructAddForm(mainFrame.get());
    showOrgStructWindow(*mainFrame);
    flush();
    w = OrgStructForm;
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    if (OrgStructForm) OrgStructForm->close();
    flush();
    mainFrame.reset();
    OrgWindowFixture::TearDown();
  }
  static void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  void select(const Vexil::Sync::SyncObject* object) {
    QTreeWidgetItem* node = w->treeNodeOf(object);
    ASSERT_NE(node, nullptr);
    w->TreeView->setCurrentItem(node);
  }
  // Edit acts on the list or the tree, whichever has the focus.
  void focus(QWidget* widget) {
    QApplication::setActiveWindow(mainFrame.get());
    widget->setFocus();
    flush();
    ASSERT_EQ(QApplication::focusWidget(), widget);
  }
  std::vector<std::string> subNodes() const {
    std::vector<std::string> out;
    for (int i = 0; i < orgRoot->getSubNodeCount(); ++i) out.push_back(text(orgRoot->getSubNode(i)->getName()));
    return out;
  }
  std::vector<std::string> templateFolders() const {
    std::vector<std::string> out;
    SyncObjectFolder* folder = orgRoot->getTaskTemplatesFolder();
    for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
      out.push_back(text(folder->getSubFolder(int(i))->getName()));
    return out;
  }
  // A synchronisation: Research is removed and another node comes.
  void researchReplaced() {
    removeNode(research);
    addNode(orgRoot, NodeFields{"Newcomer", "", "", "", ""});
  }
  // The same for the task-template folder Drafts.
  void draftsReplaced() {
    inBlock([&] {
      SyncObjectFolder* parent = orgRoot->getTaskTemplatesFolder();
      parent->removeSubFolder(0);
      delete drafts;
      templateFolder(parent, "Newcomer");
    });
  }
  bool toldGone() const {
    return !prompts.asked().empty() && prompts.asked().back().text == AppLogic::appMessage(60);
  }

  std::unique_ptr<Ui::MdiFrame> mainFrame;
  TOrgStructForm* w = nullptr;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
};

TEST_F(OrgQuestionFaults, RemoveOfATreeNodeRemovedDuringQuestion18) {
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(research);
  prompts.answerMessage(Ui::ModalResult::Yes);  // message 18
  prompts.answerMessage(Ui::ModalResult::Ok);   // message 60
  prompts.whileAsking = [&] { researchReplaced(); };
  w->RemoveExecute();
  EXPECT_EQ(subNodes(), (std::vector<std::string>{"Sales", "Newcomer"}));
  EXPECT_TRUE(toldGone());
}

TEST_F(OrgQuestionFaults, RemoveOfAListFolderRemovedDuringQuestion18) {
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  select(orgRoot);
  w->TempTaskLV->setSelectedIndex(0);
  ASSERT_EQ(w->TempTaskLV->itemCaption(0).toStdString(), "Drafts");
  prompts.answerMessage(Ui::ModalResult::Yes);
  prompts.answerMessage(Ui::ModalResult::Ok);
  prompts.whileAsking = [&] { draftsReplaced(); };
  w->RemTempObjActExecute(true);
  EXPECT_EQ(templateFolders(), std::vector<std::string>{"Newcomer"}) << "the newcomer took the place and went";
  EXPECT_TRUE(toldGone());
}

TEST_F(OrgQuestionFaults, RenamesOfAFolderRemovedDuringTheInputBox) {
  // From the page list, then from the folder's own tree node.
  for (bool fromList : {true, false}) {
    SCOPED_TRACE(fromList ? "list" : "tree");
    w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
    if (fromList) {
      select(orgRoot);
      w->TempTaskLV->setSelectedIndex(0);
      focus(w->TempTaskLV);
    } else {
      select(drafts);
      focus(w->TreeView);
    }
    prompts.answerInput(std::string("Renamed"));
    prompts.answerMessage(Ui::ModalResult::Ok);
    prompts.whileAsking = [&] { draftsReplaced(); };
    w->EditExecute();
    EXPECT_EQ(templateFolders(), std::vector<std::string>{"Newcomer"});
    EXPECT_TRUE(toldGone());
    // The next round's Drafts.
    inBlock([&] {
      SyncObjectFolder* parent = orgRoot->getTaskTemplatesFolder();
      parent->removeSubFolder(0);
      drafts = templateFolder(parent, "Drafts");
    });
    w->RefreshActionExecute();
  }
}

TEST_F(OrgQuestionFaults, NodeEditOfANodeRemovedWhileItsDialogIsOpen) {
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(research);
  focus(w->TreeView);
  prompts.answerMessage(Ui::ModalResult::Ok);  // message 60
  QTimer::singleShot(0, OrgStructAddForm, [&] {
    researchReplaced();
    OrgStructAddForm->Edit1->setText(QStringLiteral("Renamed"));
    OrgStructAddForm->OkBtn->click();
  });
  w->EditExecute();
  EXPECT_EQ(subNodes(), (std::vector<std::string>{"Sales", "Newcomer"}));
  EXPECT_TRUE(toldGone());
}

}  // namespace
}  // namespace OrgWindowTest
