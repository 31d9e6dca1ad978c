// The notification window offscreen: its buttons over three notifications.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <vector>

#include "NotifyForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace {

// Supplies three fixed texts to a notification window and clicks through them offscreen. The test
// walks forward to the last text and one step back, checking the shown text and which buttons are
// enabled at the two ends. Closing comes last, because it runs the window modally until Done is
// clicked.
class ThreeTexts : public AppLogic::NotificationList {
public:
  int count() const override { return 3; }
  std::string textAt(int index) const override { return std::vector<std::string>{"one", "two", "three"}.at(index); }
};

TEST(NotifyFormTests, NextPreviousAndDoneDriveTheWindow) {
  Ui::ensureApplication();
  TNotifyForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Notification...");
  EXPECT_EQ(form.CloseButton->text().toStdString(), "&Close (Show Later)");
  EXPECT_EQ(form.NextButton->text().toStdString(), "&Next >>");
  EXPECT_EQ(form.PrevButton->text().toStdString(), "<< &Previous");
  ThreeTexts texts;
  form.setNotifications(texts);
  EXPECT_EQ(form.DescrCtrl->toPlainText().toStdString(), "one");
  EXPECT_FALSE(form.PrevButton->isEnabled());
  EXPECT_TRUE(form.NextButton->isEnabled());

  form.NextButton->click();
  form.NextButton->click();
  EXPECT_EQ(form.DescrCtrl->toPlainText().toStdString(), "three");
  EXPECT_FALSE(form.NextButton->isEnabled());
  form.PrevButton->click();
  EXPECT_EQ(form.DescrCtrl->toPlainText().toStdString(), "two");
  EXPECT_EQ(form.current(), 1);
  // The furthest index stays at 2 after the step back to 1: it tells how far the reader got, not
  // where the window stands.
  EXPECT_EQ(form.furthest(), 2);

  // Done closes the modal window with OK.
  QTimer::singleShot(0, &form, [&form] { form.DoneButton->click(); });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
}

}  // namespace
