// Base of the client's forms: modal results, Show and ShowModal, the show and
// close hooks of the window library, and captions translated by control name
// through a hook that the language file fills.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "ModalResult.h"

class QAbstractButton;

namespace Ui {

enum class CloseAction { None, Hide, Free, Minimize };

// Answers the translated text of (form name, control name); returns false to
// keep the designed text.
using CaptionTranslator =
    std::function<bool(std::string_view form, std::string_view control, std::string& text)>;
void setCaptionTranslator(CaptionTranslator translator);

class Form : public QDialog {
public:
  // name: the form's class name as the language file knows it.
  explicit Form(const char* name, QWidget* parent = nullptr);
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

  // Replaces captions, labels, button and action texts, and the form's title,
  // by control name (the widget's object name). Runs once before the first show.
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
