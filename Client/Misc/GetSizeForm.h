// TGetSizeForm: the small modal prompt for a width and a height in pixels
// (the detail page designer's page size).
#pragma once

#include "Ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TGetSizeForm : public Ui::Form {
public:
  explicit TGetSizeForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* WidthEdit;
  QLabel* Label2;
  QLineEdit* HeightEdit;
  QPushButton* Button1;
  QPushButton* Button2;
};
