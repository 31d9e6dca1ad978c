/*
 * Runs dialogs on top of QDialog. A button result or a close by the user ends in done(), which
 * asks the close hooks and records the result that showModal() returns once exec() is over.
 * Captions are translated by whichever of showModal(), showForm() and showEvent() comes first.
 */
#include "Form.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>

#include "Components.h"

namespace Ui {

namespace {

// The translator works on a copy, so text is unchanged when this returns false.
bool translated(std::string_view form, const QString& control, QString& text) {
  const CaptionTranslator& translator = captionTranslator();
  if (!translator || control.isEmpty()) return false;
  std::string s = text.toStdString();
  std::string name = control.toStdString();
  if (!translator(form, name, s)) return false;
  text = QString::fromStdString(s);
  return true;
}

}  // namespace

Form::Form(const char* name, QWidget* parent) : Form(name, "TForm", parent) {}

Form::Form(const char* name, const char* className, QWidget* parent) : QDialog(parent) {
  makeComponentOwner(this);
  nameComponent(this, name ? name : "", className);
}

Form::~Form() = default;

ModalResult Form::showModal() {
  // Drops the result of an earlier run, and one set while the form was hidden.
  fModalResult = ModalResult::None;
  translateCaptions();
  exec();
  if (fModalResult == ModalResult::None) fModalResult = ModalResult::Cancel;
  return fModalResult;
}

void Form::showForm() {
  translateCaptions();
  setModal(false);
  show();
}

void Form::setModalResult(ModalResult r) {
  fModalResult = r;
  if (r != ModalResult::None && isVisible()) done(static_cast<int>(r));
}

void Form::setButtonResult(QAbstractButton* button, ModalResult r) {
  QObject::connect(button, &QAbstractButton::clicked, this, [this, r] { setModalResult(r); });
}

void Form::translateCaptions() {
  if (fTranslated) return;
  // One-shot: controls created after this call are not translated by a later one.
  fTranslated = true;
  std::string form = objectName().toStdString();
  QString text = windowTitle();
  if (translated(form, objectName(), text)) setWindowTitle(text);
  for (QWidget* w : findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // Named components follow the class rules of translateForm below.
    if (name.isEmpty() || !componentClassName(w).empty()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
      if (translated(form, name, text)) label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
      if (translated(form, name, text)) button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      text = group->title();
      if (translated(form, name, text)) group->setTitle(text);
    }
  }
  // Actions without a name are turned away inside translated().
  for (QAction* a : findChildren<QAction*>()) {
    if (!componentClassName(a).empty()) continue;
    text = a->text();
    if (translated(form, a->objectName(), text)) a->setText(text);
  }
  translateForm(this, captionTranslator());
}

void Form::formShow() {
  if (OnShow) OnShow();
}

void Form::formClose(CloseAction& action) {
  if (OnClose) OnClose(action);
}

bool Form::formCloseQuery() { return OnCloseQuery ? OnCloseQuery() : true; }

void Form::showEvent(QShowEvent* event) {
  translateCaptions();
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimised window is restored,
  // and must not raise OnShow again.
  if (!event->spontaneous()) formShow();
}

void Form::done(int result) {
  // The close hook may change this default. A refused query skips the hook and counts as None.
  CloseAction action = CloseAction::Hide;
  if (formCloseQuery()) formClose(action);
  else action = CloseAction::None;
  if (action == CloseAction::None) {
    // Clears the result that setModalResult() stored before the refusal; the form stays open
    // because QDialog::done() is not reached.
    fModalResult = ModalResult::None;
    return;
  }
  // 0 is QDialog's Rejected.
  fModalResult = result == 0 ? ModalResult::Cancel : static_cast<ModalResult>(result);
  QDialog::done(result);
  // Deferred because showModal() still reads fModalResult after exec() returns. Minimize gets no
  // case of its own and ends the dialog as Hide does.
  if (action == CloseAction::Free) deleteLater();
}

}  // namespace Ui
