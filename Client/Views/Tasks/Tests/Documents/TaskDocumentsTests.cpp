// The task documents dialog: file names split at the last dot, one block
// per added file, to-do mode, duplicate without leftovers, delete by
// identity, the check-out gate and the read-only showing.
#include <gtest/gtest.h>

#include "DbTodo.h"
#include "DocumentsFixture.h"
#include "TaskDocumentsForm.h"
#include "TaskDocumentsLogic.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Prompts.h"

namespace DocumentsTest {
namespace {

using AppLogic::Answer;
using TaskDocuments::splitFileName;

// Only the last path component is searched, so the dot in "/home/a.b/README" belongs to the folder
// and gives no extension. The extension keeps its dot, which is why "notes." yields "." and not an
// empty text.
TEST(FileNameSplit, TakesTheLastDotOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/home/a/report.txt", "report", ".txt"},
      {"/home/a/report.v2.final.doc", "report.v2.final", ".doc"},
      {"/home/a/README", "README", ""},
      {"/home/a.b/README", "README", ""},
      {"notes.", "notes", "."},
  };
  for (const Case& c : cases) {
    const TaskDocuments::FileNameParts parts = splitFileName(c.path);
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

// Open and input boxes from a script.
class ScriptedPrompts : public Ui::Prompts {
public:
  // Message boxes are answered Ok and not recorded; the yes/no questions in these tests are
  // scripted through frame.answers instead.
  Ui::ModalResult message(std::string_view, Ui::MessageKind, Ui::MessageButtons, std::string_view) override {
    return Ui::ModalResult::Ok;
  }
  // The prompt is recorded before the script is looked at, so a cancelled box is logged too.
  // Without a scripted input it returns false and leaves value untouched.
  bool inputText(std::string_view, std::string_view prompt, std::string& value) override {
    prompts.emplace_back(prompt);
    if (!input) return false;
    value = *input;
    return true;
  }
  std::optional<std::string> openFileName(std::string_view, std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> saveFileName(std::string_view, std::string_view, std::string_view) override { return {}; }
  std::optional<Ui::Color> chooseColor(Ui::Color) override { return {}; }
  // Keeps the options for later checks and returns the whole list. The list is not used up, so a
  // second call gets the same files.
  std::vector<std::string> openFiles(const Ui::FileDialogOptions& options) override {
    lastOpen = options;
    return files;
  }
  std::vector<std::string> files;
  std::optional<std::string> input;
  std::vector<std::string> prompts;
  Ui::FileDialogOptions lastOpen;
};

// Drives the dialog through its handlers, with the two services replaced so that nothing reaches a
// server or opens a notice. Prompts come from the script, and the tests read the results from the
// database objects and the list rows.
class TaskDocumentsTest : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    form = new TTaskDocumentsForm;
    // Plays the server: counts the call, then makes admin the holder, as a granted check-out
    // would. setHolder opens a block of its own.
    form->services.checkout = [this](Vexil::Sync::SyncObject* o) {
      ++serverCheckouts;
      setHolder(dynamic_cast<Vexil::Sync::SyncCheckoutable*>(o), admin->getId());
    };
    // Keeps only the holder's name, one entry per notice, so the number of entries also tells how
    // often the notice came up.
    form->services.showHolder = [this](const std::string& holder, const std::string&) { holders.push_back(holder); };
  }
  void TearDown() override {
    delete form;
    DocumentsFixture::TearDown();
  }
  // The three fields are set before FormShow(), which fills the form for them. A null element
  // means the task's own documents, otherwise those attached to the element. It may be called
  // again to show the same form in another mode.
  void show(TodoElem* element = nullptr, bool editable = true) {
    form->task = task;
    form->element = element;
    form->editable = editable;
    form->FormShow();
  }
  // Finds a row by caption, because the list is sorted and its order differs from the order of
  // adding. Returns -1 when no row matches, and the first row when several do.
  int rowOf(const std::string& name) {
    for (int r = 0; r < form->DocListView->itemCount(); ++r)
      if (form->DocListView->itemCaption(r).toStdString() == name) return r;
    return -1;
  }
  std::vector<std::string> rowNames() {
    std::vector<std::string> names;
    for (int r = 0; r < form->DocListView->itemCount(); ++r)
      names.push_back(form->DocListView->itemCaption(r).toStdString());
    return names;
  }

  TTaskDocumentsForm* form = nullptr;
  ScriptedPrompts prompts;
  // Declared after prompts on purpose: members are destroyed in reverse order, so the script is
  // uninstalled while the object it refers to still exists.
  Ui::ScopedPrompts scoped{prompts};
  int serverCheckouts = 0;
  std::vector<std::string> holders;
};

TEST_F(TaskDocumentsTest, AddingFilesMakesOneFileDocumentEachNamedWithoutTheExtension) {
  // The three names cover an inner dot, a plain extension and no extension at all.
  prompts.files = {writeFile("plan.v1.txt", "first"), writeFile("budget.csv", "a,b"), writeFile("LICENSE", "free")};
  show();
  form->AddFileDocActionExecute();

  EXPECT_EQ(prompts.lastOpen.caption, "Add Document from File");
  EXPECT_EQ(prompts.lastOpen.filter, "All Files|*.*");
  EXPECT_TRUE(prompts.lastOpen.multiSelect);
  ASSERT_EQ(task->documentCount(), 3u);
  struct Expect {
    const char* name;
    const char* extension;
    const char* content;
  } expected[] = {{"plan.v1", ".txt", "first"}, {"budget", ".csv", "a,b"}, {"LICENSE", "", "free"}};
  // The task keeps its documents in the order the files were chosen, unlike the list, so the index
  // can be used for the expectations as well.
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto* d = dynamic_cast<TaskDocument*>(task->document(i));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->name().c_str()), expected[i].name);
    // For a file document fileName() holds just the extension with its dot, or nothing for
    // "LICENSE".
    EXPECT_EQ(d->fileName(), expected[i].extension);
    EXPECT_TRUE(d->isFileDocument());
    EXPECT_FALSE(d->typeName().empty()) << expected[i].name;
    EXPECT_EQ(contentOf(*d), expected[i].content);
  }
  // The cursor goes to the last one added; the list shows them sorted, with types.
  EXPECT_EQ(form->lastObjectId, task->document(2)->getId());
  // Sorting ignores case: a plain byte comparison would put "LICENSE" before "budget".
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"budget", "LICENSE", "plan.v1"}));
  EXPECT_FALSE(form->DocListView->subItem(0, 1).isEmpty());
  EXPECT_EQ(form->windowTitle(), "Task Documents");
  EXPECT_EQ(form->DocListView->itemImageIndex(0), 0);
  picture(form, "task_documents.png");
}

TEST_F(TaskDocumentsTest, AFileThatCannotBeReadStopsTheRestButKeepsTheOnesBefore) {
  // The path in the middle is never written, so reading it fails after "one.txt" has been added
  // and before "three.txt" is reached.
  prompts.files = {writeFile("one.txt", "1"), dir.path("missing.txt"), writeFile("three.txt", "3")};
  show();
  form->AddFileDocActionExecute();
  // Each file has a block of its own: the first stays after the second failed.
  ASSERT_EQ(task->documentCount(), 1u);
  EXPECT_EQ(std::string(task->document(0)->name().c_str()), "one");
  // One message for the whole run: the third file is not tried, so it causes none.
  EXPECT_EQ(frame.messages, (std::vector<int>{0}));
}

TEST_F(TaskDocumentsTest, ToDoModeAttachesToTheElementOnly) {
  TodoElem* element = nullptr;
  inBlock([&] { element = new (storage.get()) TodoElem(bob, task, 0, admin); });
  prompts.files = {writeFile("minutes.txt", "m")};
  show(element);
  EXPECT_EQ(form->windowTitle(), "Attached Documents");
  form->AddFileDocActionExecute();
  // The new document must not appear in the task's own list, although its task() still names the
  // task.
  EXPECT_EQ(task->documentCount(), 0u);
  ASSERT_EQ(element->attachedDocumentCount(), 1u);
  auto* d = dynamic_cast<TaskDocument*>(element->attachedDocument(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->task(), task);
  ASSERT_EQ(form->DocListView->itemCount(), 1);
  // Attached documents carry image 3, where the task's own documents carry image 0.
  EXPECT_EQ(form->DocListView->itemImageIndex(0), 3);
}

TEST_F(TaskDocumentsTest, DeleteInToDoModeDetachesExactlyTheSelectedDocument) {
  TodoElem* element = nullptr;
  TaskDocument *zulu = nullptr, *alpha = nullptr, *mike = nullptr;
  inBlock([&] { element = new (storage.get()) TodoElem(bob, task, 0, admin); });
  for (auto [d, name] : {std::pair{&zulu, "Zulu"}, {&alpha, "Alpha"}, {&mike, "Mike"}}) {
    // Structured bindings cannot be captured by a lambda before C++20, hence the copies. d points
    // at the caller's pointer, so *d fills zulu, alpha or mike. Unlike addDocument(), this
    // attaches to the element and not to the task.
    inBlock([&, d = d, name = name] {
      *d = new (storage.get()) TaskDocument(task, name, "Text", ".txt", 1);
      element->attachDocument(*d);
    });
  }
  show(element);
  // Rows are sorted: Alpha, Mike, Zulu; the element's list is Zulu, Alpha, Mike.
  form->DocListView->setSelectedIndex(rowOf("Mike"));
  frame.answers = {Answer::Yes};
  form->DeleteExecute();
  // Mike is row 1 of the sorted list but entry 2 of the element's. Taking the row number as an
  // index would have detached Alpha, which is entry 1.
  ASSERT_EQ(element->attachedDocumentCount(), 2u);
  EXPECT_EQ(element->attachedDocument(0), zulu);
  EXPECT_EQ(element->attachedDocument(1), alpha);
  EXPECT_TRUE(storage->isAllocated(mike->getId()));  // only unlinked
  EXPECT_EQ(form->lastObjectId, mike->getId());
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Alpha", "Zulu"}));
}

TEST_F(TaskDocumentsTest, DeleteAsksAndOnlyYesDeletes) {
  TaskDocument* d = addDocument("Brief");
  show();
  form->DocListView->setSelectedIndex(0);
  // No and Cancel must both leave the document in place; the selection is kept, so the same row is
  // asked about again.
  for (Answer a : {Answer::No, Answer::Cancel}) {
    frame.answers = {a};
    form->DeleteExecute();
    EXPECT_EQ(task->documentCount(), 1u);
  }
  frame.answers = {Answer::Yes};
  form->DeleteExecute();
  EXPECT_EQ(task->documentCount(), 0u);
  EXPECT_FALSE(storage->isAllocated(d->getId()));
  // Question 5 came up once for each attempt: No, Cancel and Yes.
  EXPECT_EQ(frame.messages, (std::vector<int>{5, 5, 5}));
}

TEST_F(TaskDocumentsTest, DuplicateCopiesTheContentAndLeavesNothingElseBehind) {
  TaskDocument* original = addDocument("Brief", "the content");
  show();
  form->DocListView->setSelectedIndex(0);
  // Counted after the original exists and the form is filled, so the later difference belongs to
  // the duplicate alone.
  const std::uint32_t objects = objectCount();
  prompts.input = "Brief copy";
  form->Button1Click();

  ASSERT_EQ(task->documentCount(), 2u);
  auto* copy = dynamic_cast<TaskDocument*>(task->document(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->name().c_str()), "Brief copy");
  EXPECT_EQ(copy->fileName(), ".txt");
  EXPECT_TRUE(copy->isFileDocument());
  EXPECT_EQ(contentOf(*copy), "the content");
  // Exactly the new document and what it owns (as many objects as one
  // more document of that content takes); no template stays anywhere.
  const std::uint32_t afterDuplicate = objectCount();
  addDocument("Reference", "the content");
  // The reference document has the same content, so it needs the same number of objects. A larger
  // difference for the duplicate would mean that something was left behind.
  EXPECT_EQ(afterDuplicate - objects, objectCount() - afterDuplicate);
  // Rules out that the differences above agree merely because both are zero.
  EXPECT_GT(afterDuplicate, objects);
  std::uint32_t templates = 0;
  // Walks the ids 1 to 4999 and looks up only allocated ones; each DocTemplate found adds one to
  // the count.
  for (std::uint32_t id = 1; id < 5000; ++id)
    if (storage->isAllocated(id)) templates += dynamic_cast<DocTemplate*>(storage->findObject(id)) != nullptr;
  EXPECT_EQ(templates, 0u);
  EXPECT_EQ(form->lastObjectId, task->getId());  // a duplicate leaves the cursor on the task
  EXPECT_EQ(contentOf(*original), "the content");
  EXPECT_EQ(prompts.prompts, (std::vector<std::string>{"Entry new name"}));
}

TEST_F(TaskDocumentsTest, ATaskHeldByAnotherAccountShowsTheNoticeAndChangesNothing) {
  addDocument("Brief");
  setHolder(task, bob->getId());
  show();
  form->DocListView->setSelectedIndex(0);
  // File and name are both supplied, so an unchanged document count is due to the holder and not
  // to a cancelled prompt.
  prompts.files = {writeFile("x.txt", "x")};
  prompts.input = "copy";
  form->AddFileDocActionExecute();
  form->DeleteExecute();
  form->Button1Click();
  // Adding, deleting and duplicating each show the notice once, which makes three entries for bob.
  EXPECT_EQ(holders, (std::vector<std::string>(3, "bob")));
  EXPECT_EQ(task->documentCount(), 1u);
  EXPECT_EQ(serverCheckouts, 0);
}

TEST_F(TaskDocumentsTest, ANoToTheCheckOutQuestionMakesNoServerCall) {
  // The fixture's task is held by the current account, which would skip the question, so the
  // holder is cleared first.
  setHolder(task, 0);
  ASSERT_FALSE(task->isCheckedOut());
  show();
  prompts.files = {writeFile("x.txt", "x")};
  frame.answers = {Answer::No};
  form->AddFileDocActionExecute();
  // Message 3 is the check-out question. The No ends the action before the service is called and
  // before any file is added.
  EXPECT_EQ(frame.messages, (std::vector<int>{3}));
  EXPECT_EQ(serverCheckouts, 0);
  EXPECT_EQ(task->documentCount(), 0u);
}

TEST_F(TaskDocumentsTest, ReadOnlyOffersNoActionButCloses) {
  addDocument("Brief");
  show(nullptr, false);
  form->DocListView->setSelectedIndex(0);
  // Called by hand so that the enabled states are up to date when they are checked right below.
  form->DeleteUpdate();
  for (QWidget* w : std::initializer_list<QWidget*>{form->DocListView, form->AddBtn, form->DelDocBtn, form->RenameBtn,
                                                    form->DocHistoryBtn, form->Button1})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(form->History->isEnabled());
  EXPECT_TRUE(form->CloseBtn->isEnabled());

  // The same steps with editing allowed: the row is selected in both halves, so the disabled
  // buttons above come from the read-only mode and not from a missing selection.
  show(nullptr, true);
  form->DocListView->setSelectedIndex(0);
  form->DeleteUpdate();
  EXPECT_TRUE(form->Button1->isEnabled());
  EXPECT_TRUE(form->Delete->isEnabled());
}

}  // namespace
}  // namespace DocumentsTest
