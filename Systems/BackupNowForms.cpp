// The immediate backup: the dialog that names the file on the server
// machine, and the window with the running banner while the server works.
#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "BackupDialogs.h"
#include "BackupPaths.h"
#include "BegStr.h"
#include "HandlerGuard.h"
#include "MonitorMessages.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/WaitCursor.h"

namespace Systems {

using Monitor::guard;

TBackupNowForm::TBackupNowForm(QWidget* parent) : Ui::Form("BackupNowForm", "TBackupNowForm", parent) {
  setWindowTitle(QStringLiteral("Backup"));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("Backup Directory:"));
  Edit1 = new Ui::TEdit(this, "Edit1");
  // The folder is on the server machine, so it comes from the chooser and cannot be typed here.
  Edit1->setReadOnly(true);
  BrowseBtn = new Ui::TButton(this, "BrowseBtn");
  BrowseBtn->setText(QStringLiteral("Browse..."));
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("Backup File Name:"));
  Edit2 = new Ui::TEdit(this, "Edit2");
  OKBtn = new Ui::TButton(this, "OKBtn");
  // OK has no modal result of its own; OKBtnClick sets it once a path could be made.
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  CancelBtn->setCancel(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(Edit1, 1, 0);
  grid->addWidget(BrowseBtn, 1, 1);
  grid->addWidget(Label2, 2, 0, 1, 2);
  grid->addWidget(Edit2, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  grid->setRowStretch(4, 1);
  grid->addLayout(buttons, 5, 0, 1, 2);
  resize(380, 170);

  QObject::connect(BrowseBtn, &QPushButton::clicked, this, guard([this] { BrowseBtnClick(); }));
  QObject::connect(OKBtn, &QPushButton::clicked, this, guard([this] { OKBtnClick(); }));
}

// A missing chooser or a cancelled choice changes nothing. After a choice the focus moves to the
// file name, the next thing to enter.
void TBackupNowForm::BrowseBtnClick() {
  if (!fChooser || fChooser->showModal() != Ui::ModalResult::Ok) return;
  Edit1->setText(fChooser->NameEdit->text());
  Edit2->setFocus();
}

void TBackupNowForm::OKBtnClick() {
  // Without a path the message appears and the dialog stays open, with fPath unchanged.
  const std::optional<std::string> path = backupNowPath(Edit1->text().toStdString(), Edit2->text().toStdString());
  if (!path) {
    Ui::prompts().message(Monitor::getMessage(Monitor::msgFileNameMissing), Ui::MessageKind::Information, Ui::mbOK);
    return;
  }
  Edit2->setText(QString::fromStdString(trimBlanks(Edit2->text().toStdString())));
  // The path is stored before the dialog ends, because runBackupNow reads it through backupPath()
  // as soon as showModal() returns Ok.
  fPath = *path;
  setModalResult(Ui::ModalResult::Ok);
}

TBackupProgresForm::TBackupProgresForm(QWidget* parent)
    : Ui::Form("BackupProgresForm", "TBackupProgresForm", parent) {
  setWindowTitle(QStringLiteral("Backuping..."));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  Image1 = new Ui::TLabel(this, "Image1");
  Image1->setPixmap(QPixmap::fromImage(Monitor::programPicture(32)));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("Backuping All Projects"));
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setMinimumHeight(22);
  auto* fill = new QVBoxLayout(Panel1);
  fill->setContentsMargins(1, 1, 1, 1);

  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Image1);
  top->addWidget(Label1, 1);
  column->addLayout(top);
  column->addWidget(Panel1);
  resize(320, 100);
  // Held in a public function object so the pause can be replaced; an empty one makes start() skip
  // it.
  sleep = [](int ms) {
    // The banner's timer keeps running during the pause.
    QEventLoop loop;
    // The timer ends the local loop after the given time; without it exec() would not return.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Clicks and keys are held back during the pause, so the user cannot start something else from
    // inside this nested loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  };
}

// Covers a window destroyed without a close. The banner goes here, before the base class deletes
// Panel1; after formClose the pointer is null and nothing happens.
TBackupProgresForm::~TBackupProgresForm() { delete fBanner; }

void TBackupProgresForm::start() {
  // Removes a banner left by an earlier start that was not followed by a close.
  delete fBanner;
  fBanner = new TBegStr(Panel1);
  Panel1->layout()->addWidget(fBanner->widget());
  showForm();
  // repaint() draws at once, where update() would wait for the event loop, so the texts are
  // visible before the work begins.
  Label1->repaint();
  Panel1->repaint();
  fBanner->startAnimation();
  if (sleep) sleep(1000);
}

// Stops the animation before the banner is deleted. The pointer is then cleared, so that neither
// the destructor nor the next start() deletes it again.
void TBackupProgresForm::formClose(Ui::CloseAction& action) {
  if (fBanner) {
    fBanner->stopAnimation();
    delete fBanner;
    fBanner = nullptr;
  }
  Ui::Form::formClose(action);
}

// Runs the steps in a fixed order: ask for the path, show the progress window, send the request,
// close the window, report the result.
void runBackupNow(TBackupNowForm& dialog, TBackupProgresForm& progress, Monitor::ControlClient& client) {
  if (dialog.showModal() != Ui::ModalResult::Ok) return;
  progress.start();
  bool done = false;
  {
    // The inner block ends the wait cursor with the request, before the message box asks for a
    // click.
    Ui::WaitCursor wait;
    done = client.backupNow(dialog.backupPath());
  }
  // The progress window stays on top of others, so it is closed before the message, which it could
  // otherwise cover.
  progress.close();
  // On failure the connection is checked after the request, so the text can take account of a
  // connection lost during the backup.
  if (done)
    Ui::prompts().message(Monitor::getMessage(Monitor::msgBackupComplete), Ui::MessageKind::Information, Ui::mbOK);
  else
    Ui::prompts().message(backupFailureText(Monitor::getMessage(Monitor::msgBackupFailure), client.isConnected()),
                          Ui::MessageKind::Error, Ui::mbOK);
}

}  // namespace Systems
