// The forms of the script demo: a frame with one MDI child, a modal form and
// message boxes, named as the client names its forms and controls. What the
// user does shows on standard output, one "demo:" line each.
#pragma once

#include <QMainWindow>

#include "Ui/Form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ScriptDemo {

void say(const QString& line);

class TOptionsForm final : public Ui::Form {
public:
  explicit TOptionsForm(QWidget* parent);
  QLineEdit* NameEdit;
};

class TChildForm final : public QWidget {
public:
  TChildForm();
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QComboBox* ComboBox1;
  QLabel* ResultLabel;

private:
  void CountBtnClick();
};

class TMainForm final : public QMainWindow {
public:
  TMainForm();
  // Opens the modal form and asks the questions at once, for the run without
  // a script, then closes.
  void askEverythingAndClose();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void OptionsActionExecute();
  void AboutActionExecute();

  TChildForm* fChild;
  QString fName;
};

}  // namespace ScriptDemo
