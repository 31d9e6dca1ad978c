/*
 * Keeps a small progress window alive around a print loop: the constructor builds and shows it,
 * showPage() updates the label, and done() ends it. Label changes are painted with repaint(),
 * since a queued update would wait for the event loop. Closing goes through formClose(), which has
 * the form free itself, so the caller does not delete it after done().
 */
#include "PrintingProgressForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "BegStr.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

TPrintingProgressForm::TPrintingProgressForm(QWidget* owner)
    : Ui::Form("PrintingProgressForm", "TPrintingProgressForm", owner) {
  setWindowTitle(QStringLiteral("Printing Progress"));
  // Fixed border with no border icons: the window cannot be closed by hand.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  ProgressLabel = new Ui::TLabel(this, "ProgressLabel");
  ProgressLabel->setText(QStringLiteral("Page: 0"));
  BegStrPanel = new Ui::TPanel(this, "BegStrPanel");
  BegStrPanel->setFrameShape(QFrame::Panel);
  BegStrPanel->setFrameShadow(QFrame::Sunken);
  auto* fill = new QVBoxLayout(BegStrPanel);
  fill->setContentsMargins(1, 1, 1, 1);
  fBanner = new TBegStr(BegStrPanel);
  fill->addWidget(fBanner->widget());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 8);
  column->addWidget(ProgressLabel);
  column->addWidget(BegStrPanel, 1);
  setFixedSize(142, 70);
  // Needs the fixed size set above: on a 1920 x 1080 screen the centre (959, 539) less (71, 35)
  // puts the corner at (888, 504).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
  fBanner->startAnimation();
  showForm();
  // The first frame at once: the print loop may not let the timer run.
  fBanner->tick();
}

// The banner goes first, while the panel holding its widget still exists; the base destructor
// removes the child widgets later.
TPrintingProgressForm::~TPrintingProgressForm() {
  if (fBanner) fBanner->stopAnimation();
  delete fBanner;
}

void TPrintingProgressForm::showPage(int page) {
  ProgressLabel->setText(QStringLiteral("Page: ") + QString::number(page));
  ProgressLabel->repaint();
}

void TPrintingProgressForm::done() {
  ProgressLabel->setText(QStringLiteral("Done"));
  ProgressLabel->repaint();
  // Stop before close(), because fBanner may not outlive it.
  fBanner->stopAnimation();
  close();
}

void TPrintingProgressForm::formShow() {
  Ui::Form::formShow();
  repaint();
}

void TPrintingProgressForm::formClose(Ui::CloseAction& action) {
  Ui::Form::formClose(action);
  action = Ui::CloseAction::Free;
}
