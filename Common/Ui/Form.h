// Base of the client's forms: modal results, Show and ShowModal, the show and
// close hooks of the window library, the owner of the form's named components,
// and captions translated by control name through the translator that the
// language file installs (Translation.h).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "ModalResult.h"
#include "Translation.h"

class QAbstractButton;

namespace Ui {

enum class CloseAction { None, Hide, Free, Minimize };

class Form : public QDialog {
public:
  // name: the form's name as the language file knows it (its section);
  // className: its exact class name for lookups by class.
  explicit Form(const char* name, QWidget* parent = nullptr);
  Form(const char* name, const char* className, QWidget* parent);
  ~Form() override;

  // Modal: runs until a modal result is set or the form is closed (Cancel).
  ModalResult showModal();
  // Modeless.
  void showForm();

  ModalResult modalResult() const { return fModalResult; }
  // A result other than None closes a modal form.
  void setModalResult(ModalResult r);
  // Clicking the button sets the result.
  void setButtonResult(QAbstractButton* button, ModalResult r);

  // Replaces the form's title and its components' texts by name (see
  // translateForm), and the texts of plain named Qt labels, buttons, group
  // boxes and actions. Runs once before the first show.
  void translateCaptions();

  std::function<void()> OnShow;
  std::function<void(CloseAction&)> OnClose;
  std::function<bool()> OnCloseQuery;

protected:
  virtual void formShow();
  virtual void formClose(CloseAction& action);
  virtual bool formCloseQuery();

  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  ModalResult fModalResult = ModalResult::None;
  bool fTranslated = false;
};

}  // namespace Ui
