// The shared editors in the real client: as Admin, a task state model
// "Support" gets a state "Verified" before its Closed state, a document
// model "Review" its state "Draft", a to-do list view sorted by Task and a
// project view with its columns are made; the to-do view is picked from the
// View menu, and a new project takes "Support", which the editor then shows
// in use. The profile keeps all of it. Pictures are kept for a person.
#include <filesystem>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "ProfileSeed.h"
#include "ProjectViews.h"

namespace ClientTest {
namespace {

// Runs one scripted session of the client in a home folder of its own, then checks the result in
// three steps: how the run ended, the pictures it took, and the profile it left on disk. The
// script and the checks are tied together by names, so a model, state or picture renamed in one
// must be renamed in the other. The profile is opened only after the script has closed the main
// window. These file names must match the script's "shot" lines, as the list drives both the
// copying and the size check.
const char* const kShots[] = {"state_models_editor.png", "doc_state_dialog.png", "todo_view_editor.png",
                              "custom_views_dialog.png", "state_model_in_use.png"};

// Walks the list in order and returns the first entry whose name matches exactly, compared by
// content. A null list or a name not found gives null, and null entries are skipped, so callers
// must check the result before using it.
template <class Model>
Model* modelNamed(const auto* list, const char* name) {
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    if (Model* m = list->at(i); m && std::string(m->name().c_str()) == name) return m;
  return nullptr;
}

TEST(ClientSharedEditors, StateModelsAndCustomViewsAreMadeAndUsed) {
  ClientHome home;
  // The order of the steps matters: "Support" must exist before the project can select it, and the
  // project must be made before the editor is opened again to show the model in use.
  // CustomizeTodoListForm serves both kinds of view, so it is closed after the to-do view and
  // opened again for the project view.
  const UiScriptTest::Finished run = home.run(
      "wait-for MainForm 60\n"
      "action TaskStateModelAction\n"
      "expect TaskStateModelsForm\n"
      "click TaskStateModelsForm.CeiateBtn\n"
      "answer Entry new name Support\n"
      "select TaskStateModelsForm.ListView Closed\n"
      "click TaskStateModelsForm.AddBtn\n"
      "expect DescrAddForm\n"
      "set DescrAddForm.NameEdit Verified\n"
      "click DescrAddForm.OKBtn\n"
      "select TaskStateModelsForm.ListView Verified\n"
      "shot state_models_editor.png\n"
      "select TaskStateModelsForm.PageControl1 DocModelsTSh\n"
      "click TaskStateModelsForm.Button1\n"
      "answer Entry new name Review\n"
      "click TaskStateModelsForm.Button12\n"
      "expect DocStateDescrForm\n"
      "set DocStateDescrForm.NameEdit Draft\n"
      "shot doc_state_dialog.png\n"
      "click DocStateDescrForm.OKBtn\n"
      "click TaskStateModelsForm.Button5\n"
      "action TodoListCustomAction\n"
      "expect CustomizeTodoListForm\n"
      "click CustomizeTodoListForm.CreateBtn\n"
      "expect TodoViewEditForm\n"
      "select TodoViewEditForm.SortColCB Task\n"
      "shot todo_view_editor.png\n"
      "click TodoViewEditForm.OKBtn\n"
      "expect CustomizeTodoListForm\n"
      "shot custom_views_dialog.png\n"
      "click CustomizeTodoListForm.CloseBtn\n"
      "action ProjListCustomAction\n"
      "expect CustomizeTodoListForm\n"
      "click CustomizeTodoListForm.CreateBtn\n"
      "expect ProjectViewEditForm\n"
      "click ProjectViewEditForm.btnCustomizeTGColumns\n"
      "expect TreeGridColSetingsForm\n"
      "click TreeGridColSetingsForm.OKBtn\n"
      "click ProjectViewEditForm.OKBtn\n"
      "click CustomizeTodoListForm.CloseBtn\n"
      "menu View|Todo List Custom Views|Todo List Custom View 1\n"
      "action ViewTodoAction\n"
      "wait-for _TodoViewForm 30\n"
      "action ProjectNewAction\n"
      "expect ProjectInfoForm\n"
      "select ProjectInfoForm.PageControl1 AdvancedSheet\n"
      "select ProjectInfoForm.StateModelCB Support\n"
      "click ProjectInfoForm.OKBtn\n"
      "wait-for ProjectForm 30\n"
      "action TaskStateModelAction\n"
      "expect TaskStateModelsForm\n"
      "select TaskStateModelsForm.PageControl1 TaskModelTSh\n"
      "select TaskStateModelsForm.StateModelCB Support\n"
      "shot state_model_in_use.png\n"
      "click TaskStateModelsForm.Button5\n"
      "close MainForm\n");
  // The copies come before the first assertion so that a failed run still leaves its pictures.
  // With an error code passed in, a picture that was never taken does not throw here; the size
  // check below reports it.
  std::error_code ignored;
  for (const char* shot : kShots)
    std::filesystem::copy_file(home.path(shot), (std::string(TOLM_TEST_OUTPUT_DIR) + "/e2e_") + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  // Checked beside the exit code, so a client that exits with 0 without reaching the script's end
  // still fails.
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const char* shot : kShots) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 250) << shot;
  }

  // An ASSERT inside the lambda leaves only the lambda, not the test. This flag is set on its last
  // line, so it also shows that the callback ran to its end.
  bool read = false;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    CommonRoot* common = root.common();
    ASSERT_NE(common, nullptr);
    TaskStateModel* support = modelNamed<TaskStateModel>(common->taskStateModels(), "Support");
    ASSERT_NE(support, nullptr);
    std::vector<std::string> states;
    for (std::uint32_t i = 0; i < support->size(); ++i) states.push_back(support->at(i)->name().c_str());
    // The script typed only "Verified"; the other four states come with a new model. Adding while
    // "Closed" was selected put the new state in front of it, at index 3.
    EXPECT_EQ(states, (std::vector<std::string>{"Planning", "Inactive", "Active", "Verified", "Closed"}));
    EXPECT_EQ(support->at(3)->flags(), 0x1EBu);
    EXPECT_TRUE(support->inUse());

    DocStateModel* review = modelNamed<DocStateModel>(common->docStateModels(), "Review");
    ASSERT_NE(review, nullptr);
    // Unlike a new task state model, this one holds just the state the script added.
    ASSERT_EQ(review->size(), 1u);
    EXPECT_STREQ(review->at(0)->name().c_str(), "Draft");
    // No step assigns "Review" to anything, so it must stay unused while "Support" is in use.
    EXPECT_FALSE(review->inUse());

    TodoCustomViewList* todoViews = common->todoCustomViews();
    ASSERT_EQ(todoViews->size(), 1u);
    // The script never types this name: it is the one the editor proposed, and the View menu step
    // finds the view by it.
    EXPECT_STREQ(todoViews->at(0)->getName().c_str(), "Todo List Custom View 1");
    EXPECT_EQ(todoViews->at(0)->sortColumn(), 2);
    CustomViewList* projectViews = common->customViews();
    ASSERT_EQ(projectViews->size(), 1u);
    EXPECT_STREQ(projectViews->at(0)->getName().c_str(), "Project List Custom View 1");
    // Without this the equality below would also hold for a view with no columns, as 0 equals 0.
    EXPECT_GT(projectViews->at(0)->columnCount(), 0u);
    EXPECT_EQ(projectViews->at(0)->savedColumnCount(), projectViews->at(0)->columnCount());

    // The menu's choice is the profile's: the first view.
    EXPECT_EQ(root.profileOptions()->todoListOptions()->todoViewIndex(), 1);
    read = true;
  }));
  EXPECT_TRUE(read);
}

}  // namespace
}  // namespace ClientTest
