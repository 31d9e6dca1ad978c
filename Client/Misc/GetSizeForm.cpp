#include "GetSizeForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TGetSizeForm::TGetSizeForm(QWidget* parent) : Ui::Form("TGetSizeForm", parent) {
  setObjectName("GetSizeForm");
  setWindowTitle("Size...");
  setFixedSize(210, 103);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  Label1 = new QLabel("Project Info Form Width:", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 12, 140, 16);
  WidthEdit = new QLineEdit(this);
  WidthEdit->setObjectName("WidthEdit");
  WidthEdit->setGeometry(152, 10, 50, 21);
  Label2 = new QLabel("Project Info Form Height:", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 40, 140, 16);
  HeightEdit = new QLineEdit(this);
  HeightEdit->setObjectName("HeightEdit");
  HeightEdit->setGeometry(152, 38, 50, 21);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(32, 70, 70, 25);
  Button1->setDefault(true);
  Button1->setAutoDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(110, 70, 70, 25);
  Button2->setAutoDefault(false);
  setButtonResult(Button1, Ui::ModalResult::Ok);
  setButtonResult(Button2, Ui::ModalResult::Cancel);
}
