/*
 * Builds the crash reporter's modal dialogs in code and connects them to the reporter's dialog
 * interface. Small helpers make the labels, buttons and common layout, and each constructor fills
 * the text column that the layout helper returns. The finished forms live in global pointers and
 * are reused: an execute method puts in the current text or file list and then shows the form
 * modally. The interface class makes sure that the forms exist before it uses one, except for the
 * plain error box, which goes through the prompts service.
 */
#include "BugAgentForms.h"

#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"

const char* const kBugAgentManualAddress = "support@tolm.invalid";

// A QPointer turns null when its form is deleted, by whatever path, so a null test is enough to
// tell that a form is missing.
QPointer<TBugAgentManualSendForm> BugAgentManualSendForm;
QPointer<TBugAgentAutoErrorForm> BugAgentAutoErrorForm;
QPointer<TBugAgentTerminateAppForm> BugAgentTerminateAppForm;
QPointer<TBugAgentCannotSendForm> BugAgentCannotSendForm;
QPointer<TBugAgentFinishedForm> BugAgentFinishedForm;

namespace {

const char* const kCaption = "Bug Agent";
// Continues the sentence begun by the "Please send an email to" line, so it has to stay directly
// below the address.
const char* const kAttachText =
    "and attach all listed files to the email. We recommend compressing these files using any Zip program. Please "
    "set message Subject to \"BugAgent\" (no quotes). Message body is unimportant (you can leave it blank).";
// Has the same wording as kBugAgentRecoverText in BugAgent.cpp; a change to one needs the same
// change in the other.
const char* const kRecoverText =
    "Bug Agent will now attempt to recover from the error and continue execution of the application. It is highly "
    "recommended that you save your data and exit program as soon as possible.";

// Dialog look shared by all five: fixed size, only the system menu, centred.
void setUpDialog(Ui::Form* form, int width, int height) {
  form->setWindowTitle(QString::fromUtf8(kCaption));
  form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  form->resize(width, height);
  // The width is the designed one; the height grows when the texts (translated,
  // or in a larger font than the design's) need more room than it gave them,
  // so wrapped labels never run into each other.
  form->OnShow = [form, width, height] {
    // Measured at show time because the constructors call setUpDialog before they create the
    // layout, and some texts are set only just before showing. Without a layout, or with one whose
    // height does not depend on width, the value is -1 and the designed height wins. With a design
    // of 190, a need of 230 gives 230.
    const int needed = form->layout() ? form->layout()->totalHeightForWidth(width) : -1;
    form->resize(width, std::max(height, needed));
  };
}

// Texts that a language file may replace are shown as they are, never as markup.
Ui::TLabel* label(QWidget* parent, const char* name, const char* text, bool wrap = true) {
  auto* l = new Ui::TLabel(parent, name);
  l->setTextFormat(Qt::PlainText);
  l->setText(QString::fromUtf8(text));
  l->setWordWrap(wrap);
  return l;
}

Ui::TImage* picture(QWidget* parent) {
  auto* image = new Ui::TImage(parent, "Image1");
  image->setPicture(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
  image->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return image;
}

Ui::TButton* button(Ui::Form* form, const char* name, const char* text, Ui::ModalResult result) {
  auto* b = new Ui::TButton(form, name);
  b->setText(QString::fromUtf8(text));
  // Keeps a button from becoming the default merely by having the focus; the constructors pick the
  // default explicitly.
  b->setAutoDefault(false);
  b->setModalResult(result);
  return b;
}

// The picture on the left, the texts on the right, the buttons below at the right.
QVBoxLayout* frame(Ui::Form* form, Ui::TImage* image, const std::vector<Ui::TButton*>& buttons) {
  // Passing the form installs this as its layout, the one the show handler measures later.
  auto* outer = new QVBoxLayout(form);
  auto* top = new QHBoxLayout;
  top->addWidget(image, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  top->addLayout(texts, 1);
  outer->addLayout(top, 1);
  auto* row = new QHBoxLayout;
  // The stretch takes up the free width and so pushes the buttons to the right.
  row->addStretch(1);
  for (Ui::TButton* b : buttons) row->addWidget(b);
  outer->addLayout(row);
  return texts;
}

// Puts the line break only between names, so the text does not end in an empty line, and an empty
// list gives an empty text.
QString joinedLines(const std::vector<std::string>& files) {
  QString text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) text += QStringLiteral("\r\n");
    text += QString::fromStdString(files[i]);
  }
  return text;
}

template <class T>
void replace(QPointer<T>& global) {
  // Deleting clears the QPointer, so the global does not point to a dead form while the new one is
  // being built. On the first call it is null and the delete does nothing.
  delete global.data();
  global = new T;
}

}  // namespace

TBugAgentAutoErrorForm::TBugAgentAutoErrorForm(QWidget* parent) : Ui::Form("BugAgentAutoErrorForm", "TBugAgentAutoErrorForm", parent) {
  setUpDialog(this, 402, 190);
  Image1 = picture(this);
  Label1 = label(this, "Label1", "Internal error has been detected in the program:");
  // Stays empty until execute supplies the text of the current error.
  lblErrorText = label(this, "lblErrorText", "");
  Label3 = label(this, "Label3",
                 "Bug Agent can attempt to automatically email bug report to the developers for further "
                 "consideration. Or if you prefer you can send bug report manually via email (click on the middle "
                 "button for instructions)");
  Button1 = button(this, "Button1", "Ok, Send it", Ui::ModalResult::Yes);
  Button2 = button(this, "Button2", "I will send it myself", Ui::ModalResult::No);
  Button3 = button(this, "Button3", "Forget it", Ui::ModalResult::Cancel);
  Button3->setCancel(true);
  Button1->setDefault(true);
  QVBoxLayout* texts = frame(this, Image1, {Button1, Button2, Button3});
  for (Ui::TLabel* l : {Label1, lblErrorText, Label3}) texts->addWidget(l);
}

int TBugAgentAutoErrorForm::execute(const std::string& errorText) {
  lblErrorText->setText(QString::fromStdString(errorText));
  // The number goes to BugAgent::reportError unchanged, so the buttons' results must keep matching
  // its constants: 6 for sending, 7 for sending by hand. Anything else is treated as "Forget it".
  return static_cast<int>(showModal());
}

// Creates the shared controls but places none of them. The derived constructors do that, since
// their own labels go above, between and below these.
TBugAgentFileListForm::TBugAgentFileListForm(const char* name, const char* className, QWidget* parent)
    : Ui::Form(name, className, parent) {
  Image1 = picture(this);
  fileList = new Ui::TMemo(this, "fileList");
  fileList->setReadOnly(true);
  fileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps each path on one line, however long, so that a line always stands for one file.
  fileList->setLineWrapMode(QPlainTextEdit::NoWrap);
  Label5 = label(this, "Label5", "Please send an email to", false);
  Label6 = label(this, "Label6", kBugAgentManualAddress, false);
  // Works on a copy of the label's palette, so only the text colour changes.
  QPalette blue = Label6->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  Label6->setPalette(blue);
  Label6->setCursor(Qt::PointingHandCursor);
}

void TBugAgentFileListForm::execute(const std::vector<std::string>& files) {
  // Replaces the whole list, so nothing remains from an earlier report shown in the same form.
  fileList->setPlainText(joinedLines(files));
  showModal();
}

namespace {

QHBoxLayout* addressLine(Ui::TLabel* before, Ui::TLabel* address) {
  auto* line = new QHBoxLayout;
  line->addWidget(before);
  line->addWidget(address);
  // Keeps the address right beside the words before it instead of spreading the two over the
  // width.
  line->addStretch(1);
  return line;
}

}  // namespace

TBugAgentManualSendForm::TBugAgentManualSendForm(QWidget* parent)
    : TBugAgentFileListForm("BugAgentManualSendForm", "TBugAgentManualSendForm", parent) {
  setUpDialog(this, 377, 284);
  Label3 = label(this, "Label3",
                 "Bug Agent has compiled all neccessary information regarding this error to the following files:");
  lbl2 = label(this, "lbl2", kAttachText);
  Label1 = label(this, "Label1", kRecoverText);
  Button1 = button(this, "Button1", "OK", Ui::ModalResult::Ok);
  Button1->setDefault(true);
  // The order on screen comes from the additions below, not from the order in which the controls
  // were created.
  QVBoxLayout* texts = frame(this, Image1, {Button1});
  texts->addWidget(Label3);
  // Only the list has a stretch factor, so spare height goes to it and not to the labels.
  texts->addWidget(fileList, 1);
  texts->addLayout(addressLine(Label5, Label6));
  texts->addWidget(lbl2);
  texts->addWidget(Label1);
}

// Built like the manual-send dialog, with an opening text that says the sending failed.
TBugAgentCannotSendForm::TBugAgentCannotSendForm(QWidget* parent)
    : TBugAgentFileListForm("BugAgentCannotSendForm", "TBugAgentCannotSendForm", parent) {
  setUpDialog(this, 377, 287);
  Label1 = label(this, "Label1",
                 "Bug Agent could not send bug report automatically. All neccessary information regarding this "
                 "error has been compiled to the following files:");
  Label2 = label(this, "Label2", kAttachText);
  Label3 = label(this, "Label3", kRecoverText);
  Button4 = button(this, "Button4", "OK", Ui::ModalResult::Ok);
  Button4->setDefault(true);
  QVBoxLayout* texts = frame(this, Image1, {Button4});
  texts->addWidget(Label1);
  texts->addWidget(fileList, 1);
  texts->addLayout(addressLine(Label5, Label6));
  texts->addWidget(Label2);
  texts->addWidget(Label3);
}

TBugAgentTerminateAppForm::TBugAgentTerminateAppForm(QWidget* parent)
    : Ui::Form("BugAgentTerminateAppForm", "TBugAgentTerminateAppForm", parent) {
  setUpDialog(this, 377, 105);
  Image1 = picture(this);
  lblErrorText = label(this, "lblErrorText",
                       "Bug Agent is unable to safely recover from this error and continue execution of the "
                       "program. The application will be terminated now. ");
  Button4 = button(this, "Button4", "Terminate", Ui::ModalResult::Ok);
  Button4->setDefault(true);
  // The returned column is used directly, as there is just one text to place.
  frame(this, Image1, {Button4})->addWidget(lblErrorText);
}

void TBugAgentTerminateAppForm::execute() {
  QApplication::beep();
  showModal();
}

TBugAgentFinishedForm::TBugAgentFinishedForm(QWidget* parent) : Ui::Form("BugAgentFinishedForm", "TBugAgentFinishedForm", parent) {
  setUpDialog(this, 377, 119);
  Image1 = picture(this);
  lblMsg = label(this, "lblMsg", "");
  Button1 = button(this, "Button1", "OK", Ui::ModalResult::Ok);
  Button1->setDefault(true);
  // Made without the button helper because it has no modal result: a click runs the handler
  // instead of closing the dialog with an answer.
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Terminate!"));
  Button2->setAutoDefault(false);
  // With the form as context object, the connection ends when the form is deleted.
  QObject::connect(Button2, &QAbstractButton::clicked, this, [this] { Button2Click(); });
  frame(this, Image1, {Button1, Button2})->addWidget(lblMsg);
}

void TBugAgentFinishedForm::execute(const std::string& text) {
  lblMsg->setText(QString::fromStdString(text));
  showModal();
}

// Unlike exit, this runs no exit handlers or static destructors and flushes no stdio buffers, so
// unsaved data is lost. The execute call that shows the dialog does not return.
void TBugAgentFinishedForm::Button2Click() { ::_exit(255); }

void createBugAgentForms() {
  replace(BugAgentManualSendForm);
  replace(BugAgentAutoErrorForm);
  replace(BugAgentTerminateAppForm);
  replace(BugAgentCannotSendForm);
  replace(BugAgentFinishedForm);
}

// Leaves the pointers null, so a later dialog request builds the forms anew.
void destroyBugAgentForms() {
  delete BugAgentManualSendForm.data();
  delete BugAgentAutoErrorForm.data();
  delete BugAgentTerminateAppForm.data();
  delete BugAgentCannotSendForm.data();
  delete BugAgentFinishedForm.data();
}

namespace {

void ensureForms() {
  // One missing form is enough to rebuild all five, which also deletes those still there. A plain
  // pointer to a form must therefore not be kept across this call.
  if (!BugAgentManualSendForm || !BugAgentAutoErrorForm || !BugAgentTerminateAppForm || !BugAgentCannotSendForm ||
      !BugAgentFinishedForm)
    createBugAgentForms();
}

}  // namespace

int BugAgentFormDialogs::autoError(const std::string& errorText) {
  ensureForms();
  return BugAgentAutoErrorForm->execute(errorText);
}

void BugAgentFormDialogs::manualSend(const std::vector<std::string>& files) {
  ensureForms();
  BugAgentManualSendForm->execute(files);
}

void BugAgentFormDialogs::cannotSend(const std::vector<std::string>& files) {
  ensureForms();
  BugAgentCannotSendForm->execute(files);
}

void BugAgentFormDialogs::finished(const std::string& text) {
  ensureForms();
  BugAgentFinishedForm->execute(text);
}

// Does not need the forms, so it can still report a failure that happened while they were being
// created.
void BugAgentFormDialogs::errorBox(const std::string& text) {
  Ui::prompts().message(text, Ui::MessageKind::Error, Ui::mbOK);
}
