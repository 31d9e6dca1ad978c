// A logged-in profile for the small dialogs, the window layer, and a host
// whose two questions go to the program's forms as the client's host sends
// them.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "ProfileOptions.h"
#include "RecursiveStateChangeForm.h"
#include "Ui/Application.h"
#include "WarningForm.h"

namespace SmallDialogsTest {

class FormsHost : public ProjectOperationsTest::ProfileHost {
public:
  Answer rangeWarning(const std::string& text) override {
    ++warnings;
    return WarningForm ? Answer(int(WarningForm->ask(text))) : Answer::Cancel;
  }
  bool recursiveStateChange(const std::string& name, bool& recursive) override {
    ++recursiveQuestions;
    return RecursiveStateChangeForm && RecursiveStateChangeForm->ask(name, recursive);
  }
  bool shiftDown() const override { return shift; }
  std::uint8_t behaviourFlags() const override { return root ? root->profileOptions()->behaviourFlags() : 0; }
  std::uint8_t stateFlags() const override { return root ? root->profileOptions()->stateFlags() : 0; }

  bool shift = false;
  int warnings = 0;
  int recursiveQuestions = 0;
};

class SmallDialogsFixture : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    Ui::ensureApplication();
    forms.root = root;
    forms.account = admin;
  }

  // Runs `body` once the modal dialog `form` shows (the next event), so
  // that `body` ends it.
  static void whenShown(QObject* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }

  // Saves a picture of the widget into the build folder.
  static void picture(QWidget* widget, const char* name) {
#ifdef TOLM_TEST_OUTPUT_DIR
    EXPECT_TRUE(widget->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/" + name)) << name;
#else
    (void)widget, (void)name;
#endif
  }

  FormsHost forms;
};

}  // namespace SmallDialogsTest
