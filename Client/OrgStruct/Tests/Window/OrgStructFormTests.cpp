// The real organisation-structure window offscreen in an MDI frame: opened
// once, pages and their remembered folders, list navigation, new folders,
// refused and confirmed removals, drops onto the tree, task-template files
// through the dialogs, the saved view state and desktop entry, and a
// picture of the window for a person to look at.
#include <QApplication>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "AppMessages.h"
#include "ClientSettingsPlatform.h"
#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "OrgStructAddForm.h"
#include "OrgStructForm.h"
#include "OrgStructWindowOpen.h"
#include "OrgStructWindowRules.h"
#include "OrgWindowFixture.h"
#include "TaskTemplateFile.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/MdiFrame.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"

namespace OrgWindowTest {
namespace {

using namespace OrgStructWindow;

class OrgStructWindowForm : public OrgWindowFixture {
protected:
  void SetUp() override {
    OrgWindowFixture::SetUp();
    Ui::ensureApplication();
    mainFrame = std::make_unique<Ui::MdiFrame>("MainForm");
    mainFrame->resize(1000, 640);
    mainFrame->show();
    OrgStructAddForm = new TOrgStructAddForm(mainFrame.get());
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
  TOrgStructForm* open() {
    showOrgStructWindow(*mainFrame);
    flush();
    return OrgStructForm;
  }
  void select(TOrgStructForm* w, const Vexil::Sync::SyncObject* object) {
    QTreeWidgetItem* node = w->treeNodeOf(object);
    ASSERT_NE(node, nullptr);
    w->TreeView->setCurrentItem(node);
  }
  static std::vector<std::string> captions(Ui::TListView* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->itemCount(); ++i) out.push_back(list->itemCaption(i).toStdString());
    return out;
  }
  static std::vector<std::string> children(QTreeWidgetItem* node) {
    std::vector<std::string> out;
    for (int i = 0; node && i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
    return out;
  }
  static bool shown(TOrgStructForm* w, QWidget* button) {
    for (QAction* a : w->ToolBar->actions())
      if (w->ToolBar->widgetForAction(a) == button) return a->isVisible();
    return false;
  }

  std::unique_ptr<Ui::MdiFrame> mainFrame;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
};

TEST_F(OrgStructWindowForm, OpensOnceMaximisedOnTheTemplatesPageAndPagesKeepTheirFolders) {
  TOrgStructForm* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(open(), w);
  EXPECT_EQ(mainFrame->mdiChildCount(), 1);
  EXPECT_EQ(w->windowState(), Ui::WindowState::Maximized);
  EXPECT_EQ(w->windowTitle(), "Organisation Structure");
  EXPECT_EQ(w->activePage(), kProjectTemplatesPage);
  QTreeWidgetItem* top = w->TreeView->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(w->TreeView->currentItem(), top);
  EXPECT_EQ(w->getCurrentNode(), orgRoot);
  EXPECT_FALSE(shown(w, w->ImportToolBtn));
  EXPECT_TRUE(shown(w, w->NewFolderToolBtn));

  // Task templates: the Drafts folder node after the sub nodes.
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  EXPECT_EQ(children(top), (std::vector<std::string>{"Sales", "Research", "Drafts"}));
  EXPECT_TRUE(shown(w, w->ImportToolBtn));
  EXPECT_TRUE(shown(w, w->ExportToolBtn));
  EXPECT_FALSE(shown(w, w->AddDocToolBtn));
  select(w, drafts);
  EXPECT_EQ(w->getCurrentNode(), nullptr);
  EXPECT_EQ(captions(w->TempTaskLV), std::vector<std::string>{"Up"});
  EXPECT_FALSE(w->ExportToolBtn->isEnabled());
  // To the Projects page and back: Drafts again.
  w->PageControl1->setCurrentIndex(kProjectsPage);
  EXPECT_EQ(w->currentFolder(), orgRoot->getProjectFolder());
  EXPECT_FALSE(shown(w, w->ImportToolBtn));
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  EXPECT_EQ(w->currentFolder(), drafts);
  EXPECT_EQ(w->TreeView->currentItem()->text(0), "Drafts");
  // The Users page shows no folder nodes and no tool button for folders.
  w->PageControl1->setCurrentIndex(kUsersPage);
  EXPECT_EQ(children(top), (std::vector<std::string>{"Sales", "Research"}));
  EXPECT_FALSE(shown(w, w->NewFolderToolBtn));

  // Closed, the action makes a new one.
  w->close();
  flush();
  EXPECT_EQ(OrgStructForm, nullptr);
  EXPECT_NE(open(), nullptr);
}

TEST_F(OrgStructWindowForm, ListsNavigateFoldersAndNewFoldersComeLast) {
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(w, sales);
  EXPECT_EQ(captions(w->PListView), std::vector<std::string>{"Leads"});
  w->PListView->setSelectedIndex(0);
  w->PListViewDblClick();
  EXPECT_EQ(w->currentFolder(), leads);
  EXPECT_EQ(captions(w->PListView), (std::vector<std::string>{"Up", "Old leads", "Gemini"}));
  // Enter on a project does nothing; Backspace goes up.
  w->PListView->setSelectedIndex(2);
  w->PListViewKeyPress(13);
  EXPECT_EQ(w->currentFolder(), leads);
  w->PListViewKeyPress(8);
  EXPECT_EQ(w->getCurrentNode(), sales);
  w->PListViewKeyPress(8);
  EXPECT_EQ(w->getCurrentNode(), sales);

  prompts.answerInput(std::string("Plans"));
  w->NewFolderToolBtnClick();
  EXPECT_EQ(children(w->treeNodeOf(sales)), (std::vector<std::string>{"Export", "Leads", "Plans"}));
  EXPECT_EQ(captions(w->PListView), (std::vector<std::string>{"Leads", "Plans"}));
  prompts.answerInput(std::nullopt);
  w->NewFolderToolBtnClick();
  EXPECT_EQ(sales->getProjectFolder()->getSubFolderCount(), 2u);
  EXPECT_EQ(prompts.asked().back().caption, AppLogic::appMessage(217));
}

TEST_F(OrgStructWindowForm, RemovalsAskAndABranchWithProjectsStays) {
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(w, sales);
  prompts.answerMessage(Ui::ModalResult::Yes);  // message 18
  prompts.answerMessage(Ui::ModalResult::Ok);   // message 19
  w->RemoveExecute();
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[0].text, AppLogic::appMessage(18, {"Sales"}));
  EXPECT_EQ(prompts.asked()[1].text, AppLogic::appMessage(19, {"Sales"}));
  EXPECT_EQ(orgRoot->getSubNodeCount(), 2);

  select(w, research);
  prompts.answerMessage(Ui::ModalResult::Yes);
  w->RemoveExecute();
  EXPECT_EQ(orgRoot->getSubNodeCount(), 1);
  EXPECT_EQ(w->TreeView->currentItem(), w->TreeView->topLevelItem(0));

  // A template folder goes with its content after the one question.
  inBlock([&] { drafts->append(a, false); });
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  select(w, orgRoot);
  w->TempTaskLV->setSelectedIndex(0);
  prompts.answerMessage(Ui::ModalResult::Yes);
  w->RemTempObjActExecute(true);
  EXPECT_EQ(orgRoot->getTaskTemplatesFolder()->getSubFolderCount(), 0u);
  EXPECT_TRUE(captions(w->TempTaskLV).empty());
  EXPECT_EQ(children(w->TreeView->topLevelItem(0)), std::vector<std::string>{"Sales"});
}

TEST_F(OrgStructWindowForm, DropsOntoTheTreeMoveUsersAndTemplates) {
  inBlock([&] { setAccountOrgStruct(bob, sales); });
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kUsersPage);
  select(w, sales);
  ASSERT_EQ(captions(w->ListView), std::vector<std::string>{"bob"});
  w->ListView->setSelectedIndex(0);
  w->PListViewStartDrag(w->ListView);
  EXPECT_TRUE(w->TreeViewDragOver(w->treeNodeOf(research)));
  w->TreeViewDragDrop(w->treeNodeOf(research));
  w->PListViewEndDrag();
  EXPECT_EQ(bob->orgStruct(), research);
  EXPECT_EQ(w->getCurrentNode(), research);
  EXPECT_EQ(captions(w->ListView), std::vector<std::string>{"bob"});

  // A folder over its own node is refused; onto another node it moves.
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(w, sales);
  w->PListView->setSelectedIndex(0);
  w->PListViewStartDrag(w->PListView);
  EXPECT_FALSE(w->TreeViewDragOver(w->treeNodeOf(leads)));
  EXPECT_FALSE(w->TreeViewDragOver(w->treeNodeOf(oldLeads)));
  EXPECT_TRUE(w->TreeViewDragOver(w->treeNodeOf(research)));
  w->TreeViewDragDrop(w->treeNodeOf(research));
  w->PListViewEndDrag();
  EXPECT_EQ(research->getProjectFolder()->getSubFolder(0), leads);
  EXPECT_EQ(sales->getProjectFolder()->getSubFolderCount(), 0u);
  EXPECT_EQ(children(w->treeNodeOf(research)), std::vector<std::string>{"Leads"});
  EXPECT_EQ(children(w->treeNodeOf(sales)), std::vector<std::string>{"Export"});
}

TEST_F(OrgStructWindowForm, TaskTemplatesGoOutAndComeBackThroughTheFileDialogs) {
  inBlock([&] { drafts->append(a, false); });
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  select(w, drafts);
  ASSERT_EQ(captions(w->TempTaskLV), (std::vector<std::string>{"Up", "A"}));
  w->TempTaskLV->setSelectedIndex(1);
  EXPECT_TRUE(w->ExportToolBtn->isEnabled());
  // Qt may have put its runtime folder there already: only new entries count.
  const std::vector<std::string> before = tmpEntries();
  const std::string file = dir.path("A.ttt");
  prompts.answerFile(file);
  w->ExportToolBtnClick();
  ASSERT_TRUE(std::filesystem::exists(file));
  // Back into the same folder: the clash is answered No, then a new name.
  prompts.answerFile(file);
  prompts.answerMessage(Ui::ModalResult::No);
  prompts.answerInput(std::string("A copy"));
  w->ImportToolBtnClick();
  EXPECT_EQ(captions(w->TempTaskLV), (std::vector<std::string>{"Up", "A", "A copy"}));
  EXPECT_EQ(prompts.asked()[2].text, AppLogic::appMessage(197, {"A"}));
  EXPECT_EQ(tmpEntries(), before);
  // A file that is none: an error, nothing imported.
  const std::string bad = dir.path("bad.ttt");
  std::ofstream(bad) << "no archive";
  prompts.answerFile(bad);
  EXPECT_ANY_THROW(w->ImportToolBtnClick());
  EXPECT_EQ(drafts->size(), 2u);
}

TEST_F(OrgStructWindowForm, ViewStateAndDesktopEntryBringTheWindowBack) {
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(w, leads);
  w->treeNodeOf(research)->setExpanded(false);
  ProfileDesktop* desktop = root->profileDesktop();
  auto* hooks = desktopHooksOfOrgStructWindow(w).release();
  std::unique_ptr<AppLogic::DesktopView> owned(hooks);
  inBlock([&] { desktop->savedForms().clear(); });
  hooks->saveDesktopState(*desktop);
  ASSERT_EQ(desktop->savedForms().size(), 1u);
  auto* entry = dynamic_cast<OrgStructFormDisplayOptions*>(desktop->savedForms().at(0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->activePage(), kProjectsPage);
  w->close();
  flush();
  OrgStructViewState* state = desktop->orgStructState();
  EXPECT_EQ(state->selectedId(), leads->getId());
  EXPECT_EQ(state->activePage(), kProjectsPage);

  AppLogic::setDesktopRestoring(true);
  Ui::MdiChild* again = openOrgStructWindowForDesktop(*mainFrame, entry);
  flush();
  AppLogic::setDesktopRestoring(false);
  ASSERT_EQ(again, OrgStructForm.data());
  auto* restored = OrgStructForm.data();
  EXPECT_EQ(restored->activePage(), kProjectsPage);
  EXPECT_EQ(restored->TreeView->currentItem()->text(0), "Leads");
  EXPECT_TRUE(restored->treeNodeOf(sales)->isExpanded());
  EXPECT_FALSE(restored->treeNodeOf(research)->isExpanded());
}

TEST_F(OrgStructWindowForm, ARestoreInNormalStateEndsAtTheSavedSizeAfterTheFirstPaint) {
  OrgStructFormDisplayOptions* entry = nullptr;
  inBlock([&] {
    entry = new (storage.get()) OrgStructFormDisplayOptions(FormBounds{0, 20, 10, 300, 450}, 4);
    root->profileDesktop()->orgStructState()->setActivePage(kTaskTemplatesPage);
  });
  AppLogic::setDesktopRestoring(true);
  openOrgStructWindowForDesktop(*mainFrame, entry);
  AppLogic::setDesktopRestoring(false);
  TOrgStructForm* w = OrgStructForm;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowState(), Ui::WindowState::Normal);
  // The view state's page comes last and wins over the entry's.
  EXPECT_EQ(w->activePage(), kTaskTemplatesPage);
  w->repaint();
  flush();
  const Ui::Rect r = w->bounds();
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.width(), 450);
  EXPECT_EQ(r.height(), 300);
}

TEST_F(OrgStructWindowForm, PictureOfTheWindow) {
  inBlock([&] {
    drafts->append(a, false);
    setAccountOrgStruct(bob, sales);
  });
  TOrgStructForm* w = open();
  w->PageControl1->setCurrentIndex(kProjectsPage);
  select(w, leads);
  flush();
  const QPixmap picture = mainFrame->grab();
  EXPECT_FALSE(picture.isNull());
#ifdef TOLM_TEST_OUTPUT_DIR
  picture.save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/orgstruct_window.png"));
  w->PageControl1->setCurrentIndex(kTaskTemplatesPage);
  select(w, drafts);
  flush();
  mainFrame->grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/orgstruct_window_templates.png"));
  OrgStructWindow::NodeFields fields = OrgStructWindow::fieldsOf(sales);
  QTimer::singleShot(0, [] {
    OrgStructAddForm->grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/orgstruct_node_dialog.png"));
    OrgStructAddForm->CancelBtn->click();
  });
  EXPECT_FALSE(OrgStructAddForm->execute(fields, false));
#endif
}

}  // namespace
}  // namespace OrgWindowTest
