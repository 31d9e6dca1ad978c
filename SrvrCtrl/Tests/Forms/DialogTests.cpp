// The log-in, service, shut-down and integrity dialogs driven by their
// component names, with scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "Dialogs.h"
#include "MonitorMessages.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace MonitorTest {
namespace {

// Sends the events straight to the widget, so its key handling has run when the call returns,
// without focus or an event loop. A line edit inserts the event's text, not the key code, so both
// are needed.
void type(QWidget* target, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

class Dialogs : public ::testing::Test {
protected:
  // The fixture's members are built before SetUp runs, so a form must not become a member here: a
  // widget needs the application first.
  void SetUp() override { Ui::ensureApplication(); }
  Ui::ScriptedPrompts prompts;
  // Built from prompts, so it must stay declared below it; it is then also destroyed first.
  Ui::ScopedPrompts scoped{prompts};
};

TEST_F(Dialogs, PortFieldsTakeDigitsTheLogInPortRefusesBackspace) {
  Monitor::TLoginForm login;
  Monitor::TServicePropertiesForm properties;
  struct Case {
    Ui::TEdit* edit;
    bool backspacePasses;
  };
  // From "20" the letter and the minus leave no trace and the 5 gives "205"; the backspace brings
  // back "20" in the properties dialog, while the log-in field stays at "205".
  for (const Case& c : {Case{login.Edit2, false}, Case{properties.Edit1, true}}) {
    c.edit->setText(QStringLiteral("20"));
    c.edit->setCursorPosition(2);
    type(c.edit, Qt::Key_A, QStringLiteral("a"));
    type(c.edit, Qt::Key_Minus, QStringLiteral("-"));
    type(c.edit, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(c.edit->text(), "205");
    type(c.edit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(c.edit->text(), c.backspacePasses ? "20" : "205");
  }
}

TEST_F(Dialogs, TheLogInEndsByThePortField) {
  Monitor::TLoginForm login;
  EXPECT_EQ(login.Edit1->text(), "localhost");
  EXPECT_EQ(login.Edit2->text(), "2002");
  struct Case {
    const char* port;
    Ui::ModalResult result;
    bool asks;
  };
  // An empty port ends the dialog as a cancel, without a message. 65535 is the highest port 16
  // bits hold; cut to 16 bits, 65536 would become 0 and 70000 would become 4464, so both must be
  // refused.
  const Case cases[] = {{"", Ui::ModalResult::Cancel, false},
                        {"2002", Ui::ModalResult::Ok, false},
                        {"65535", Ui::ModalResult::Ok, false},
                        {"65536", Ui::ModalResult::None, true},
                        {"70000", Ui::ModalResult::None, true}};
  for (const Case& c : cases) {
    // One form serves all the cases: without this reset the Ok of 65535 would still stand when
    // 65536 expects None.
    login.setModalResult(Ui::ModalResult::None);
    login.Edit2->setText(QString::fromUtf8(c.port));
    // The asked messages add up over the cases, so only the difference counts. The answer is
    // queued before the click because click() runs the handler before it returns.
    const std::size_t asked = prompts.asked().size();
    if (c.asks) prompts.answerMessage(Ui::ModalResult::Ok);
    login.BitBtn2->click();
    EXPECT_EQ(login.modalResult(), c.result) << c.port;
    ASSERT_EQ(prompts.asked().size(), asked + (c.asks ? 1 : 0)) << c.port;
    if (c.asks) {
      EXPECT_EQ(prompts.asked().back().text, Monitor::getMessage(Monitor::msgPortOutOfRange));
    }
  }
  login.Edit2->setText(QStringLiteral("2100"));
  EXPECT_EQ(login.port(), 2100);
}

TEST_F(Dialogs, ServicePropertiesReportAChangeOnlyAfterTheirShow) {
  Monitor::TServicePropertiesForm form;
  form.preset("2000", true);
  form.show();
  EXPECT_FALSE(form.changed());
  EXPECT_EQ(form.Edit1->text(), "2000");
  EXPECT_TRUE(form.CheckBox1->isChecked());
  form.CheckBox1->click();
  EXPECT_TRUE(form.changed());
  // A second show() of a visible widget does nothing in Qt, so the form is hidden first; the new
  // show then forgets the click on the box.
  form.hide();
  form.show();
  EXPECT_FALSE(form.changed());
  form.Edit1->setText(QStringLiteral("2001"));
  EXPECT_TRUE(form.changed());
  form.OkBtn->click();
  EXPECT_EQ(form.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(form.port(), 2001);
  // The arrows step within 0 to 100 only.
  form.preset("99", true);
  form.UpDown1->stepUp();
  form.UpDown1->stepUp();
  EXPECT_EQ(form.Edit1->text(), "100");
  // From what was typed.
  form.Edit1->setText(QStringLiteral("42"));
  // Stepping from the 100 reached before would give 99; 41 shows that the step starts from the
  // field's text.
  form.UpDown1->stepDown();
  EXPECT_EQ(form.Edit1->text(), "41");
}

TEST_F(Dialogs, IntegrityAsksMessage22OnlyWhenTheBoxIsChecked) {
  Monitor::TIntegrityOptionsForm form;
  struct Case {
    bool checked;
    std::optional<Ui::ModalResult> answer;
    Ui::ModalResult result;
  };
  // The answer also says whether a message is expected: none for the unchecked box, one otherwise.
  // A No leaves the result at None, so the dialog is not ended.
  const Case cases[] = {{false, std::nullopt, Ui::ModalResult::Ok},
                        {true, Ui::ModalResult::No, Ui::ModalResult::None},
                        {true, Ui::ModalResult::Yes, Ui::ModalResult::Ok}};
  for (const Case& c : cases) {
    form.setModalResult(Ui::ModalResult::None);
    form.StateChB->setChecked(c.checked);
    const std::size_t asked = prompts.asked().size();
    if (c.answer) prompts.answerMessage(*c.answer);
    form.Button1->click();
    EXPECT_EQ(form.modalResult(), c.result);
    ASSERT_EQ(prompts.asked().size(), asked + (c.answer ? 1 : 0));
    if (c.answer) {
      EXPECT_EQ(prompts.asked().back().text, Monitor::getMessage(Monitor::msgConfirmDisableIntegrity));
    }
  }
}

TEST_F(Dialogs, TheShutDownDialogKeepsTheUserAndEmptiesThePassword) {
  Monitor::TUserNamePaswordForm form;
  form.Edit1->setText(QStringLiteral("Admin"));
  form.PaswordEdit->setText(QStringLiteral("secret"));
  form.show();
  EXPECT_EQ(form.user(), "Admin");
  EXPECT_EQ(form.password(), "");
  EXPECT_EQ(form.PaswordEdit->echoMode(), QLineEdit::Password);
}

TEST(AboutLink, OnlyWebAndMailAddressesOpen) {
  EXPECT_TRUE(Monitor::isOpenableLink("https://tolm.example.org"));
  EXPECT_TRUE(Monitor::isOpenableLink("http://example.org/x"));
  EXPECT_TRUE(Monitor::isOpenableLink("mailto:admin@example.org"));
  // A known scheme is not enough: the last entry has one but no host. A bare path has no scheme
  // and is refused too.
  for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "smb://host/share", "", "http://"})
    EXPECT_FALSE(Monitor::isOpenableLink(bad)) << bad;
}

}  // namespace
}  // namespace MonitorTest
