// The template dialog over an organisation structure with document and
// task templates: captions and switches by kind, OK enabling, and the
// replace questions that change nothing until the caller's own block.
#include <gtest/gtest.h>

#include <QTreeWidgetItem>

#include "DbOrgStruct.h"
#include "DbTemplate.h"
#include "DocumentsFixture.h"
#include "TemplateFolders.h"
#include "TemplatePrejectForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace DocumentsTest {
namespace {

using AppLogic::Answer;

// Builds a structure "Company" with the sub-node "Sales", the template folder "Letters" and four
// document templates directly in the root's folder. The dialog is opened on it without being shown
// modally, and the tests call its handlers or click its controls.
class TemplateDialogTest : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    inBlock([&] {
      org = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
      // The cast gives null when the profile has no structure yet, and then one is created.
      if (!org) org = OrgStructRoot::create(storage.get());
      org->setName("Company");
      sales = new (storage.get()) OrgStructNode();
      org->addSubNode(sales);
      sales->setName("Sales");
      SyncObjectFolder* docs = org->getDocumentTemplatesFolder();
      letters = new (storage.get()) SyncObjectFolder(docs->groupId());
      letters->setName("Letters");
      docs->addSubFolder(letters);
    });
    const std::string path = writeFile("memo.txt", "memo");
    // Two templates share the exact name "Memo" and a third differs only in case, which the
    // replace test relies on. Each gets a block of its own.
    for (const char* name : {"Memo", "Offer", "Memo", "memo"}) {
      inBlock([&] {
        auto* t = new (storage.get()) DocTemplate(org->getDocumentTemplatesFolder()->groupId(), path.c_str(), "Text",
                                                  ".txt", true);
        t->setName(name);
        org->getDocumentTemplatesFolder()->append(t, true);
      });
    }
    form = new TTemplatePrejectForm;
    form->orgRoot = org;
  }
  void TearDown() override {
    delete form;
    DocumentsFixture::TearDown();
  }
  // Lists the captions depth first, parent before children. Each level of the recursion puts one
  // more space in front, so the indentation shows the depth.
  std::vector<std::string> treeCaptions(QTreeWidgetItem* item) {
    std::vector<std::string> out{item->text(0).toStdString()};
    for (int i = 0; i < item->childCount(); ++i)
      for (const std::string& s : treeCaptions(item->child(i))) out.push_back(" " + s);
    return out;
  }
  OrgStructRoot* org = nullptr;
  OrgStructNode* sales = nullptr;
  SyncObjectFolder* letters = nullptr;
  TTemplatePrejectForm* form = nullptr;
};

TEST_F(TemplateDialogTest, CaptionsAndSwitchesFollowTheKindAndMode) {
  form->open(TemplateFolders::kDocumentTemplates, false);
  EXPECT_EQ(form->windowTitle(), "New Document From Template");
  // isHidden() is used because the form itself is not shown: isVisible() would be false for every
  // child, whatever the dialog switched.
  EXPECT_TRUE(form->Panel1->isHidden());
  EXPECT_TRUE(form->Image1->isHidden());
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 1);
  // Org sub-nodes first, then the root's own folders.
  EXPECT_EQ(treeCaptions(form->TreeView1->topLevelItem(0)),
            (std::vector<std::string>{"Company", " Sales", " Letters"}));
  EXPECT_EQ(form->ListView->itemCount(), 4);
  EXPECT_EQ(form->ListView->columnCaption(0), "Document");

  form->open(TemplateFolders::kTaskTemplates, true);
  EXPECT_EQ(form->windowTitle(), "Save Template Task");
  EXPECT_FALSE(form->Panel1->isHidden());
  EXPECT_FALSE(form->GroupRB->isHidden());
  EXPECT_TRUE(form->GroupRB->isChecked());
  EXPECT_FALSE(form->GroupRB->isEnabled());
  // The group and individual choices are locked until this box is ticked.
  form->IncAssCB->click();
  EXPECT_TRUE(form->GroupRB->isEnabled());
  EXPECT_TRUE(form->IndivRB->isEnabled());
  form->open(TemplateFolders::kProjectTemplates, false);
  EXPECT_EQ(form->windowTitle(), "New Project From Template");
  EXPECT_TRUE(form->GroupRB->isHidden());
  // Opening the same form again clears the tick made above.
  EXPECT_FALSE(form->IncAssCB->isChecked());
}

TEST_F(TemplateDialogTest, SelectModeEnablesOkOnlyWithATemplateAndTakesItsName) {
  // Opening to select has to drop this text; opening to save keeps it, as the replace test shows.
  form->NameEdit->setText(QStringLiteral("left over"));
  form->open(TemplateFolders::kDocumentTemplates, false);
  EXPECT_TRUE(form->NameEdit->text().isEmpty());
  EXPECT_FALSE(form->OKButton->isEnabled());
  // Rows follow the order of appending, so row 1 is "Offer"; a sorted list would have "Memo"
  // there.
  form->ListView->setSelectedIndex(1);
  EXPECT_TRUE(form->OKButton->isEnabled());
  EXPECT_EQ(form->NameEdit->text(), "Offer");
  auto* chosen = dynamic_cast<DocTemplate*>(form->selectedTemplate());
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->getName().c_str(), "Offer");
  form->resize(520, 380);
  picture(form, "template_dialog.png");
  // Another folder: its own (empty) list, OK off again.
  form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0)->child(1));
  // Child 0 of the root is the node "Sales", so child 1 is the folder "Letters".
  EXPECT_EQ(form->selectedFolder(), letters);
  EXPECT_EQ(form->ListView->itemCount(), 0);
  EXPECT_FALSE(form->OKButton->isEnabled());
}

TEST_F(TemplateDialogTest, SaveAsksForEachExactNameAndReplacesNothingItself) {
  form->NameEdit->setText(QStringLiteral("Memo"));
  form->open(TemplateFolders::kDocumentTemplates, true);
  EXPECT_EQ(form->NameEdit->text(), "Memo");  // the caller's name stays
  EXPECT_TRUE(form->OKButton->isEnabled());
  const std::uint32_t objects = objectCount();

  // A No after the first Yes: the dialog stays open and nothing is kept.
  frame.answers = {Answer::Yes, Answer::No};
  // Both "Memo" templates are asked about. The Yes for the first must be forgotten when the second
  // gets a No, or a later save would replace a template from an abandoned attempt.
  form->OKButtonClick();
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::None);
  EXPECT_TRUE(form->templatesToReplace().empty());

  frame.answers = {Answer::Yes, Answer::Yes};
  form->OKButtonClick();
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::Ok);
  // Two attempts with two questions each; "Offer" and "memo" raise none.
  EXPECT_EQ(frame.messages, (std::vector<int>{197, 197, 197, 197}));
  ASSERT_EQ(form->templatesToReplace().size(), 2u);  // "memo" differs in case
  for (Vexil::Sync::SyncObject* t : form->templatesToReplace())
    EXPECT_STREQ(dynamic_cast<DocTemplate*>(t)->getName().c_str(), "Memo");
  // The dialog merely collects the templates: no object is made or removed, and the folder still
  // holds all four.
  EXPECT_EQ(objectCount(), objects);
  EXPECT_EQ(org->getDocumentTemplatesFolder()->size(), 4u);
}

}  // namespace
}  // namespace DocumentsTest
