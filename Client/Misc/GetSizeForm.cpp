/*
 * Lays out a fixed-size dialog of two labelled edits with an OK and a Cancel button. It neither
 * fills, reads nor checks the edits; that is left to the caller, through the public members and
 * the modal result.
 */
#include "GetSizeForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

TGetSizeForm::TGetSizeForm(QWidget* parent) : Ui::Form("GetSizeForm", "TGetSizeForm", parent) {
  setWindowTitle("Size...");
  setFixedSize(210, 103);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText("Project Info Form Width:");
  Label1->setGeometry(8, 12, 140, 16);
  WidthEdit = new Ui::TEdit(this, "WidthEdit");
  WidthEdit->setGeometry(152, 10, 50, 21);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText("Project Info Form Height:");
  Label2->setGeometry(8, 40, 140, 16);
  HeightEdit = new Ui::TEdit(this, "HeightEdit");
  HeightEdit->setGeometry(152, 38, 50, 21);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText("OK");
  Button1->setGeometry(32, 70, 70, 25);
  Button1->setDefault(true);
  Button1->setAutoDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText("Cancel");
  Button2->setGeometry(110, 70, 70, 25);
  // In a Qt dialog an auto-default button becomes the default while it has the focus; with this
  // off, Return still means OK when Cancel is focused.
  Button2->setAutoDefault(false);
  setButtonResult(Button1, Ui::ModalResult::Ok);
  setButtonResult(Button2, Ui::ModalResult::Cancel);
}
