// Buttons and choices: button, bitmap button, check box, radio button, group
// box and radio group.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

#include "ModalResult.h"

class QButtonGroup;
class QGridLayout;

namespace Ui {

class TButton : public QPushButton {
public:
  TButton(QWidget* parent, std::string_view name, const char* className = "TButton");
  // A result other than None closes the form that holds the button when clicked.
  void setModalResult(ModalResult r) { fModalResult = r; }
  ModalResult modalResult() const { return fModalResult; }
  // The cancel button answers Escape (the form's own Escape gives Cancel).
  void setCancel(bool on) { fCancel = on; }
  bool cancel() const { return fCancel; }

private:
  ModalResult fModalResult = ModalResult::None;
  bool fCancel = false;
};

class TBitBtn : public TButton {
public:
  TBitBtn(QWidget* parent, std::string_view name, const char* className = "TBitBtn");
};

class TCheckBox : public QCheckBox {
public:
  TCheckBox(QWidget* parent, std::string_view name, const char* className = "TCheckBox");
};

class TRadioButton : public QRadioButton {
public:
  TRadioButton(QWidget* parent, std::string_view name, const char* className = "TRadioButton");
};

class TGroupBox : public QGroupBox {
public:
  TGroupBox(QWidget* parent, std::string_view name, const char* className = "TGroupBox");
};

// A framed set of exclusive choices laid out in columns; ItemIndex -1 = none.
class TRadioGroup : public QGroupBox {
public:
  TRadioGroup(QWidget* parent, std::string_view name, const char* className = "TRadioGroup");

  void setItems(const QStringList& items);
  QStringList items() const;
  int itemCount() const { return static_cast<int>(fButtons.size()); }
  QString item(int i) const;
  void setItem(int i, const QString& text);
  int itemIndex() const;
  void setItemIndex(int i);
  int columns() const { return fColumns; }
  void setColumns(int n);
  QRadioButton* button(int i) const;

  std::function<void()> OnClick;

private:
  void relayout();

  QButtonGroup* fGroup;
  QGridLayout* fGrid;
  std::vector<QRadioButton*> fButtons;
  int fColumns = 1;
};

}  // namespace Ui
