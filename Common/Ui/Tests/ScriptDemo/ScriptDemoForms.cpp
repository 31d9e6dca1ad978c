/*
 * Builds the windows of a small demo program, an MDI frame with one report child and a modal
 * options dialog, and prints what happens in them as "demo:" lines on stdout. Actions are created
 * first and then bound to menu items and tool buttons, so either route ends in the same handler.
 * The frame's handlers reach the report through the active child or fChild, and the dialog's
 * answer is kept in the frame. Closing the frame prints the final state of the controls. The names
 * passed to constructors as strings are the ones UI scripts use to address controls, so renaming
 * one breaks the scripts that mention it.
 */
#include "ScriptDemoForms.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace ScriptDemo {

namespace {

// These words become part of the printed lines that the tests search for, so they have to stay in
// step with the tests. Any result without a case of its own prints as "Other".
const char* resultName(Ui::ModalResult r) {
  switch (r) {
    case Ui::ModalResult::Ok: return "Ok";
    case Ui::ModalResult::Cancel: return "Cancel";
    case Ui::ModalResult::Yes: return "Yes";
    case Ui::ModalResult::No: return "No";
    default: return "Other";
  }
}

// A drawing surface that says where a drag began and ended.
class TPaintBox final : public QWidget {
public:
  // A plain QWidget has no component name, so it is registered by hand to be addressed like the
  // other controls, as in ChildForm.PaintBox1. The minimum size keeps a drag from 10,10 to 60,40
  // inside the surface however small the window gets.
  TPaintBox(QWidget* parent, std::string_view name) : QWidget(parent) {
    Ui::registerComponent(this, name, "TPaintBox");
    setMinimumSize(200, 60);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    // drawRect with a thin pen reaches one pixel past the rectangle's width and height, so without
    // the -1 the right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().placeholderText().color());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Drag here"));
  }
  // Not calling the base class leaves the event accepted, so Qt keeps sending the mouse to this
  // widget until the release, even if the pointer has left it.
  void mousePressEvent(QMouseEvent* event) override { fFrom = event->position().toPoint(); }
  // Positions are relative to this widget and are not clamped: a release outside it prints
  // negative or oversized coordinates.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint to = event->position().toPoint();
    say(QStringLiteral("drag %1,%2 -> %3,%4").arg(fFrom.x()).arg(fFrom.y()).arg(to.x()).arg(to.y()));
  }

private:
  QPoint fFrom;
};

// Empty parts are skipped, so repeated, leading or trailing spaces add nothing and an empty text
// gives 0. Only the space character separates words; "one two three" gives 3.
int wordCount(const QString& text) { return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()); }

Ui::TMenuItem* boundItem(QObject* owner, std::string_view name, Ui::Action* action) {
  auto* item = new Ui::TMenuItem(owner, name);
  item->setBoundAction(action);
  return item;
}

Ui::Action* makeAction(QObject* owner, std::string_view name, const QString& caption, const QString& hint) {
  auto* action = new Ui::Action(owner, name);
  action->setCaption(caption);
  action->setHint(hint);
  return action;
}

}  // namespace

// Stdout is fully buffered when it goes to a file, as it does under the tests. Flushing each line
// keeps what was said so far even if the process is killed.
void say(const QString& line) {
  std::printf("demo: %s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

TOptionsForm::TOptionsForm(QWidget* parent) : Ui::Form("OptionsForm", "TOptionsForm", parent) {
  setWindowTitle(QStringLiteral("Options"));
  NameLabel = new Ui::TLabel(this, "NameLabel");
  NameLabel->setText(QStringLiteral("&Name:"));
  NameEdit = new Ui::TEdit(this, "NameEdit");
  NameEdit->setMinimumWidth(220);
  NameLabel->setBuddy(NameEdit);
  OKBtn = new Ui::TBitBtn(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  // The two buttons carry the result that showModal() hands back to OptionsActionExecute; the form
  // itself stores nothing, and the caller reads NameEdit afterwards.
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TBitBtn(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  CancelBtn->setCancel(true);

  auto* layout = new QGridLayout(this);
  layout->addWidget(NameLabel, 0, 0);
  layout->addWidget(NameEdit, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons, 1, 0, 1, 2);
}

// The order matters in places: the action exists before its button and menu item, the columns and
// panels exist before the first addItem(), and the selection handler is connected last, so filling
// the list reports nothing.
TChildForm::TChildForm() : Ui::MdiChild("ChildForm", "TChildForm") {
  setWindowTitle(QStringLiteral("Report"));
  SummaryAction = makeAction(this, "SummaryAction", QStringLiteral("&Summary"),
                             QStringLiteral("Show how many items there are"));
  SummaryAction->OnExecute = [this](Ui::Action&) { SummaryActionExecute(); };
  SummaryBtn = new Ui::TToolButton(ToolBar, "SummaryBtn");
  SummaryBtn->setAction(SummaryAction);

  auto* body = new QWidget(clientArea());
  TextLabel = new Ui::TLabel(body, "TextLabel");
  TextLabel->setText(QStringLiteral("&Text:"));
  Edit1 = new Ui::TEdit(body, "Edit1");
  TextLabel->setBuddy(Edit1);
  CheckBox1 = new Ui::TCheckBox(body, "CheckBox1");
  CheckBox1->setText(QStringLiteral("Send the report"));
  PeriodLabel = new Ui::TLabel(body, "PeriodLabel");
  PeriodLabel->setText(QStringLiteral("&Period:"));
  ComboBox1 = new Ui::TComboBox(body, "ComboBox1");
  ComboBox1->setStyle(Ui::TComboBox::DropDownList);
  ComboBox1->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
  PeriodLabel->setBuddy(ComboBox1);
  CountBtn = new Ui::TButton(body, "CountBtn");
  CountBtn->setText(QStringLiteral("&Count"));
  ResultLabel = new Ui::TLabel(body, "ResultLabel");
  ItemsLv = new Ui::TListView(body, "ItemsLv");
  ItemsLv->setViewStyle(Ui::TListView::Report);
  ItemsLv->addColumn(QStringLiteral("Name"), 180);
  ItemsLv->addColumn(QStringLiteral("Size"), 80);
  auto* paintBox = new TPaintBox(body, "PaintBox1");
  StatusBar1 = new Ui::TStatusBar(clientArea(), "StatusBar1");
  // Panel 0 shows the selected caption, panel 1 the number of items and panel 2 the last summary.
  // The handlers address them by these indexes.
  StatusBar1->addPanel(120);
  StatusBar1->addPanel(80);
  StatusBar1->addPanel(160);
  // These two go through the same path as later items, so they get sizes 10 and 20 and leave "2
  // items" in the status bar.
  addItem(QStringLiteral("Alpha"));
  addItem(QStringLiteral("Beta"));

  auto* grid = new QGridLayout(body);
  grid->addWidget(TextLabel, 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(CheckBox1, 1, 1);
  grid->addWidget(PeriodLabel, 2, 0);
  grid->addWidget(ComboBox1, 2, 1);
  grid->addWidget(CountBtn, 3, 0);
  grid->addWidget(ResultLabel, 3, 1);
  grid->addWidget(ItemsLv, 4, 0, 1, 2);
  grid->addWidget(paintBox, 5, 0, 1, 2);
  // Spare height is shared 2 to 1 between the list and the drawing surface; the rows of plain
  // controls keep their own height.
  grid->setRowStretch(4, 2);
  grid->setRowStretch(5, 1);
  auto* column = new QVBoxLayout(clientArea());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(body, 1);
  column->addWidget(StatusBar1);

  // The child's menu: merged into the frame's between File and Window while active.
  ChildMenu = new Ui::TMainMenu(this, "ChildMenu");
  ReportItem = new Ui::TMenuItem(this, "ReportItem", QStringLiteral("&Report"));
  // The value 5 lies below the 7 of Window and the 9 of Help in the frame's menu, and it is what
  // gives Report its place before them.
  ReportItem->setGroupIndex(5);
  SummaryItem = boundItem(this, "SummaryItem", SummaryAction);
  ReportItem->add(SummaryItem);
  ChildMenu->add(ReportItem);
  setMainMenu(ChildMenu);

  QObject::connect(CountBtn, &QPushButton::clicked, this, [this] { CountBtnClick(); });
  // The view is looked up once, here, so the view style has to be set before this line. The
  // signal's arguments are ignored and the handler asks the list for its current row.
  QObject::connect(ItemsLv->currentView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { ItemsLvSelectItem(); });
}

// Adds a row and returns the caption actually used, so that the caller can report a generated one.
// The number is taken before the row is added: with Alpha and Beta present, an empty caption
// becomes "Item 3" with size 30.
QString TChildForm::addItem(QString caption) {
  const int n = ItemsLv->itemCount() + 1;
  if (caption.isEmpty()) caption = QStringLiteral("Item %1").arg(n);
  const int row = ItemsLv->addItem(caption);
  ItemsLv->setSubItem(row, 1, QString::number(n * 10));
  StatusBar1->setPanelText(1, QStringLiteral("%1 items").arg(ItemsLv->itemCount()));
  return caption;
}

// The question is modal, so the text is read only after the answer. Any answer but Yes leaves
// ResultLabel as it was, and the printed line then repeats the earlier count.
void TChildForm::CountBtnClick() {
  const Ui::ModalResult r = Ui::prompts().message("Count the words in Edit1?", Ui::MessageKind::Confirmation,
                                                  Ui::mbYes | Ui::mbNo);
  if (r == Ui::ModalResult::Yes) ResultLabel->setText(QString::number(wordCount(Edit1->text())));
  // Both values go into one arg() call, which fills the places in a single pass, so a percent sign
  // in a value is not taken for a placeholder.
  say(QStringLiteral("count %1 words=%2").arg(resultName(r), ResultLabel->text()));
}

void TChildForm::SummaryActionExecute() {
  const int items = ItemsLv->itemCount();
  const int checked = CheckBox1->isChecked() ? 1 : 0;
  StatusBar1->setPanelText(2, QStringLiteral("%1 items, %2 to send").arg(items).arg(checked));
  say(QStringLiteral("summary items=%1 checked=%2").arg(items).arg(checked));
}

// When the selection is cleared the row is negative: the panel is blanked and nothing is printed,
// because there is no caption or size to read.
void TChildForm::ItemsLvSelectItem() {
  const int row = ItemsLv->selectedIndex();
  const QString caption = row < 0 ? QString() : ItemsLv->itemCaption(row);
  StatusBar1->setPanelText(0, caption);
  if (row >= 0) say(QStringLiteral("selected %1 size=%2").arg(caption, ItemsLv->subItem(row, 1)));
}

// Actions come first because the menu items and tool buttons bind to them. The child comes last,
// once the frame's main menu and the panel for child toolbars have been set.
TMainForm::TMainForm() : Ui::MdiFrame("MainForm", "TMainForm") {
  setWindowTitle(QStringLiteral("Script demo"));
  NewItemAction = makeAction(this, "NewItemAction", QStringLiteral("&New item"),
                             QStringLiteral("Add an item to the active report"));
  // The action is enabled only while a child is active. Its handler still checks the child itself
  // and does not rely on this.
  NewItemAction->OnUpdate = [this](Ui::Action& a) { a.setEnabled(activeMdiChild() != nullptr); };
  NewItemAction->OnExecute = [this](Ui::Action&) { NewItemActionExecute(); };
  OptionsAction = makeAction(this, "OptionsAction", QStringLiteral("&Options..."), QStringLiteral("Set your name"));
  OptionsAction->OnExecute = [this](Ui::Action&) { OptionsActionExecute(); };
  ExitAction = makeAction(this, "ExitAction", QStringLiteral("E&xit"), QStringLiteral("End the program"));
  ExitAction->OnExecute = [this](Ui::Action&) { close(); };
  CascadeAction = makeAction(this, "CascadeAction", QStringLiteral("&Cascade"), QStringLiteral("Cascade the windows"));
  CascadeAction->OnExecute = [this](Ui::Action&) { cascade(); };
  TileAction = makeAction(this, "TileAction", QStringLiteral("&Tile"), QStringLiteral("Tile the windows"));
  TileAction->OnExecute = [this](Ui::Action&) { tile(Ui::TileMode::Horizontal); };
  AboutAction = makeAction(this, "AboutAction", QStringLiteral("&About"), QStringLiteral("About the program"));
  AboutAction->OnExecute = [this](Ui::Action&) { AboutActionExecute(); };

  MainMenu1 = new Ui::TMainMenu(this, "MainMenu1");
  FileItem = new Ui::TMenuItem(this, "FileItem", QStringLiteral("&File"));
  FileItem->add(boundItem(this, "NewItemItem", NewItemAction));
  FileItem->add(boundItem(this, "OptionsItem", OptionsAction));
  FileItem->add(new Ui::TMenuItem(this, "N1", QStringLiteral("-")));
  FileItem->add(boundItem(this, "ExitItem", ExitAction));
  WindowItem = new Ui::TMenuItem(this, "WindowItem", QStringLiteral("&Window"));
  // The gaps between the group indexes 7 and 9 and the child's 5 are what order the merged menu,
  // so a new top-level item needs a value that fits between its neighbours.
  WindowItem->setGroupIndex(7);
  WindowItem->add(boundItem(this, "CascadeItem", CascadeAction));
  WindowItem->add(boundItem(this, "TileItem", TileAction));
  HelpItem = new Ui::TMenuItem(this, "HelpItem", QStringLiteral("&Help"));
  HelpItem->setGroupIndex(9);
  HelpItem->add(boundItem(this, "AboutItem", AboutAction));
  for (Ui::TMenuItem* item : {FileItem, WindowItem, HelpItem}) MainMenu1->add(item);
  setMainMenu(MainMenu1);
  setWindowMenu(WindowItem);

  ToolbarPanel = new Ui::TPanel(topArea(), "ToolbarPanel");
  ToolbarPanel->setFrameShape(QFrame::NoFrame);
  ToolBar1 = new Ui::TToolBar(ToolbarPanel, "ToolBar1");
  auto* row = new QHBoxLayout(ToolbarPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(ToolBar1);
  row->addStretch(1);
  auto button = [this](std::string_view name, Ui::Action* action) {
    auto* b = new Ui::TToolButton(ToolBar1, name);
    b->setAction(action);
  };
  button("NewItemBtn", NewItemAction);
  button("OptionsBtn", OptionsAction);
  (new Ui::TToolButton(ToolBar1, "ToolButton1"))->makeSeparator(8);
  button("AboutBtn", AboutAction);
  ChildToolbarPanel = new Ui::TPanel(topArea(), "ChildToolbarPanel");
  ChildToolbarPanel->setFrameShape(QFrame::NoFrame);
  // The layout of topArea() is used directly, so the base class must have created it by this
  // point.
  topArea()->layout()->addWidget(ToolbarPanel);
  topArea()->layout()->addWidget(ChildToolbarPanel);
  setChildToolbarPanel(ChildToolbarPanel);

  fChild = new TChildForm;
  addChild(fChild);
  // subWindow() is used without a check, so this has to follow addChild(), which puts the child in
  // the frame.
  fChild->subWindow()->resize(470, 430);
  resize(760, 580);
}

void TMainForm::NewItemActionExecute() {
  // The cast gives null both when no child is active and when the active one is of another type;
  // then nothing is added or printed. On a fresh report the first call prints "new item Item 3".
  auto* child = dynamic_cast<TChildForm*>(activeMdiChild());
  if (child) say(QStringLiteral("new item %1").arg(child->addItem()));
}

// The form lives on the stack, so its controls can still be read after showModal() returns. Only
// Ok copies the edited text to fName; any other result prints the name kept from before, and that
// name fills the edit next time.
void TMainForm::OptionsActionExecute() {
  TOptionsForm form(this);
  form.NameEdit->setText(fName);
  const Ui::ModalResult r = form.showModal();
  if (r == Ui::ModalResult::Ok) fName = form.NameEdit->text();
  say(QStringLiteral("options %1 name=%2").arg(resultName(r), fName));
}

void TMainForm::AboutActionExecute() {
  const Ui::ModalResult r = Ui::prompts().message("Script demo 1.0", Ui::MessageKind::Information, Ui::mbOK);
  say(QStringLiteral("about %1").arg(resultName(r)));
}

// The zero timer only queues the work, so this returns at once and the questions start when the
// event loop runs. Each step blocks until its modal is answered, so they never overlap, and
// close() comes after the last answer.
void TMainForm::askEverythingAndClose() {
  QTimer::singleShot(0, this, [this] {
    OptionsAction->execute();
    AboutAction->execute();
    fChild->CountBtn->click();
    close();
  });
}

// Prints the state while the child and its controls still exist. Without a selection the row is -1
// and Selected is left empty. The size is that of the frame itself, which the tests compare with
// the picture taken just before closing.
void TMainForm::closeEvent(QCloseEvent* event) {
  const int row = fChild ? fChild->ItemsLv->selectedIndex() : -1;
  if (fChild)
    say(QStringLiteral("state Edit1=%1 CheckBox1=%2 ComboBox1=%3 Count=%4 Name=%5 Items=%6 Selected=%7 size=%8x%9")
            .arg(fChild->Edit1->text())
            .arg(fChild->CheckBox1->isChecked() ? 1 : 0)
            .arg(fChild->ComboBox1->currentText(), fChild->ResultLabel->text(), fName)
            .arg(fChild->ItemsLv->itemCount())
            .arg(row < 0 ? QString() : fChild->ItemsLv->itemCaption(row))
            .arg(width())
            .arg(height()));
  // The close is never refused, so close() from the Exit action or the timer ends with the frame
  // closed.
  event->accept();
}

}  // namespace ScriptDemo
