// The real manager picker ("Manager Adding") offscreen: the candidates in the
// drop-down, the label lines for a project or a task, the picked account on
// OK, and Cancel or an empty list picking nothing.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "AddNewUserToGroupForm.h"
#include "IconsEditor.h"
#include "PublicProjectsFixture.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace PublicProjectsTest {
namespace {

// Opens the real picker over the public-projects data, with one task "Design" in the project
// Gemini. pickWith() queues the steps and then blocks in pickManager() until they close the form.
class ManagerPickerForm : public PublicProjectsFixture {
protected:
  void SetUp() override {
    PublicProjectsFixture::SetUp();
    Ui::ensureApplication();
    form = std::make_unique<TAddNewUserToGroupForm>();
    inBlock([&] { task = addTask(gemini->taskTreeRoot(), "Design"); });
  }
  void TearDown() override {
    // The form goes before the base class clears its data, since it keeps pointers to accounts and
    // projects.
    form.reset();
    PublicProjectsFixture::TearDown();
  }
  // Runs `body` once the picker shows; body closes it.
  Account* pickWith(Project* project, InProjCheckoutable* forTask, std::function<void()> body) {
    QTimer::singleShot(0, form.get(), [body] { body(); });
    return form->pickManager(project, forTask);
  }
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->ManagerCB->count(); ++i) out.push_back(form->ManagerCB->itemText(i).toStdString());
    return out;
  }

  std::unique_ptr<TAddNewUserToGroupForm> form;
  TaskTreeNode* task = nullptr;
};

// With no task given, both parts of the task line are hidden. The list starts at its first entry,
// Admin; the test moves to entry 1, so carol must come back and not the preselected account.
TEST_F(ManagerPickerForm, ForAProjectThePickedAccountComesBackOnOk) {
  bool taskLineHidden = false;
  Account* picked = pickWith(gemini, nullptr, [&] {
    EXPECT_EQ(form->windowTitle(), "Manager Adding");
    EXPECT_EQ(items(), (std::vector<std::string>{"Admin", "carol"}));
    EXPECT_EQ(form->ManagerCB->currentIndex(), 0);
    EXPECT_EQ(form->DESCLabel->text(), "Gemini");
    taskLineHidden = form->GRLabel->isHidden() && form->Label1->isHidden();
    form->ManagerCB->setCurrentIndex(1);
    form->OkBtn->click();
  });
  EXPECT_TRUE(taskLineHidden);
  EXPECT_EQ(picked, carol);
  EXPECT_EQ(form->fPicked, carol);
}

// The project argument is null, so the form has to take the project from the task. OK without
// touching the list returns the first entry, Admin.
TEST_F(ManagerPickerForm, ForATaskTheProjectLineShowsTheTasksProject) {
  Account* picked = pickWith(nullptr, task, [&] {
    EXPECT_FALSE(form->GRLabel->isHidden());
    EXPECT_FALSE(form->Label1->isHidden());
    EXPECT_EQ(form->GRLabel->text(), "Design");
    EXPECT_EQ(form->DESCLabel->text(), "Gemini");
    EXPECT_EQ(form->fProject, gemini);
    form->OkBtn->click();
  });
  EXPECT_EQ(picked, admin);
  // Cancel picks nothing, even after a pick before.
  picked = pickWith(gemini, nullptr, [&] { form->CancelBtn->click(); });
  EXPECT_EQ(picked, nullptr);
  // The same form still held Admin from the first pick; had it not been cleared, Cancel would
  // leave an old choice behind.
  EXPECT_EQ(form->fPicked, nullptr);
}

// With nobody to choose, OK must behave like Cancel: the form closes, the result is Cancel and no
// account is returned.
TEST_F(ManagerPickerForm, WithNoCandidateOkClosesWithCancel) {
  inBlock([&] {
    // Nobody may manage projects any more (Admin's group is built in: its
    // own setting says no).
    admin->setCanManageProjects(Account::rsNo);
    carol->setCanManageProjects(Account::rsNo);
  });
  bool closed = false;
  Account* picked = pickWith(gemini, nullptr, [&] {
    EXPECT_EQ(form->ManagerCB->count(), 0);
    form->OkBtn->click();
    // Read right after the click, while the steps still run, so it shows that OK itself closed the
    // form.
    closed = !form->isVisible();
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(picked, nullptr);
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::Cancel);
}

// Draws one row into an image and compares its icon pixel by pixel with the same icon drawn
// straight from the image list, then looks for text in both columns.
TEST_F(ManagerPickerForm, ItemsAreDrawnWithIconIdAndName) {
  TIconsEdit icons;
  // The global points to a local object for the length of this test and is set back to null at the
  // end.
  IconsEdit = &icons;
  pickWith(gemini, nullptr, [&] {
    QImage row(300, 18, QImage::Format_ARGB32);
    row.fill(Qt::white);
    {
      // The painter lives in its own block, so that it has finished with the image before the
      // pixels are read.
      QPainter p(&row);
      form->ManagerCBDrawItem(p, 1, QRect(0, 0, 300, 18), false);
    }
    // carol is disabled: her icon is the disabled variant of her own.
    const int disabled = icons.getAccountImageIndex(carol, true, 0);
    // Two ways of asking must lead to the same picture: carol with the flag set, and carol with 2
    // as the last argument.
    EXPECT_EQ(disabled, icons.getAccountImageIndex(carol, false, 2));
    QImage expected(18, 18, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
      QPainter p(&expected);
      // Drawn at x 1, y 0, the place where the row is expected to have its icon, so both images
      // can be compared at equal coordinates.
      icons.DImList.draw(p, disabled, 1, 0);
    }
    // Up to 2 steps of difference per colour channel are allowed, for rounding when
    // half-transparent pixels are blended.
    auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
             std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    int differing = 0, coloured = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 1; x < 18; ++x) {
        differing += !near(row.pixel(x, y), expected.pixel(x, y));
        coloured += row.pixel(x, y) != qRgb(255, 255, 255);
      }
    EXPECT_EQ(differing, 0);
    // Two blank images would also match. More than 20 pixels that are not white show that an icon
    // was really drawn.
    EXPECT_GT(coloured, 20);
    // Some text ink in both columns.
    auto inked = [&](int from, int to) {
      // True as soon as one pixel in the given columns is darker than mid-grey. x 20 to 98 must
      // hold the id and 100 to 299 the name.
      for (int x = from; x < to; ++x)
        for (int y = 0; y < 18; ++y)
          if (qGray(row.pixel(x, y)) < 128) return true;
      return false;
    };
    EXPECT_TRUE(inked(20, 99));
    EXPECT_TRUE(inked(100, 300));
#ifdef TOLM_TEST_OUTPUT_DIR
    QDir().mkpath(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/screenshots");
    form->ManagerCB->setCurrentIndex(1);
    EXPECT_TRUE(form->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/screenshots/manager_picker.png"));
#endif
    form->CancelBtn->click();
  });
  IconsEdit = nullptr;
}

}  // namespace
}  // namespace PublicProjectsTest
