/*
 * Runs the update offer as one modal dialog whose panels replace each other while it stays open.
 * execute starts on pnlInfo and turns the modal result into an UpdateChoice; btnUpdateClick
 * downloads from within that modal run and moves on to pnlDone or pnlError. Ok comes from the done
 * panel's button, so the launcher is reached only after a completed download. The connection,
 * folders, key, launcher and closing step are replaceable functions, called at the moment they are
 * needed, so a replacement must be in place before that step.
 */
#include "UpdateForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ClientUpdate.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "SynchroLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TUpdateForm> UpdateForm;

namespace {

// The synchronisation layer's server connection; its socket is connected
// without a handshake when it is not.
class ServerChannel final : public ClientUpdate::Channel {
public:
  void write(const void* data, std::uint32_t n) override { connection().write(data, n); }
  void read(void* data, std::uint32_t n) override { connection().read(data, n); }

private:
  // Looks the connection up for every read and write, so no pointer is kept between calls. A
  // missing connection throws, which ends the download on the error panel; an existing but
  // unconnected one is connected first.
  static Transport::ServerConnection& connection() {
    Transport::ServerConnection* c = AppLogic::SynchroLogic::instance().connection();
    if (!c) throw Vexil::Exceptions::ExceptionBase("Not connected");
    if (!c->isConnected()) c->connect();
    return *c;
  }
};

// The line is passed as an argument and not as the format, so a percent sign in it is logged as it
// stands.
void auLog(const std::string& line) { VTRACE(1, "%s", line.c_str()); }

Ui::TLabel* wrapped(QWidget* parent, const char* name, const char* text) {
  auto* label = new Ui::TLabel(parent, name);
  label->setText(QString::fromUtf8(text));
  label->setWordWrap(true);
  return label;
}

Ui::TButton* updateFormButton(QWidget* parent, const char* name, const char* text, Ui::ModalResult result) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setModalResult(result);
  return b;
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace

TUpdateForm::TUpdateForm(QWidget* parent) : Ui::Form("UpdateForm", "TUpdateForm", parent) {
  setWindowTitle(QStringLiteral("AutoUpdate"));
  const auto panel = [this](const char* name) {
    auto* p = new Ui::TPanel(this, name);
    p->setFrameShape(QFrame::NoFrame);
    return p;
  };
  pnlInfo = panel("pnlInfo");
  Label1 = wrapped(pnlInfo, "Label1",
                   "The server software has been upgraded. TOLM:client must be also upgraded to be able to work with "
                   "server. TOLM:client can be automatically updated");
  // ModalResult::None keeps the dialog open on this click; the download then decides which panel
  // or result follows.
  btnUpdate = updateFormButton(pnlInfo, "btnUpdate", "Auto Update", Ui::ModalResult::None);
  btnUpdate->setDefault(true);
  QObject::connect(btnUpdate, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { btnUpdateClick(); }); });
  btnOffline = updateFormButton(pnlInfo, "btnOffline", "Work Offline", Ui::ModalResult::Yes);
  auto* info = new QVBoxLayout(pnlInfo);
  info->addWidget(Label1);
  info->addStretch(1);
  info->addLayout(buttonRow({btnUpdate, btnOffline}));

  pnlProgress = panel("pnlProgress");
  lblFileCount = new Ui::TLabel(pnlProgress, "lblFileCount");
  lblFileCount->setText(QStringLiteral("Downloading %d of %d"));
  lblFileName = new Ui::TLabel(pnlProgress, "lblFileName");
  lblFileName->setText(QStringLiteral("File %s"));
  ProgressBar = new QProgressBar(pnlProgress);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  auto* progress = new QVBoxLayout(pnlProgress);
  progress->addWidget(lblFileCount);
  progress->addWidget(lblFileName);
  progress->addWidget(ProgressBar);
  progress->addStretch(1);

  pnlDone = panel("pnlDone");
  Label2 = wrapped(pnlDone, "Label2",
                   "AutoUpdate finished downloading necessary files from server. TOLM:client must be restarted to "
                   "apply update. If you choose to not restart TOLM:client now update will be applied next time you "
                   "log in to TOLM:client.");
  Button1 = updateFormButton(pnlDone, "Button1", "Restart Now", Ui::ModalResult::Ok);
  Button1->setDefault(true);
  Button2 = updateFormButton(pnlDone, "Button2", "Work Offline", Ui::ModalResult::Yes);
  auto* done = new QVBoxLayout(pnlDone);
  done->addWidget(Label2);
  done->addStretch(1);
  done->addLayout(buttonRow({Button1, Button2}));

  pnlError = panel("pnlError");
  Label3 = wrapped(pnlError, "Label3", "Error");
  Button4 = updateFormButton(pnlError, "Button4", "Work Offline", Ui::ModalResult::Yes);
  Button4->setDefault(true);
  auto* error = new QVBoxLayout(pnlError);
  error->addWidget(Label3);
  error->addStretch(1);
  error->addLayout(buttonRow({Button4}));

  auto* stack = new QVBoxLayout(this);
  for (Ui::TPanel* p : {pnlInfo, pnlProgress, pnlDone, pnlError}) {
    stack->addWidget(p);
    p->hide();
  }
  // Only the width is fixed, so showPanel can still fit the height to the panel on show.
  setFixedWidth(420);

  // The explicit return type keeps this a reference to the Channel base. The static object
  // outlives the call, as the download goes on using the reference after the lambda has returned.
  ChannelSource = []() -> ClientUpdate::Channel& {
    static ServerChannel channel;
    return channel;
  };
  FoldersSource = [] { return ClientUpdate::Folders::ofThisProgram(); };
  KeySource = [] { return ClientUpdate::releaseKey(); };
  // Asks FoldersSource when launched, not now, so a replaced FoldersSource serves both the
  // download and the launch.
  Launch = [this] { return ClientUpdate::launch(FoldersSource(), ClientUpdate::processSpawner(), &auLog); };
  CloseClient = [] {
    // As the user closing the main window, once this offer has ended.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("MainForm")) QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
  };
}

TUpdateForm::~TUpdateForm() = default;

// Visibility changes before adjustSize because hidden widgets take no room in the layout; the
// dialog then shrinks or grows to the one visible panel.
void TUpdateForm::showPanel(Ui::TPanel* panel) {
  for (Ui::TPanel* p : {pnlInfo, pnlProgress, pnlDone, pnlError}) p->setVisible(p == panel);
  adjustSize();
}

// Starts again at pnlInfo, so a panel left over from an earlier run does not show. Yes comes from
// the offline buttons and from a refused download. Ok launches first and closes the client only if
// that succeeded; a failed launch counts as WorkOffline and leaves the main window open. Other
// results, such as the close box, give Closed.
AppLogic::UpdateChoice TUpdateForm::execute() {
  showPanel(pnlInfo);
  switch (showModal()) {
    case Ui::ModalResult::Yes:
      auLog("AUP: Staying offline. AutoUpdate will be done later");
      return AppLogic::UpdateChoice::WorkOffline;
    case Ui::ModalResult::Ok:
      auLog("AUP: Runnig AutoUpdate...");
      if (!Launch()) return AppLogic::UpdateChoice::WorkOffline;
      CloseClient();
      return AppLogic::UpdateChoice::UpdateStarted;
    default: return AppLogic::UpdateChoice::Closed;
  }
}

void TUpdateForm::btnUpdateClick() {
  showPanel(pnlProgress);
  ClientUpdate::Progress progress;
  progress.log = &auLog;
  // The index i counts from 0, so the first of three files is shown with the numbers 1 and 3.
  progress.file = [this](int i, int n, const std::string& name, std::int32_t size) {
    ProgressBar->setValue(0);
    lblFileCount->setText(QString::fromStdString(Texts::formatMessage(191, {std::to_string(i + 1), std::to_string(n)})));
    // An empty file gets a maximum of 1, since a range of 0 to 0 would turn the bar into a busy
    // indicator.
    ProgressBar->setMaximum(std::max<std::int32_t>(size, 1));
    lblFileName->setText(QString::fromStdString(Texts::formatMessage(192, {name})));
    // Paints at once, without waiting for control to return to the event loop from this click
    // handler.
    repaint();
  };
  // QProgressBar ignores values above its maximum, so a larger count is cut to it: 1200 bytes
  // against a maximum of 1000 sets 1000 and fills the bar.
  progress.bytes = [this](std::int64_t done) { ProgressBar->setValue(int(std::min<std::int64_t>(done, ProgressBar->maximum()))); };
  try {
    const ClientUpdate::Outcome outcome =
        ClientUpdate::download(ChannelSource(), FoldersSource(), progress, KeySource());
    if (outcome == ClientUpdate::Outcome::Refused) {
      // With pnlProgress hidden no panel is visible behind the message. The Yes result then ends
      // the dialog, and execute answers WorkOffline as if the user had chosen it.
      pnlProgress->hide();
      AppLogic::AppHost::current().message(190, Texts::msg(190), AppLogic::BoxKind::Error, AppLogic::btOk);
      setModalResult(Ui::ModalResult::Yes);
      return;
    }
    showPanel(pnlDone);
  } catch (const std::exception&) {
    // The reason goes to the error box of the exception handler.
    showPanel(pnlError);
    // Goes on to the guarded call around the click. The dialog stays open on pnlError, whose
    // button gives Yes and so WorkOffline.
    throw;
  }
}
