/*
 * Builds the options dialog page by page and moves settings between its widgets and OptionsModel.
 * formShow fills the widgets through loadOptions; OK gathers them with fields and passes them to
 * OptionsModel::store, which may refuse with a message. Colours, fonts and the three grid switches
 * take another path: their handlers write to the profile at once through atOnce, without waiting
 * for OK, and the Cancel button here only closes the dialog. The storage objects are requested
 * from TargetsSource whenever they are needed and may be null.
 */
#include "OptionsForm.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "AppHost.h"
#include "AppOptions.h"
#include "DisplayOptions.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

QPointer<TOptionsForm> OptionsForm;

namespace {

// The position in this array is the state's number. The same index selects the panels TP and Gp,
// the button names and the stored colours, so the order must not change on its own.
const char* const kStateLabels[8] = {"In Planning:", "Not Started:", "Not Started (Late Starting):", "In Progress:",
                                     "In Progress (Late Ending):", "Completed:", "Completed (late):",
                                     "Have Sub Tasks:"};
// The names don't run in sequence; what counts is that entry i belongs to state i.
const char* const kGanttButtons[8] = {"Button6", "Button7", "Button8", "Button11",
                                      "Button2", "Button3", "Button4", "Button5"};
const char* const kTreeButtons[8] = {"Button15", "Button16", "Button17", "Button18",
                                     "Button19", "Button20", "Button21", "Button22"};

// Digits and control keys only.
class DigitsOnly final : public QObject {
public:
  using QObject::QObject;
  // Returning true swallows the key press. The letter "a" is printable and no digit, so it is
  // dropped; Backspace yields a control character and arrow keys yield no text, so both pass. Only
  // key presses are examined, which leaves text set by code unaffected.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const QString text = static_cast<QKeyEvent*>(event)->text();
    return !text.isEmpty() && text[0].isPrint() && !text[0].isDigit();
  }
};

// An empty name or a height of 0 counts as not set and leaves the default of Ui::Font in place.
// Style and colour are taken over in either case.
Ui::Font fontOf(const DisplayFont& stored) {
  Ui::Font f;
  const FontDescription d = stored.font();
  if (!d.name.empty()) f.name = d.name;
  if (d.height != 0) f.height = d.height;
  f.style = d.style;
  f.color = stored.colour;
  return f;
}

QFont qFontOf(const Ui::Font& f) {
  QFont q(QString::fromStdString(f.name));
  // QFont accepts only point sizes above 0, hence the lower limit of 1. The colour is lost in this
  // conversion, as a QFont has none.
  q.setPointSize(std::max(1, f.size()));
  q.setBold(f.style & Ui::fsBold);
  q.setItalic(f.style & Ui::fsItalic);
  q.setUnderline(f.style & Ui::fsUnderline);
  q.setStrikeOut(f.style & Ui::fsStrikeOut);
  return q;
}

}  // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : Ui::Form("OptionsForm", "TOptionsForm", parent) {
  setWindowTitle(QStringLiteral("Options"));
  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  // The builders parent their sheets to PageControl1, so it has to exist first, and the order of
  // the calls gives the order of the tabs.
  buildPreferences();
  buildDisplay();
  buildDialogs();
  buildNetwork();
  buildAdvanced();
  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  // OK has a handler instead of a fixed modal result, because storing can fail and the dialog must
  // then stay open.
  QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { OkBtnClick(); }); });
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  HelpBtn = new Ui::TButton(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("&Help"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* column = new QVBoxLayout(this);
  column->addWidget(PageControl1);
  column->addLayout(buttons);
}

// ---- building ----

namespace {

Ui::TCheckBox* checkBox(QWidget* parent, const char* name, const char* text) {
  auto* box = new Ui::TCheckBox(parent, name);
  box->setText(QString::fromUtf8(text));
  return box;
}

// Creates the edit and its arrows as a pair: the edit is returned, the arrows come back through
// the reference. The range belongs to the arrows; the typed text is not checked here.
Ui::TEdit* numberEdit(QWidget* parent, const char* name, Ui::TUpDown*& upDown, const char* upDownName, int min,
                      int max) {
  auto* edit = new Ui::TEdit(parent, name);
  edit->setFixedWidth(64);
  upDown = new Ui::TUpDown(parent, upDownName);
  upDown->setRange(min, max);
  upDown->setAssociate(edit);
  return edit;
}

// The row holds the edit, the arrows, a gap and a stretch at positions 0 to 3. Callers depend on
// this: after inserting a widget at 0 the stretch is at 4, so inserting at 4 puts the unit text
// right after the gap.
QHBoxLayout* spinRow(Ui::TEdit* edit, Ui::TUpDown* upDown) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(edit);
  row->addWidget(upDown);
  row->addSpacing(4);
  row->addStretch(1);
  return row;
}

}  // namespace

void TOptionsForm::buildPreferences() {
  PreferencesSheet = new Ui::TTabSheet(PageControl1, "PreferencesSheet");
  PreferencesSheet->setCaption(QStringLiteral("Preferences"));
  QWidget* page = PreferencesSheet;
  AutoRefreshProjOnOpen = checkBox(page, "AutoRefreshProjOnOpen", "Automatically refresh project from server on open.");
  AutoRefreshOrgStruct = checkBox(page, "AutoRefreshOrgStruct", "Automatically refresh organization structure.");
  AutoRefreshTodo = checkBox(page, "AutoRefreshTodo", "Automatically refresh Todo on open.");
  ReloadlastprojChB = checkBox(page, "ReloadlastprojChB", "Save work space and Reload it on open.");
  AutoRefreshReports = checkBox(page, "AutoRefreshReports", "Automatically refresh  on report runing.");
  RefreshNminutesCB = checkBox(page, "RefreshNminutesCB", "Automatically refresh views from server every");
  RefreshMinEdit = numberEdit(page, "RefreshMinEdit", UpDown5, "UpDown5", 1, 1000);
  RefreshMinEdit->setText(QStringLiteral("1"));
  auto* minutes = new Ui::TLabel(page, "Label21");
  minutes->setText(QStringLiteral("minutes."));
  auto* online = new Ui::TGroupBox(page, "GroupBox1");
  online->setTitle(QStringLiteral("Online Options"));
  CheckBox1 = checkBox(online, "CheckBox1", "Always ask before connecting");
  GoOffline = checkBox(online, "GoOffline", "Go OffLine after");
  OnLineEdit = numberEdit(online, "OnLineEdit", UpDown1, "UpDown1", 1, 32000);
  // The filter is a child of the edit it watches and is deleted together with it.
  OnLineEdit->installEventFilter(new DigitsOnly(OnLineEdit));
  auto* seconds = new Ui::TLabel(online, "OnlineLabel");
  seconds->setText(QStringLiteral("(sec.) of  inactivity"));

  auto* refreshRow = spinRow(RefreshMinEdit, UpDown5);
  refreshRow->insertWidget(0, RefreshNminutesCB);
  refreshRow->insertWidget(4, minutes);
  auto* offlineRow = spinRow(OnLineEdit, UpDown1);
  offlineRow->insertWidget(0, GoOffline);
  offlineRow->insertWidget(4, seconds);
  auto* onlineColumn = new QVBoxLayout(online);
  onlineColumn->addWidget(CheckBox1);
  onlineColumn->addLayout(offlineRow);
  auto* column = new QVBoxLayout(page);
  for (QWidget* w : {static_cast<QWidget*>(AutoRefreshProjOnOpen), static_cast<QWidget*>(AutoRefreshOrgStruct),
                     static_cast<QWidget*>(AutoRefreshTodo), static_cast<QWidget*>(ReloadlastprojChB),
                     static_cast<QWidget*>(AutoRefreshReports)})
    column->addWidget(w);
  column->addLayout(refreshRow);
  column->addWidget(online);
  column->addStretch(1);
  // QCheckBox::clicked comes from the user's action and not from setChecked. For this reason
  // loadOptions calls these two handlers itself after filling the boxes.
  QObject::connect(GoOffline, &QCheckBox::clicked, this, [this] { GoOfflineClick(); });
  QObject::connect(RefreshNminutesCB, &QCheckBox::clicked, this, [this] { RefreshNminutesCBClick(); });
}

void TOptionsForm::buildDisplay() {
  DisplaySheet = new Ui::TTabSheet(PageControl1, "DisplaySheet");
  DisplaySheet->setCaption(QStringLiteral(" Display "));
  PageControl2 = new Ui::TPageControl(DisplaySheet, "PageControl2");
  auto* outer = new QVBoxLayout(DisplaySheet);
  outer->addWidget(PageControl2);

  // Adds one line to a grid: label, preview panel and "..." button, the last two returned through
  // references so that the caller can connect them.
  const auto panelRow = [this](QWidget* parent, QGridLayout* grid, int row, const char* label, const char* panel,
                               const char* button, Ui::TPanel*& panelOut, Ui::TButton*& buttonOut) {
    auto* l = new Ui::TLabel(parent, "");
    l->setText(QString::fromUtf8(label));
    panelOut = new Ui::TPanel(parent, panel);
    panelOut->setFrameShadow(QFrame::Sunken);
    panelOut->setMinimumSize(150, 22);
    // Without a filled background the panel wouldn't paint the palette's window colour, which is
    // how showColor displays a colour.
    panelOut->setAutoFillBackground(true);
    buttonOut = new Ui::TButton(parent, button);
    buttonOut->setText(QStringLiteral("..."));
    buttonOut->setFixedWidth(28);
    grid->addWidget(l, row, 0);
    grid->addWidget(panelOut, row, 1);
    grid->addWidget(buttonOut, row, 2);
  };
  // The font is passed as a pointer to a DisplayOptions accessor, so one handler serves all the
  // font buttons. The options object is looked up at the click, and without one nothing opens.
  const auto fontButton = [this](Ui::TButton* button, Ui::TPanel* panel, DisplayFont& (DisplayOptions::*font)()) {
    QObject::connect(button, &QPushButton::clicked, this, [this, panel, font] {
      ClientProgram::guarded([&] {
        if (DisplayOptions* d = targets().display) pickFont(panel, (d->*font)());
      });
    });
  };

  // Task/Resource Views
  auto* tasks = new Ui::TTabSheet(PageControl2, "TabSheet5");
  tasks->setCaption(QStringLiteral("Task/Resource Views"));
  auto* taskGrid = new QGridLayout;
  panelRow(tasks, taskGrid, 0, "Group Font:", "FFPanel", "FFButton", FFPanel, FFButton);
  panelRow(tasks, taskGrid, 1, "Task Font:", "SFPanel", "SFButton", SFPanel, SFButton);
  panelRow(tasks, taskGrid, 2, "Header Font:", "HFPanel", "HFButton", HFPanel, HFButton);
  panelRow(tasks, taskGrid, 3, "Task Color:", "SCPanel", "SCButton", SCPanel, SCButton);
  fontButton(FFButton, FFPanel, &DisplayOptions::groupFont);
  fontButton(SFButton, SFPanel, &DisplayOptions::taskFont);
  fontButton(HFButton, HFPanel, &DisplayOptions::headerFont);
  QObject::connect(SCButton, &QPushButton::clicked, this, [this] {
    ClientProgram::guarded([this] {
      if (DisplayOptions* d = targets().display) {
        // The dialog runs before atOnce, so the change itself is short and doesn't wait for the
        // user. If the user cancels, pickColor returns the current colour and the same value is
        // written back.
        const std::uint32_t c = pickColor(d->taskColour(), SCPanel);
        atOnce([&] { d->setTaskColour(c); });
      }
    });
  });
  IcoChB = checkBox(tasks, "IcoChB", "Show &Icons.");
  ShowFixRowChB = checkBox(tasks, "ShowFixRowChB", "&Show Line Numbers.");
  UseFixedColorChB = checkBox(tasks, "UseFixedColorChB", "Use Header Color.");
  ProgStateTaskBGColorChB = checkBox(tasks, "ProgStateTaskBGColorChB", "Assign Task Color Task Progress State Color.");
  Button10 = new Ui::TButton(tasks, "Button10");
  Button10->setText(QStringLiteral("Level Colors"));
  QObject::connect(Button10, &QPushButton::clicked, this, [this] {
    // The callback is tested at the click, not while building, so the owner can set it after the
    // form has been constructed.
    if (OnLevelColors) ClientProgram::guarded([this] { OnLevelColors(); });
  });
  // These three boxes act on the profile as soon as they are clicked. ProgStateTaskBGColorChB has
  // no handler and is read by fields when OK is pressed.
  QObject::connect(IcoChB, &QCheckBox::clicked, this, [this] { IcoChBClick(); });
  QObject::connect(ShowFixRowChB, &QCheckBox::clicked, this, [this] { ShowFixRowChBClick(); });
  QObject::connect(UseFixedColorChB, &QCheckBox::clicked, this, [this] { UseFixedColorChBClick(); });
  auto* treeStates = new Ui::TGroupBox(tasks, "GroupBox6");
  treeStates->setTitle(QStringLiteral("Task Progress State Colors"));
  auto* treeGrid = new QGridLayout(treeStates);
  // The Gantt tab is created here because the loop below fills the state grids of both tabs in one
  // pass.
  auto* ganttTab = new Ui::TTabSheet(PageControl2, "TabSheet6");
  ganttTab->setCaption(QStringLiteral("Gantt Chart Views"));
  auto* ganttStates = new Ui::TGroupBox(ganttTab, "GroupBox7");
  ganttStates->setTitle(QStringLiteral("Task Progress State Colors"));
  auto* ganttGrid = new QGridLayout(ganttStates);
  for (int i = 0; i < 8; ++i) {
    // One local variable serves both buttons of a state. The first must be connected before the
    // second panelRow call overwrites it, as these buttons are not kept in members.
    Ui::TButton* button = nullptr;
    panelRow(treeStates, treeGrid, i, kStateLabels[i], ("TP" + std::to_string(i)).c_str(), kTreeButtons[i], TP[i],
             button);
    // The index is captured by value, because the click comes long after the loop variable is
    // gone.
    QObject::connect(button, &QPushButton::clicked, this, [this, i] {
      ClientProgram::guarded([this, i] {
        if (DisplayOptions* d = targets().display) {
          const std::uint32_t c = pickColor(d->taskStateColours()[i], TP[i]);
          atOnce([&] { d->taskStateColours()[i] = c; });
        }
      });
    });
    // The Gantt chart's own label keeps its design spelling.
    panelRow(ganttStates, ganttGrid, i, i == 2 ? "Not Stated (Late Starting):" : kStateLabels[i],
             ("Gp" + std::to_string(i)).c_str(), kGanttButtons[i], Gp[i], button);
    QObject::connect(button, &QPushButton::clicked, this, [this, i] {
      ClientProgram::guarded([this, i] {
        if (DisplayOptions* d = targets().display) {
          const std::uint32_t c = pickColor(d->ganttStateColours()[i], Gp[i]);
          atOnce([&] { d->ganttStateColours()[i] = c; });
        }
      });
    });
  }
  auto* switches = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(IcoChB), static_cast<QWidget*>(ShowFixRowChB),
                     static_cast<QWidget*>(UseFixedColorChB), static_cast<QWidget*>(ProgStateTaskBGColorChB)})
    switches->addWidget(w);
  switches->addWidget(Button10, 0, Qt::AlignLeft);
  switches->addStretch(1);
  auto* taskTop = new QHBoxLayout;
  taskTop->addLayout(taskGrid, 1);
  taskTop->addSpacing(12);
  taskTop->addLayout(switches);
  auto* taskColumn = new QVBoxLayout(tasks);
  taskColumn->addLayout(taskTop);
  taskColumn->addWidget(treeStates);
  taskColumn->addStretch(1);

  auto* calendarGrid = new QGridLayout;
  panelRow(ganttTab, calendarGrid, 0, "Calendar Font:", "CFPanel", "Button1", CFPanel, Button1);
  fontButton(Button1, CFPanel, &DisplayOptions::calendarFont);
  auto* ganttColumn = new QVBoxLayout(ganttTab);
  ganttColumn->addWidget(ganttStates);
  ganttColumn->addLayout(calendarGrid);
  ganttColumn->addStretch(1);

  // Todo List Views
  auto* todo = new Ui::TTabSheet(PageControl2, "TabSheet7");
  todo->setCaption(QStringLiteral("Todo List Views"));
  auto* todoGrid = new QGridLayout;
  panelRow(todo, todoGrid, 0, "Notification Color:", "Panel2", "Button12", Panel2, Button12);
  panelRow(todo, todoGrid, 1, "Need To Be Approved Color:", "Panel3", "Button13", Panel3, Button13);
  const auto todoColour = [this](Ui::TButton* button, Ui::TPanel* panel, bool approval) {
    QObject::connect(button, &QPushButton::clicked, this, [this, panel, approval] {
      ClientProgram::guarded([&] {
        ProfileOptions* p = targets().profile;
        TodoListOptions* todo = p ? p->todoListOptions() : nullptr;
        if (!todo) return;
        const std::uint32_t c = pickColor(approval ? todo->approvalColour() : todo->notificationColour(), panel);
        atOnce([&] { approval ? todo->setApprovalColour(c) : todo->setNotificationColour(c); });
      });
    });
  };
  todoColour(Button12, Panel2, false);
  todoColour(Button13, Panel3, true);
  auto* unread = new Ui::TGroupBox(todo, "GroupBox8");
  unread->setTitle(QStringLiteral("New/Changed Unread Items"));
  SingleTimeEdit = numberEdit(unread, "SingleTimeEdit", UpDown6, "UpDown6", 1, 32700);
  SingleTimeEdit->setText(QStringLiteral("1"));
  auto* markRow = spinRow(SingleTimeEdit, UpDown6);
  auto* markLabel = new Ui::TLabel(unread, "Label30");
  markLabel->setText(QStringLiteral("Mark Read After:"));
  auto* secLabel = new Ui::TLabel(unread, "Label31");
  secLabel->setText(QStringLiteral("sec."));
  markRow->insertWidget(0, markLabel);
  markRow->insertWidget(4, secLabel);
  auto* unreadGrid = new QGridLayout;
  panelRow(unread, unreadGrid, 0, "Font:", "ChangedPanel", "Button14", ChangedPanel, Button14);
  fontButton(Button14, ChangedPanel, &DisplayOptions::changedItemFont);
  auto* unreadColumn = new QVBoxLayout(unread);
  unreadColumn->addLayout(markRow);
  unreadColumn->addLayout(unreadGrid);
  auto* todoColumn = new QVBoxLayout(todo);
  todoColumn->addLayout(todoGrid);
  todoColumn->addWidget(unread);
  todoColumn->addStretch(1);
}

// Nothing on this page is connected to a handler. The boxes are filled by loadOptions and have an
// effect only when fields reads them for OK.
void TOptionsForm::buildDialogs() {
  DialogsSheet = new Ui::TTabSheet(PageControl1, "DialogsSheet");
  DialogsSheet->setCaption(QStringLiteral("Dialogs"));
  auto* warnings = new Ui::TGroupBox(DialogsSheet, "GroupBox2");
  warnings->setTitle(QStringLiteral("Warnings"));
  WarningChB = checkBox(warnings, "WarningChB", "Show out of project Warning.");
  ProjFormCloseChB = checkBox(warnings, "ProjFormCloseChB", "Show Project Form On Close Dialog.");
  auto* warningColumn = new QVBoxLayout(warnings);
  warningColumn->addWidget(WarningChB);
  warningColumn->addWidget(ProjFormCloseChB);
  auto* commands = new Ui::TGroupBox(DialogsSheet, "GroupBox3");
  commands->setTitle(QStringLiteral("Command Dialogs"));
  CheckInChB = checkBox(commands, "CheckInChB", "Show Check In Dialog.");
  CheckOutChB = checkBox(commands, "CheckOutChB", "Show Check Out Dialog.");
  RecursivChB = checkBox(commands, "RecursivChB", "Recursive Check In,Check Out.");
  SubNodeDialogCB = checkBox(commands, "SubNodeDialogCB", "Show Properties Dialog When New Task Adding.");
  ChangeProgStateDialogCB = checkBox(commands, "ChangeProgStateDialogCB", "Show Change Task Progress State Dialog.");
  RecChangeProgStateCB = checkBox(commands, "RecChangeProgStateCB", "Recursive Change Task Progress State.");
  auto* commandColumn = new QVBoxLayout(commands);
  for (QWidget* w : {static_cast<QWidget*>(CheckInChB), static_cast<QWidget*>(CheckOutChB),
                     static_cast<QWidget*>(RecursivChB), static_cast<QWidget*>(SubNodeDialogCB),
                     static_cast<QWidget*>(ChangeProgStateDialogCB), static_cast<QWidget*>(RecChangeProgStateCB)})
    commandColumn->addWidget(w);
  auto* column = new QVBoxLayout(DialogsSheet);
  column->addWidget(warnings);
  column->addWidget(commands);
  column->addStretch(1);
}

void TOptionsForm::buildNetwork() {
  NetworkSheet = new Ui::TTabSheet(PageControl1, "NetworkSheet");
  NetworkSheet->setCaption(QStringLiteral("Network"));
  auto* group = new Ui::TGroupBox(NetworkSheet, "GroupBox4");
  group->setTitle(QStringLiteral("Connection Settings"));
  ConnectionTypeCB = new Ui::TComboBox(group, "ConnectionTypeCB");
  ConnectionTypeCB->addItems({QStringLiteral("Microsoft Network"), QStringLiteral("Direct TCP/IP"),
                              QStringLiteral("Internet (via HTTP)")});
  auto* typeLabel = new Ui::TLabel(group, "Label9");
  typeLabel->setText(QStringLiteral("&Connection Type:"));
  typeLabel->setBuddy(ConnectionTypeCB);
  // Builds the settings panel of one connection type. A null port means a panel with a server name
  // only, as for pnlMSNet, and also selects the label "Server Computer". With a port, the arrows
  // and the default text must be given as well, since they are used without a further check.
  const auto hostPanel = [group](const char* name, Ui::TEdit*& host, const char* hostName, const char* hostText,
                                 Ui::TEdit** port, const char* portName, Ui::TUpDown** upDown, const char* upDownName,
                                 const char* portText) {
    auto* panel = new Ui::TPanel(group, name);
    panel->setFrameShape(QFrame::NoFrame);
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    host = new Ui::TEdit(panel, hostName);
    host->setText(QString::fromUtf8(hostText));
    form->addRow(port ? QStringLiteral("&Server Address:") : QStringLiteral("&Server Computer:"), host);
    if (port) {
      *port = numberEdit(panel, portName, *upDown, upDownName, 1, 32767);
      (*port)->setText(QString::fromUtf8(portText));
      auto* portLabel = new QLabel(QStringLiteral("&Port:"), panel);
      portLabel->setBuddy(*port);
      form->addRow(portLabel, spinRow(*port, *upDown));
    }
    return panel;
  };
  pnlMSNet = hostPanel("pnlMSNet", MSNetSrvEdit, "MSNetSrvEdit", "SERVER", nullptr, nullptr, nullptr, nullptr, nullptr);
  pnlTCPSettings = hostPanel("pnlTCPSettings", TcpServerEdit, "TcpServerEdit", "127.0.0.1", &TCPPortEdit,
                             "TCPPortEdit", &UpDown2, "UpDown2", "2000");
  pnlHTTPSettings = hostPanel("pnlHTTPSettings", HTTPServerName, "HTTPServerName", "127.0.0.1", &HTTPPortEdit,
                              "HTTPPortEdit", &UpDown4, "UpDown4", "2001");
  // The proxy widgets are children of the HTTP panel, so they appear and disappear together with
  // it.
  UseProxy = checkBox(pnlHTTPSettings, "UseProxy", "&Use Proxy");
  ProxyEdit = new Ui::TEdit(pnlHTTPSettings, "ProxyEdit");
  ProxyEdit->setText(QStringLiteral("proxy"));
  ProxyPortEdit = numberEdit(pnlHTTPSettings, "ProxyPortEdit", UpDown3, "UpDown3", 1, 32767);
  ProxyPortEdit->setText(QStringLiteral("8080"));
  auto* proxyRow = spinRow(ProxyPortEdit, UpDown3);
  // The second insertion counts the first one: ProxyEdit goes to 0 and the label to 1, which gives
  // host, "port:", number and arrows from left to right.
  proxyRow->insertWidget(0, ProxyEdit);
  auto* portLabel = new Ui::TLabel(pnlHTTPSettings, "Label13");
  portLabel->setText(QStringLiteral("port:"));
  proxyRow->insertWidget(1, portLabel);
  // The cast holds because hostPanel gives its panels a QFormLayout; changing the layout there
  // would break this line.
  static_cast<QFormLayout*>(pnlHTTPSettings->layout())->addRow(UseProxy, proxyRow);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeLabel);
  typeRow->addWidget(ConnectionTypeCB, 1);
  auto* groupColumn = new QVBoxLayout(group);
  groupColumn->addLayout(typeRow);
  groupColumn->addWidget(pnlMSNet);
  groupColumn->addWidget(pnlTCPSettings);
  groupColumn->addWidget(pnlHTTPSettings);
  auto* column = new QVBoxLayout(NetworkSheet);
  column->addWidget(group);
  column->addStretch(1);
  // Connected after the entries were added, so filling the list doesn't reach the handler. Unlike
  // clicked, this signal also follows changes made by code.
  QObject::connect(ConnectionTypeCB, &QComboBox::currentIndexChanged, this, [this] { ConnectionTypeCBChange(); });
  QObject::connect(UseProxy, &QCheckBox::clicked, this, [this] { UseProxyClick(); });
}

void TOptionsForm::buildAdvanced() {
  AdvancedSheet = new Ui::TTabSheet(PageControl1, "AdvancedSheet");
  AdvancedSheet->setCaption(QStringLiteral("Advanced"));
  auto* picture = new Ui::TImage(AdvancedSheet, "Image2");
  picture->setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
  auto* warning = new Ui::TLabel(AdvancedSheet, "Label22");
  warning->setText(QStringLiteral(
      "Warning! Disabling database integrity active checks can result in database corruption due to system failure. "
      "Disable integrity checks only if you experience performance degradation and conflicts with third party "
      "software."));
  warning->setWordWrap(true);
  DisableCheckIntegrCB = checkBox(AdvancedSheet, "DisableCheckIntegrCB", "&Disable database integrity active checks.");
  // The toggled signal fires for setChecked too, not only for the user. That is why code that
  // changes this box raises fSkipIntegrityClick first.
  QObject::connect(DisableCheckIntegrCB, &QCheckBox::toggled, this,
                   [this] { ClientProgram::guarded([this] { DisableCheckIntegrCBClick(); }); });
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(warning, 1);
  auto* column = new QVBoxLayout(AdvancedSheet);
  column->addLayout(top);
  column->addWidget(DisableCheckIntegrCB);
  column->addStretch(1);
}

// ---- showing and storing ----

OptionsModel::Pages TOptionsForm::pages() const {
  // Tab visibility doubles as the list of pages in use: loading and storing both receive these
  // flags. The Advanced page has no flag of its own.
  OptionsModel::Pages p;
  p.preferences = PreferencesSheet->tabVisible();
  p.display = DisplaySheet->tabVisible();
  p.dialogs = DialogsSheet->tabVisible();
  p.network = NetworkSheet->tabVisible();
  return p;
}

// Without a source the result is an empty Targets, so callers test the pointers they need. Asking
// anew each time avoids keeping pointers from one event to the next.
OptionsModel::Targets TOptionsForm::targets() const { return TargetsSource ? TargetsSource() : OptionsModel::Targets{}; }

// The change goes through the profile's own wrapper if there is one and runs directly otherwise.
// Callers pass lambdas that capture locals by reference, so the wrapper must finish running them
// before it returns.
void TOptionsForm::atOnce(const std::function<void()>& change) {
  const OptionsModel::Targets t = targets();
  if (t.profileChange) t.profileChange(change);
  else change();
}

Ui::ModalResult TOptionsForm::showNetworkOnly() {
  // The tabs are hidden before showModal because pages looks at them, both when the dialog loads
  // and when OK stores. They are shown again only after the dialog has ended, so that the same
  // form can serve as the full dialog next time.
  for (Ui::TTabSheet* sheet : {PreferencesSheet, DisplaySheet, DialogsSheet, AdvancedSheet}) sheet->setTabVisible(false);
  PageControl1->setActivePage(NetworkSheet);
  const Ui::ModalResult result = showModal();
  for (Ui::TTabSheet* sheet : {PreferencesSheet, DisplaySheet, DialogsSheet, AdvancedSheet}) sheet->setTabVisible(true);
  return result;
}

void TOptionsForm::formShow() {
  // The connection goes to the private server: shown, not changed.
  NetworkSheet->setEnabled(false);
  ClientProgram::guarded([this] { loadOptions(); });
  // Cleared after loading, so from here on the flag tells whether a colour was picked during this
  // showing.
  fColorsChanged = false;
  Ui::Form::formShow();
}

// Without an application target the widgets are left as they are. The profile's part needs both
// display and profile, while the network part depends only on its page, so it is filled even if
// the profile is missing.
void TOptionsForm::loadOptions() {
  const OptionsModel::Targets t = targets();
  if (!t.app) return;
  const OptionsModel::Pages p = pages();
  const OptionsModel::Fields f = OptionsModel::load(t, p);
  // If setChecked changes the box, the handler runs, sees the flag and returns without asking. If
  // the box already had this state no signal comes, and the flag would stay up and swallow the
  // user's next click; clearing it afterwards covers that case.
  fSkipIntegrityClick = true;
  DisableCheckIntegrCB->setChecked(f.integrityChecksDisabled);
  fSkipIntegrityClick = false;
  if (p.settings() && t.display && t.profile) {
    DisplayOptions& d = *t.display;
    const std::pair<Ui::TPanel*, const DisplayFont*> fonts[] = {{FFPanel, &d.groupFont()}, {SFPanel, &d.taskFont()},
                                                                {HFPanel, &d.headerFont()}, {CFPanel, &d.calendarFont()},
                                                                {ChangedPanel, &d.changedItemFont()}};
    for (const auto& [panel, font] : fonts) {
      // The panel must receive the real font before showFont, which reads the caption from it and
      // then replaces it with a small one.
      panel->setFont(qFontOf(fontOf(*font)));
      showFont(panel);
    }
    showColor(d.taskColour(), SCPanel);
    for (int i = 0; i < 8; ++i) {
      // A stored list may have fewer than eight entries; a state without an entry is shown with
      // colour 0 instead of being read beyond the end.
      showColor(i < int(d.ganttStateColours().size()) ? d.ganttStateColours()[i] : 0, Gp[i]);
      showColor(i < int(d.taskStateColours().size()) ? d.taskStateColours()[i] : 0, TP[i]);
    }
    if (TodoListOptions* todo = t.profile->todoListOptions()) {
      showColor(todo->notificationColour(), Panel2);
      showColor(todo->approvalColour(), Panel3);
    }
    IcoChB->setChecked(f.showIcons);
    ProgStateTaskBGColorChB->setChecked(f.taskColourFromState);
    SingleTimeEdit->setText(QString::fromStdString(f.markReadSeconds));
    // The arrows have to start from the number displayed. A text that is no number converts to 0.
    UpDown6->setPosition(SingleTimeEdit->text().toInt());
    OnLineEdit->setText(QString::fromStdString(f.goOfflineSeconds));
    UpDown1->setPosition(OnLineEdit->text().toInt());
    const std::pair<Ui::TCheckBox*, bool> boxes[] = {
        {AutoRefreshProjOnOpen, f.refreshProjectOnOpen}, {AutoRefreshOrgStruct, f.refreshOrgStructure},
        {AutoRefreshTodo, f.refreshTodoOnOpen},           {ReloadlastprojChB, f.reloadWorkspace},
        {AutoRefreshReports, f.refreshOnReportRun},       {RefreshNminutesCB, f.autoRefreshViews},
        {CheckBox1, f.askBeforeConnect},                  {GoOffline, f.goOfflineWhenIdle},
        {WarningChB, f.outOfProjectWarning},              {ProjFormCloseChB, f.projectCloseDialog},
        {CheckInChB, f.showCheckInDialog},                {CheckOutChB, f.showCheckOutDialog},
        {RecursivChB, f.recursiveCheckInOut},             {SubNodeDialogCB, f.propertiesOnNewTask},
        {ChangeProgStateDialogCB, f.showStateChangeDialog}, {RecChangeProgStateCB, f.recursiveStateChange},
        {ShowFixRowChB, f.showLineNumbers},               {UseFixedColorChB, f.useHeaderColour}};
    for (const auto& [box, on] : boxes) box->setChecked(on);
    // Setting a box by code sends no clicked signal, so the handler is called to enable or disable
    // the seconds field accordingly.
    GoOfflineClick();
    RefreshMinEdit->setText(QString::fromStdString(f.refreshMinutes));
    // Only the low 16 bits reach the arrows: 15 stays 15, whereas 65537 would become 1. The edit
    // keeps the full text.
    UpDown5->setPosition(RefreshMinEdit->text().toInt() & 0xFFFF);
    // This call and the next do more than adjust widgets: they write the box's state to the
    // display options as a click would. They must therefore come after the boxes have been set, or
    // an old state would be written.
    IcoChBClick();
    ShowFixRowChBClick();
    RefreshNminutesCBClick();
  }
  if (p.network) {
    TcpServerEdit->setText(QString::fromStdString(f.tcpHost));
    TCPPortEdit->setText(QString::fromStdString(f.tcpPort));
    MSNetSrvEdit->setText(QString::fromStdString(f.netBiosServer));
    HTTPServerName->setText(QString::fromStdString(f.httpHost));
    HTTPPortEdit->setText(QString::fromStdString(f.httpPort));
    ProxyEdit->setText(QString::fromStdString(f.proxyHost));
    ProxyPortEdit->setText(QString::fromStdString(f.proxyPort));
    UseProxy->setChecked(f.useProxy);
    ConnectionTypeCB->setCurrentIndex(f.connectionType);
    // Called directly because the signal stays silent if the index is the one already selected,
    // and the panels would then not be matched to it.
    ConnectionTypeCBChange();
    UseProxyClick();
  }
}

// Takes a snapshot of all pages, hidden ones included; OkBtnClick passes pages along to say which
// are in use. Numbers stay as typed text, so an unusable entry is a matter for
// OptionsModel::store. Colours and fonts are absent because their handlers have stored them
// already.
OptionsModel::Fields TOptionsForm::fields() const {
  OptionsModel::Fields f;
  f.integrityChecksDisabled = DisableCheckIntegrCB->isChecked();
  f.refreshProjectOnOpen = AutoRefreshProjOnOpen->isChecked();
  f.refreshOrgStructure = AutoRefreshOrgStruct->isChecked();
  f.refreshTodoOnOpen = AutoRefreshTodo->isChecked();
  f.reloadWorkspace = ReloadlastprojChB->isChecked();
  f.refreshOnReportRun = AutoRefreshReports->isChecked();
  f.autoRefreshViews = RefreshNminutesCB->isChecked();
  f.refreshMinutes = RefreshMinEdit->text().toStdString();
  f.askBeforeConnect = CheckBox1->isChecked();
  f.goOfflineWhenIdle = GoOffline->isChecked();
  f.goOfflineSeconds = OnLineEdit->text().toStdString();
  f.taskColourFromState = ProgStateTaskBGColorChB->isChecked();
  f.showIcons = IcoChB->isChecked();
  f.showLineNumbers = ShowFixRowChB->isChecked();
  f.useHeaderColour = UseFixedColorChB->isChecked();
  f.markReadSeconds = SingleTimeEdit->text().toStdString();
  f.outOfProjectWarning = WarningChB->isChecked();
  f.projectCloseDialog = ProjFormCloseChB->isChecked();
  f.showCheckInDialog = CheckInChB->isChecked();
  f.showCheckOutDialog = CheckOutChB->isChecked();
  f.recursiveCheckInOut = RecursivChB->isChecked();
  f.propertiesOnNewTask = SubNodeDialogCB->isChecked();
  f.showStateChangeDialog = ChangeProgStateDialogCB->isChecked();
  f.recursiveStateChange = RecChangeProgStateCB->isChecked();
  f.connectionType = ConnectionTypeCB->currentIndex();
  f.netBiosServer = MSNetSrvEdit->text().toStdString();
  f.tcpHost = TcpServerEdit->text().toStdString();
  f.tcpPort = TCPPortEdit->text().toStdString();
  f.httpHost = HTTPServerName->text().toStdString();
  f.httpPort = HTTPPortEdit->text().toStdString();
  f.proxyHost = ProxyEdit->text().toStdString();
  f.proxyPort = ProxyPortEdit->text().toStdString();
  f.useProxy = UseProxy->isChecked();
  return f;
}

void TOptionsForm::OkBtnClick() {
  const OptionsModel::Targets t = targets();
  if (!t.app) return;
  // The returned text is an error: it is shown and the dialog stays open with the user's entries,
  // since no modal result has been set. Only a store without an error closes it with OK.
  if (const auto error = OptionsModel::store(fields(), t, pages())) {
    AppLogic::AppHost::current().message(0, *error, AppLogic::BoxKind::Error, AppLogic::btOk);
    return;
  }
  setModalResult(Ui::ModalResult::Ok);
}

// ---- handlers ----

void TOptionsForm::DisableCheckIntegrCBClick() {
  // The flag is good for one call. Whoever raises it expects the next toggle to come from code and
  // to pass without a question.
  if (fSkipIntegrityClick) {
    fSkipIntegrityClick = false;
    return;
  }
  // Only switching the checks off needs a confirmation; clearing the box returns here.
  if (!DisableCheckIntegrCB->isChecked()) return;
  if (AppLogic::AppHost::current().message(258, Texts::msg(258), AppLogic::BoxKind::Warning,
                                           AppLogic::btYes | AppLogic::btNo) == AppLogic::Answer::Yes)
    return;
  // Any answer other than Yes takes the tick back. The box is checked at this point, so setChecked
  // calls this handler once more from within, and that inner call lowers the flag again.
  fSkipIntegrityClick = true;
  DisableCheckIntegrCB->setChecked(false);
}

// The index follows the order in which the entries were added: 0 Microsoft Network, 1 TCP/IP, 2
// HTTP. At most one panel is visible, and with no selection (-1) all three are hidden.
void TOptionsForm::ConnectionTypeCBChange() {
  const int type = ConnectionTypeCB->currentIndex();
  pnlMSNet->setVisible(type == 0);
  pnlTCPSettings->setVisible(type == 1);
  pnlHTTPSettings->setVisible(type == 2);
}

void TOptionsForm::UseProxyClick() {
  // The texts remain in the disabled fields, so fields still hands them over and ticking the box
  // brings them back.
  ProxyEdit->setEnabled(UseProxy->isChecked());
  ProxyPortEdit->setEnabled(UseProxy->isChecked());
  UpDown3->setEnabled(UseProxy->isChecked());
}

void TOptionsForm::GoOfflineClick() {
  OnLineEdit->setEnabled(GoOffline->isChecked());
  // The arrows are a widget of their own and must be disabled too, or they could still change the
  // number.
  UpDown1->setEnabled(GoOffline->isChecked());
}

void TOptionsForm::RefreshNminutesCBClick() {
  RefreshMinEdit->setEnabled(RefreshNminutesCB->isChecked());
  UpDown5->setEnabled(RefreshNminutesCB->isChecked());
}

void TOptionsForm::IcoChBClick() {
  DisplayOptions* d = targets().display;
  if (!d) return;
  const bool on = IcoChB->isChecked();
  // The other grid flags share this value, so a single bit is set or cleared and the rest is kept.
  // The flags are read inside the change, next to the write.
  atOnce([&] { d->setGridFlags(on ? d->gridFlags() | DisplayOptions::kShowIcons : d->gridFlags() & ~DisplayOptions::kShowIcons); });
}

void TOptionsForm::ShowFixRowChBClick() {
  // The header colour option applies only to the line number column's switch being on. This comes
  // before the check for display options, so the box is right even without a profile.
  UseFixedColorChB->setEnabled(ShowFixRowChB->isChecked());
  DisplayOptions* d = targets().display;
  if (!d) return;
  const bool on = ShowFixRowChB->isChecked();
  atOnce([&] {
    d->setGridFlags2(on ? d->gridFlags2() | DisplayOptions::kShowLineNumbers
                        : d->gridFlags2() & ~DisplayOptions::kShowLineNumbers);
  });
}

void TOptionsForm::UseFixedColorChBClick() {
  DisplayOptions* d = targets().display;
  if (!d) return;
  const bool on = UseFixedColorChB->isChecked();
  atOnce([&] {
    // Line numbers and header colour are two bits of the same gridFlags2 value; each handler must
    // leave the other's bit alone.
    d->setGridFlags2(on ? d->gridFlags2() | DisplayOptions::kUseHeaderColour
                        : d->gridFlags2() & ~DisplayOptions::kUseHeaderColour);
  });
}

// Returns the colour to store, which after a cancel is the one passed in, so callers can write the
// result without checking. Only a real choice updates the panel and sets fColorsChanged.
std::uint32_t TOptionsForm::pickColor(std::uint32_t current, Ui::TPanel* panel) {
  const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(current);
  if (!chosen) return current;
  fColorsChanged = true;
  showColor(*chosen, panel);
  return *chosen;
}

void TOptionsForm::showColor(std::uint32_t colour, Ui::TPanel* panel) {
  // The palette is copied, changed in one role and set again, so the panel's other colours stay.
  // The tooltip gives the same colour as text.
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Ui::toQColor(colour));
  panel->setPalette(palette);
  panel->setToolTip(QString::fromStdString(OptionsModel::colourHint(colour)));
}

// Shows the choice on the panel first and then stores it. The stored font is passed by reference
// and used again after the dialog returns, so the object must outlive the dialog.
void TOptionsForm::pickFont(Ui::TPanel* panel, DisplayFont& stored) {
  const std::optional<Ui::Font> chosen = Ui::prompts().chooseFont(fontOf(stored));
  if (!chosen) return;
  panel->setFont(qFontOf(*chosen));
  showFont(panel);
  atOnce([&] {
    FontDescription d;
    // The description carries name, height and style, with the style narrowed to one byte; the
    // colour is passed separately, matching the way fontOf puts them together again.
    d.name = chosen->name;
    d.height = chosen->height;
    d.style = std::uint8_t(chosen->style);
    stored.set(d, chosen->color);
  });
}

void TOptionsForm::showFont(Ui::TPanel* panel) {
  // The panel's current font is the input, so it must be set anew before each call. Once this
  // function has run, the panel carries the 8 point font, and a second call by itself would report
  // size 8.
  const QFont font = panel->font();
  panel->setCaption(QString::fromStdString(OptionsModel::fontCaption(font.family().toStdString(), font.pointSize())));
  // The caption is read in a small black font whatever the font shown.
  QFont small = font;
  small.setPointSize(8);
  panel->setFont(small);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(palette);
  panel->setToolTip(panel->caption());
}
