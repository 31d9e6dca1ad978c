// A dialog finds an object, asks a question or shows an input box, and
// uses the object after it; the question's event loop may let a
// synchronisation remove the object meanwhile (and bring a new one of the
// same kind). Each case removes it during the question: the dialog must
// find it again by id and then leave it alone, and the newcomer too.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "AssignmentsForm.h"
#include "CustomViewRules.h"
#include "DbStateModel.h"
#include "DbTodo.h"
#include "DocStateDescrForm.h"
#include "DocumentsFixture.h"
#include "ProjectViews.h"
#include "StateModelRules.h"
#include "TaskDocumentsForm.h"
#include "TaskStateModelsForm.h"
#include "TodoViewEditForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace DocumentsTest {
namespace {

// The frame's message boxes, with what happens while one is open.
class SyncingHost final : public ProjectOperationsTest::ProfileHost {
public:
  // The callback is taken out of the member before it is called, so it runs for one question only,
  // and a question asked from inside it would not start it again. The base class then gives the
  // scripted answer, by which time the object is already gone.
  Answer message(int number, const std::string& text, AppLogic::BoxKind kind, unsigned buttons) override {
    if (whileAsking) std::exchange(whileAsking, nullptr)();
    return ProfileHost::message(number, text, kind, buttons);
  }
  std::function<void()> whileAsking;
};

// The removal is slipped in by one of three routes, depending on how the dialog under test waits:
// `frameQuestions` for the frame's message boxes, `prompts` for input boxes, and a whenShown body
// for a modal form.
class QuestionFaults : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    setHolder(task, admin->getId());
  }
  void TearDown() override {
    // The installed host may be `frameQuestions`, a member that dies with this fixture, so the
    // usual frame is put back before anything else is taken down.
    AppLogic::AppHost::install(&frame);
    DocumentsFixture::TearDown();
  }
  // A question of the frame: Yes, with the synchronisation while it is open.
  void askThroughFrame(std::function<void()> sync) {
    frameQuestions.answers.push_back(AppLogic::Answer::Yes);
    frameQuestions.whileAsking = std::move(sync);
    AppLogic::AppHost::install(&frameQuestions);
  }
  static std::string text(const Vexil::String::String& s) { return s.c_str(); }

  Ui::ScriptedPrompts prompts;
  // Declared after `prompts` and therefore destroyed before it, so the scope never refers to a
  // dead object.
  Ui::ScopedPrompts scoped{prompts};
  SyncingHost frameQuestions;
};

TEST_F(QuestionFaults, TaskDocumentsDeleteAndDuplicateOfADocumentRemovedMeanwhile) {
  struct Case {
    const char* name;
    bool duplicate;
  } cases[] = {{"delete", false}, {"duplicate", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDocument* doomed = addDocument("Doomed");
    TTaskDocumentsForm form;
    // The form calls this service before it changes a document; here it has nothing to do.
    form.services.checkout = [](Vexil::Sync::SyncObject*) {};
    form.task = task;
    form.editable = true;
    form.FormShow();
    ASSERT_EQ(form.DocListView->itemCount(), 1);
    form.DocListView->setSelectedIndex(0);
    TaskDocument* newcomer = nullptr;
    // Removal and arrival happen in one block, and the newcomer takes the same position in the
    // task. A dialog that went on by row or position would hit it, while a search by the old id
    // finds nothing.
    const auto sync = [&] {
      inBlock([&] {
        task->removeDocumentById(doomed->getId());
        newcomer = new (storage.get()) TaskDocument(task, "Newcomer", "Text", ".txt", 1);
        task->addDocument(newcomer);
      });
    };
    // Duplicate asks for a name in an input box and delete asks through the frame, so the
    // synchronisation is hooked in at different places.
    if (c.duplicate) {
      prompts.answerInput(std::string("Copy"));
      prompts.whileAsking = sync;
      form.Button1Click();
    } else {
      askThroughFrame(sync);
      form.DeleteExecute();
    }
    ASSERT_NE(newcomer, nullptr) << "the question was not asked";
    // A copy made in spite of the removal would give 2 documents, and a delete that hit the
    // newcomer would give 0.
    ASSERT_EQ(task->documentCount(), 1u) << "nothing is added or removed";
    EXPECT_EQ(task->document(0), newcomer);
    EXPECT_EQ(text(newcomer->name()), "Newcomer");
    std::vector<std::string> rows;
    for (int r = 0; r < form.DocListView->itemCount(); ++r) rows.push_back(form.DocListView->itemCaption(r).toStdString());
    EXPECT_EQ(rows, std::vector<std::string>{"Newcomer"});
    // The next case expects exactly one row after adding its own document, so the task has to be
    // empty again.
    inBlock([&] { task->removeDocumentById(newcomer->getId()); });
  }
}

TEST_F(QuestionFaults, AssignmentsEffortEditOfAToDoRemovedMeanwhile) {
  TodoElem* doomed = nullptr;
  inBlock([&] {
    // The to-do belongs to Bob and the later one to Admin, so the row caption tells which of them
    // the list shows.
    doomed = new (storage.get()) TodoElem(bob, task, 0, admin);
    bob->addTodo(doomed);
  });
  TAssignmentsForm form;
  TodoElem* newcomer = nullptr;
  prompts.answerInput(std::string("3"));
  // The old to-do is deleted outright, so a pointer kept across the input box would dangle. The
  // new one is on the same task and takes the first row.
  prompts.whileAsking = [&] {
    inBlock([&] {
      delete doomed;
      newcomer = new (storage.get()) TodoElem(admin, task, 0, admin);
      admin->addTodo(newcomer);
    });
  };
  std::vector<std::string> rows;
  whenShown(&form, [&] {
    form.TodoLV->setSelectedIndex(0);
    form.EditBitBtnClick();
    // The rows are read while the form is still open, right after the edit handler returned.
    for (int r = 0; r < form.TodoLV->itemCount(); ++r) rows.push_back(form.TodoLV->itemCaption(r).toStdString());
    form.CancelBtn->click();
  });
  form.execute(task, true);
  ASSERT_NE(newcomer, nullptr) << "the input box was not shown";
  // A default duration shows that the typed 3 was dropped and not written to the first row's new
  // owner.
  EXPECT_EQ(newcomer->plannedEffort().getDuration(), Vexil::DateTime::GTimeDuration()) << "the effort went to the newcomer";
  EXPECT_EQ(prompts.asked().size(), 1u) << "no error box";
  EXPECT_EQ(rows, std::vector<std::string>{"Admin"});
}

TEST_F(QuestionFaults, ToDoViewEditorOkAfterItsViewWasRemoved) {
  TodoCustomView* doomed = nullptr;
  inBlock([&] {
    doomed = new (storage.get()) TodoCustomView();
    root->common()->todoCustomViews()->append(doomed, true);
    doomed->setName("Mine");
  });
  TTodoViewEditForm form;
  form.setView(doomed);
  TodoCustomView* newcomer = nullptr;
  whenShown(&form, [&] {
    // A synchronisation while the editor is open.
    inBlock([&] {
      // The view is looked up by id and removed by the index found, as removeView takes a
      // position.
      const int index = CustomViewRules::indexOfView(*root->common(), CustomViewRules::ViewKind::Todo,
                                                     doomed->getId());
      CustomViewRules::removeView(*root->common(), CustomViewRules::ViewKind::Todo, std::uint32_t(index));
      newcomer = new (storage.get()) TodoCustomView();
      root->common()->todoCustomViews()->append(newcomer, true);
      newcomer->setName("Theirs");
    });
    form.NameEdit->setText(QStringLiteral("Renamed"));
    // The editor was opened on a view that no longer exists. OK then has nothing to write to, and
    // the form reports Cancel although OK was clicked.
    form.OKBtn->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Cancel);
  ASSERT_NE(newcomer, nullptr);
  EXPECT_EQ(text(newcomer->getName()), "Theirs");
  // The removed view was not put back, and no second one was made for the typed name.
  EXPECT_EQ(root->common()->todoCustomViews()->size(), 1u);
}

TEST_F(QuestionFaults, DocumentStateEditAfterItsModelWasRemoved) {
  TDocStateDescrForm descr;
  // The handler reaches the state dialog through this global pointer, so it must be set before the
  // edit starts.
  DocStateDescrForm = &descr;
  DocStateModel* doomed = nullptr;
  inBlock([&] {
    doomed = StateModelRules::createDocModel(*root->common()->docStateModels(), "Doomed");
    StateModelRules::addDocState(*doomed, "Draft", 0);
  });
  TTaskStateModelsForm form;
  form.commonRoot = [this] { return root->common(); };
  form.FormShow();
  form.DocModelCB->setCurrentIndex(form.DocModelCB->findText(QStringLiteral("Doomed")));
  form.DocListView->setSelectedIndex(0);
  DocStateModel* newcomer = nullptr;
  whenShown(&descr, [&] {
    inBlock([&] {
      // Removing the model only takes it out of the list; the delete after it makes the object
      // really disappear.
      StateModelRules::removeDocModel(*root->common()->docStateModels(), doomed);
      delete doomed;
      newcomer = StateModelRules::createDocModel(*root->common()->docStateModels(), "Newcomer");
      // The newcomer has a state at row 0 as well, so an edit that went by position would rename
      // "Fresh".
      for (const char* name : {"Fresh", "Ready", "Final"}) StateModelRules::addDocState(*newcomer, name, 0);
    });
    descr.NameEdit->setText(QStringLiteral("Renamed"));
    descr.OKBtn->click();
  });
  form.DocEditDeskrActionExecute();
  // `descr` is a local of this test, so the global pointer is cleared before an ASSERT below can
  // leave the function.
  DocStateDescrForm = nullptr;
  ASSERT_NE(newcomer, nullptr) << "the dialog did not show";
  std::vector<std::string> states;
  for (std::uint32_t i = 0; i < newcomer->count(); ++i) states.push_back(text(newcomer->at(i)->name()));
  EXPECT_EQ(states, (std::vector<std::string>{"Fresh", "Ready", "Final"}));
  EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
}  // namespace DocumentsTest
