/*
 * Builds a fixed question dialog with an icon, a text and two buttons. No handlers are needed,
 * since each button carries its own modal result.
 */
#include "NeedOnlineForm.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TNeedOnlineForm> NeedOnlineForm;

TNeedOnlineForm::TNeedOnlineForm(QWidget* parent) : Ui::Form("NeedOnlineForm", "TNeedOnlineForm", parent) {
  setWindowTitle(QStringLiteral("Data not available offline"));
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32).toImage());
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral(
      "The required data is not available or the requested operation cannot be performed offline. Click Connect "
      "to continue or Stay Offline to cancel this operation."));
  Label1->setWordWrap(true);
  // The text wraps, so this minimum gives it a sensible width; the height then follows from the
  // wrapped lines.
  Label1->setMinimumWidth(340);
  btnConnect = new Ui::TButton(this, "btnConnect");
  btnConnect->setText(QStringLiteral("&Connect"));
  // Enter chooses Connect, while Escape, through setCancel below, chooses to stay offline.
  btnConnect->setDefault(true);
  btnConnect->setModalResult(Ui::ModalResult::Ok);
  btnOffline = new Ui::TButton(this, "btnOffline");
  btnOffline->setText(QStringLiteral("&Stay Offline"));
  btnOffline->setCancel(true);
  btnOffline->setModalResult(Ui::ModalResult::Cancel);

  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addSpacing(10);
  top->addWidget(Label1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnConnect);
  buttons->addWidget(btnOffline);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addSpacing(8);
  column->addLayout(buttons);
  // The window takes its size from the layout and can't be resized by the user, so a longer text
  // makes the dialog grow.
  column->setSizeConstraint(QLayout::SetFixedSize);
}
