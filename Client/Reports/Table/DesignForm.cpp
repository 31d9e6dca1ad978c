/*
 * Runs an editor for a report layout in which the model holds the elements and each one's widget
 * on the design area is found by the element's id. Mouse, keys, menu and property fields change
 * the model first; syncElements() then copies the state to the widgets, and refreshProperties()
 * reloads the fields. Filling the fields raises their change signals, so fUpdating is set
 * meanwhile to keep the handlers from writing back. FormShow() loads the design, and OKBtnClick()
 * stores it inside one transaction block. Model positions and design area positions differ by the
 * model's origin, so the origin is refreshed from PB->pos() before points are converted.
 */
#include "DesignForm.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <algorithm>

#include "AlignmentForm.h"
#include "ClientDatabaseRoot.h"
#include "CommaText.h"
#include "CustomDetails.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "SummaryDesignListLogic.h"
#include "SummaryLayoutElements.h"
#include "Ui/ButtonControls.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

QPointer<TDesignForm> DesignForm;

using namespace SummaryLayout;

namespace {

const QColor kButtonFace(0xF0, 0xF0, 0xF0);
constexpr QSize kDesignArea(1600, 1200);

// The integer in a field, or the conversion error the application reports.
int fieldValue(const QString& text) {
  // Spaces around the number are accepted, while empty text is refused like any other text that is
  // no number. The exception skips the rest of the caller's work.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok)
    throw Vexil::Exceptions::UserException(("'" + text.toStdString() + "' is not a valid integer value").c_str());
  return v;
}

Ui::TLabel* label(QWidget* parent, const char* name, const char* caption) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(caption));
  return l;
}

}  // namespace

// The design area: the dot grid and the rubber band; presses go to the editor.
class DesignPaintBox final : public QWidget {
public:
  explicit DesignPaintBox(TDesignForm& form, QWidget* parent) : QWidget(parent), fForm(form) {
    setObjectName(QStringLiteral("PB"));
    // A click takes the focus from a property field, so its pending edit is applied through
    // FocusOut, and the following keys go to the design area.
    setFocusPolicy(Qt::ClickFocus);
    // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
    // the form's constructor connects that signal to its popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    fForm.paintBox(p, event->rect());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Qt does not support exceptions that leave an event handler, so calls into the editor that
    // may throw run inside guarded().
    ClientProgram::guarded([&] { fForm.PBMouseDown(e->position().toPoint(), e->button()); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    ClientProgram::guarded([&] { fForm.PBMouseMove(e->position().toPoint()); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    ClientProgram::guarded([&] { fForm.PBMouseUp(e->position().toPoint()); });
  }
  void keyPressEvent(QKeyEvent* e) override { fForm.keyPressEvent(e); }
  void keyReleaseEvent(QKeyEvent* e) override { fForm.keyReleaseEvent(e); }

private:
  TDesignForm& fForm;
};

// Builds the whole form in code and leaves it without elements; the design is read later, in
// FormShow(). Widgets belong to their Qt parents, so the destructor deletes none of them.
TDesignForm::TDesignForm(QWidget* parent) : Ui::Form("DesignForm", "TDesignForm", parent) {
  setWindowTitle(QStringLiteral("Project Summary Report Design"));
  // OKBtnClick() saves through this callable, so the way a transaction is run can be exchanged
  // without touching the save code.
  transactBlock = [](const std::function<void()>& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); };

  // Bottom: title, description, OK and Cancel.
  Panel4 = new Ui::TPanel(this, "Panel4");
  Panel4->setFrameShape(QFrame::NoFrame);
  Panel4->setFixedHeight(88);
  Label5 = label(Panel4, "Label5", "&Report Title:");
  TitleEdit = new Ui::TEdit(Panel4, "TitleEdit");
  TitleEdit->setFixedWidth(298);
  Label6 = label(Panel4, "Label6", "&Description:");
  DescriptionEdit = new Ui::TMemo(Panel4, "DescriptionEdit");
  DescriptionEdit->setFixedSize(298, 46);
  Label5->setBuddy(TitleEdit);
  Label6->setBuddy(DescriptionEdit);
  Panel6 = new Ui::TPanel(Panel4, "Panel6");
  Panel6->setFrameShape(QFrame::NoFrame);
  Panel6->setFixedWidth(97);
  OKBtn = new Ui::TButton(Panel6, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  Button1 = new Ui::TButton(Panel6, "Button1");
  Button1->setText(QStringLiteral("Cancel"));
  Button1->setCancel(true);
  // Cancel alone gets a fixed result. OK sets its result in OKBtnClick() after the save has
  // completed, so a save that fails leaves the form open.
  setButtonResult(Button1, Ui::ModalResult::Cancel);
  auto* okLayout = new QVBoxLayout(Panel6);
  okLayout->addWidget(OKBtn);
  okLayout->addWidget(Button1);
  okLayout->addStretch(1);
  auto* fields = new QFormLayout;
  fields->addRow(Label5, TitleEdit);
  fields->addRow(Label6, DescriptionEdit);
  auto* bottom = new QHBoxLayout(Panel4);
  bottom->setContentsMargins(6, 4, 0, 0);
  bottom->addLayout(fields);
  bottom->addStretch(1);
  bottom->addWidget(Panel6);

  // The rest: toolbar and design area at the left, properties at the right.
  Panel5 = new Ui::TPanel(this, "Panel5");
  Panel5->setFrameShape(QFrame::NoFrame);
  Splitter1 = new QSplitter(Qt::Horizontal, Panel5);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Panel2 = new Ui::TPanel(Splitter1, "Panel2");
  Panel2->setFrameShape(QFrame::NoFrame);
  ToolBar1 = new Ui::TToolBar(Panel2, "ToolBar1");
  ToolBar1->setFixedHeight(30);
  // Indexed by kind, so the list needs a name for each value below kKindCount, in the order of the
  // kinds. ToolButton10 is left out because it is the Delete button made after the loop.
  const char* const buttonNames[] = {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                                     "ToolButton5", "ToolButton6", "ToolButton7", "ToolButton8",
                                     "ToolButton9", "ToolButton11", "ToolButton12"};
  for (int kind = 0; kind < kKindCount; ++kind) {
    auto* b = new Ui::TToolButton(ToolBar1, buttonNames[kind]);
    b->setCheckable(true);
    b->setText(QString::fromUtf8(kindName(kind)));
    b->setToolTip(QString::fromUtf8(kindName(kind)));
    // ToolButton1Click() reads this number back as the kind of element to place.
    b->setProperty("Tag", kind);
    b->setMinimumSize(28, 26);
    // The editor offers labels only.
    ToolBar1->addWidget(b)->setVisible(kind == kLabel);
    ToolButtons.push_back(b);
    connect(b, &QToolButton::clicked, this, ClientProgram::guard([this, b] { ToolButton1Click(b); }));
  }
  ToolButton1 = ToolButtons[0];
  ToolButton10 = new Ui::TToolButton(ToolBar1, "ToolButton10");
  ToolButton10->setText(QStringLiteral("Delete"));
  ToolButton10->setToolTip(QStringLiteral("Delete"));
  ToolBar1->addWidget(ToolButton10);
  ToolButtons.push_back(ToolButton10);
  connect(ToolButton10, &QToolButton::clicked, this, ClientProgram::guard([this] { ToolButton10Click(); }));

  ScrollBox = new QScrollArea(Panel2);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setBackgroundRole(QPalette::Base);
  // Created without a parent, since setWidget() below gives it to the scroll area. Scrolling moves
  // this widget inside the viewport: scrolled right by 100 pixels, PB->pos().x() is -100.
  PB = new DesignPaintBox(*this, nullptr);
  PB->setFixedSize(kDesignArea);
  ScrollBox->setWidget(PB);
  TopPanel = new Ui::TPanel(PB, "TopPanel");
  TopPanel->setGeometry(0, 0, 5, 5);
  TopPanel->hide();
  auto* left = new QVBoxLayout(Panel2);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  left->addWidget(ToolBar1);
  left->addWidget(ScrollBox, 1);
  for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, this, [this] { fModel.setOrigin(PB->pos()); });

  Panel1 = new Ui::TPanel(Splitter1, "Panel1");
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setMinimumWidth(183);
  Panel3 = new Ui::TPanel(Panel1, "Panel3");
  Panel3->setFrameShape(QFrame::NoFrame);
  Panel3->setFixedHeight(28);
  Label4 = label(Panel3, "Label4", "&Param");
  ParamCB = new Ui::TComboBox(Panel3, "ParamCB");
  ParamCB->setStyle(Ui::TComboBox::DropDownList);
  Label4->setBuddy(ParamCB);
  auto* param = new QHBoxLayout(Panel3);
  param->setContentsMargins(4, 2, 4, 2);
  param->addWidget(Label4);
  param->addWidget(ParamCB, 1);
  StaticText7 = label(Panel1, "StaticText7", "&Name:");
  NameCB = new Ui::TComboBox(Panel1, "NameCB");
  NameCB->setStyle(Ui::TComboBox::DropDown);
  // Return must not add the typed text as an entry. The list holds one entry per element, in the
  // model's order, and only this form's code changes it.
  NameCB->setInsertPolicy(QComboBox::NoInsert);
  StaticText5 = label(Panel1, "StaticText5", "Te&xt:");
  Edit5 = new Ui::TEdit(Panel1, "Edit5");
  StaticText1 = label(Panel1, "StaticText1", "&Left:");
  Edit1 = new Ui::TEdit(Panel1, "Edit1");
  StaticText2 = label(Panel1, "StaticText2", "&Top:");
  Edit2 = new Ui::TEdit(Panel1, "Edit2");
  Label2 = label(Panel1, "Label2", "&Width:");
  Edit3 = new Ui::TEdit(Panel1, "Edit3");
  Label1 = label(Panel1, "Label1", "&Height:");
  Edit4 = new Ui::TEdit(Panel1, "Edit4");
  for (Ui::TEdit* e : {Edit1, Edit2, Edit3, Edit4}) e->setFixedWidth(38);
  auto* props = new QFormLayout;
  props->setContentsMargins(4, 4, 4, 4);
  props->addRow(StaticText7, NameCB);
  props->addRow(StaticText5, Edit5);
  props->addRow(StaticText1, Edit1);
  props->addRow(StaticText2, Edit2);
  props->addRow(Label2, Edit3);
  props->addRow(Label1, Edit4);
  // Panels for the other kinds' properties, kept hidden here.
  TypePanel = new Ui::TPanel(Panel1, "TypePanel");
  StaticText6 = label(TypePanel, "StaticText6", "T&ype:");
  ComboBox1 = new Ui::TComboBox(TypePanel, "ComboBox1");
  ComboBox1->setStyle(Ui::TComboBox::DropDownList);
  // The entry index equals the kind, which refreshProperties() relies on when it selects the entry
  // by e->kind.
  for (int kind = 0; kind < kKindCount; ++kind) ComboBox1->addItem(QString::fromUtf8(kindName(kind)));
  ComboBox1->setEnabled(false);
  ItemsPanel = new Ui::TPanel(Panel1, "ItemsPanel");
  StaticText14 = label(ItemsPanel, "StaticText14", "&Items:");
  Memo1 = new Ui::TMemo(ItemsPanel, "Memo1");
  FocusPanel = new Ui::TPanel(Panel1, "FocusPanel");
  Label3 = label(FocusPanel, "Label3", "&Focus:");
  FContCB = new Ui::TComboBox(FocusPanel, "FContCB");
  BevelPanel = new Ui::TPanel(Panel1, "BevelPanel");
  BevelLabel = label(BevelPanel, "BevelLabel", "&Bevel:");
  BevelRG = new Ui::TRadioGroup(BevelPanel, "BevelRG");
  for (Ui::TPanel* p : {TypePanel, ItemsPanel, FocusPanel, BevelPanel}) p->hide();
  auto* right = new QVBoxLayout(Panel1);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(Panel3);
  right->addLayout(props);
  right->addStretch(1);
  Splitter1->addWidget(Panel2);
  Splitter1->addWidget(Panel1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  auto* middle = new QVBoxLayout(Panel5);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(Splitter1);

  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setFixedHeight(14);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(Panel5, 1);
  outer->addWidget(Panel4);
  outer->addWidget(StatusBar1);
  setMinimumSize(550, 333);
  resize(560, 527);

  ContPM = new Ui::TPopupMenu(this, "ContPM");
  // A caption of "-" makes a separator, and an empty handler leaves the entry unconnected. Entries
  // appear in the order of the calls below.
  auto item = [this](const char* name, const char* caption, std::function<void()> handler) {
    auto* i = new Ui::TMenuItem(this, name);
    i->setText(QString::fromUtf8(caption));
    if (std::string_view(caption) == "-") i->setSeparator(true);
    if (handler) connect(i, &QAction::triggered, this, ClientProgram::guard(std::move(handler)));
    ContPM->add(i);
    return i;
  };
  SendToBask1 = item("SendToBask1", "Send To &Bask", [this] { SendToBask1Click(); });
  BringToFront1 = item("BringToFront1", "Bring To &Front", [this] { BringToFront1Click(); });
  SelectAll1 = item("SelectAll1", "&Select All", [this] { SelectAll1Click(); });
  N2 = item("N2", "-", nullptr);
  Align1 = item("Align1", "&Align...", [this] { Align1Click(); });
  Scale1 = item("Scale1", "Sca&le...", [this] { Scale1Click(); });
  N1 = item("N1", "-", nullptr);
  Delete1 = item("Delete1", "&Delete", [this] { ToolButton10Click(); });
  connect(PB, &QWidget::customContextMenuRequested, this, [this](QPoint at) { contextMenuAt(PB->mapToGlobal(at)); });

  connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
  connect(ParamCB, &QComboBox::currentIndexChanged, this, ClientProgram::guard([this] {
            if (!fUpdating) ParamCBChange();
          }));
  // This signal also comes with every typed character, not just when an entry is picked, so
  // NameCBChange() sees half-typed names too.
  connect(NameCB, &QComboBox::currentTextChanged, this, ClientProgram::guard([this] {
            if (!fUpdating) NameCBChange();
          }));
  // In an editable combo box the inner line edit has the focus and gets the keys, so the filter
  // goes there and not on NameCB. The line edit exists only while the box is editable, so this
  // must follow setStyle().
  for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, Edit5, Memo1, NameCB->lineEdit()})
    w->installEventFilter(this);
  refreshProperties();
}

// Clears the global pointer only if it points to this form, so that destroying another instance
// leaves it alone.
TDesignForm::~TDesignForm() {
  if (DesignForm == this) DesignForm = nullptr;
}

// ---- widgets and the model ----

UControl* TDesignForm::element(int id) const {
  // Gives null for an id without a widget, so callers that cannot be sure of one have to test the
  // result.
  const auto it = fWidgets.find(id);
  return it == fWidgets.end() ? nullptr : it->second;
}

UControl* TDesignForm::elementNamed(const std::string& name) const {
  for (const Element& e : fModel.elements())
    if (e.name == name) return element(e.id);
  return nullptr;
}

std::vector<UControl*> TDesignForm::elements() const {
  std::vector<UControl*> out;
  for (const Element& e : fModel.elements()) out.push_back(element(e.id));
  return out;
}

// Creates the widget for a model element and connects it back to the form. PB owns the widget;
// fWidgets only refers to it and must lose its entry when the widget is deleted. Position, text
// and selection are not set here, so syncElements() has to follow.
UControl* TDesignForm::makeWidget(const Element& e) {
  UControl* w = createElement(e.kind, PB);
  w->fId = e.id;
  w->setObjectName(QString::fromStdString(e.name));
  w->OnSelect = [this](UControl* element, bool extend, bool pickOther) {
    ClientProgram::guarded([&] { selectElement(element, extend, pickOther); });
  };
  w->OnMoveBy = [this](int what, int delta) { ClientProgram::guarded([&] { moveSelectedBy(what, delta); }); };
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(w, &QWidget::customContextMenuRequested, this, [this, w](QPoint at) { contextMenuAt(w->mapToGlobal(at)); });
  fWidgets[e.id] = w;
  // Qt leaves a child added to an already visible parent hidden until it is shown.
  w->show();
  return w;
}

// Copies from the model to the widgets and never back, so a change made to a widget alone is lost
// at the next call. It does not touch the property fields.
void TDesignForm::syncElements() {
  const QPoint origin = fModel.origin();
  for (const Element& e : fModel.elements()) {
    UControl* w = element(e.id);
    if (!w) continue;
    // Turns a model position into one on the design area. With PB at x = -100, a model x of 50
    // becomes 50 + 100 = 150, the reverse of what ScrollBoxMouseDown() does when it places an
    // element.
    w->setGeometry(e.rect.translated(-origin));
    if (w->fCaption) w->fCaption->setGeometry(w->rect());
    w->fName = e.name;
    w->fText = e.text;
    w->fItems = e.items;
    w->fParam = e.param;
    w->fBound = e.bound;
    if (w->fSelected != e.selected) w->fSelected = e.selected;
    w->update();
  }
  for (const int id : fModel.zOrder())
    if (UControl* w = element(id)) w->raise();
}

// A descriptor of another type stays in the list as null, so the positions keep matching the
// stored list. The list is empty without a design, with another kind of root or without its common
// part.
SummaryLayout::DescriptorList TDesignForm::descriptors() const {
  DescriptorList list;
  auto* root = fDesign ? dynamic_cast<ClientDatabaseRoot*>(fDesign->storage()->getRoot()) : nullptr;
  AccountExtraParamDescrList* descrs = root && root->common() ? root->common()->projectExtraParamDescrs() : nullptr;
  if (descrs)
    for (std::uint32_t i = 0; i < descrs->size(); ++i) list.push_back(dynamic_cast<AccountExtraParamDescr*>(descrs->at(i)));
  return list;
}

// The standard parameters come first, so custom descriptor i is at index kFirstCustomParam + i. An
// element stores this index as its param, which is why a null descriptor still gets a blank entry
// and does not shift those after it.
void TDesignForm::fillParamEntries() {
  fUpdating = true;
  ParamCB->clear();
  for (int i = 0; i < kFirstCustomParam; ++i) ParamCB->addItem(QString::fromUtf8(standardParamName(i)));
  for (AccountExtraParamDescr* d : descriptors())
    ParamCB->addObject(d ? QString::fromUtf8(d->getName().c_str()) : QString(), d);
  fUpdating = false;
}

// ---- show and save ----

void TDesignForm::formShow() {
  Ui::Form::formShow();
  ClientProgram::guarded([this] { FormShow(); });
}

// Starts from scratch on every showing: widgets, model and name list are emptied before the design
// is loaded, so edits left from an earlier showing do not return.
void TDesignForm::FormShow() {
  fModel.setOrigin(PB->pos());
  TitleEdit->setText(fDesign ? QString::fromUtf8(fDesign->title().c_str()) : QString());
  QStringList lines;
  if (fDesign)
    for (const std::string& line : splitCommaText(fDesign->description().c_str())) lines << QString::fromStdString(line);
  DescriptionEdit->setPlainText(lines.join('\n'));
  // The map still holds the dead pointers after this loop and has to be cleared before anything
  // calls element().
  for (auto& [id, w] : fWidgets) delete w;
  fWidgets.clear();
  fModel.clear();
  fUpdating = true;
  NameCB->clear();
  fUpdating = false;
  fillParamEntries();
  loadElements();
  refreshProperties();
}

// Without a design the editor stays empty. Name entries are added in the model's order, and
// NameCBExit() depends on that when it uses an element's index as its entry's index.
void TDesignForm::loadElements() {
  if (!fDesign) return;
  loadDesign(fModel, *fDesign, descriptors());
  fUpdating = true;
  for (const Element& e : fModel.elements()) {
    makeWidget(e);
    NameCB->addItem(QString::fromStdString(e.name));
  }
  fUpdating = false;
  syncElements();
}

// Stores title, description and elements together in one block. Without a design OK does nothing,
// and the form stays open.
void TDesignForm::OKBtnClick() {
  if (!fDesign) return;
  SummaryDesigns::requireDesignRights();
  fModel.setOrigin(PB->pos());
  const std::string title = TitleEdit->text().toStdString();
  std::vector<std::string> lines;
  for (const QString& line : DescriptionEdit->toPlainText().split('\n')) lines.push_back(line.toStdString());
  // Splitting empty text gives one empty line, so an empty description would otherwise be joined
  // from one entry instead of none.
  if (DescriptionEdit->toPlainText().isEmpty()) lines.clear();
  const std::string description = joinCommaText(lines);
  bool completed = false;
  transactBlock([&] {
    // Cleared inside the body as well, so that if the block runs its body again, a flag set by the
    // earlier run does not count.
    completed = false;
    fDesign->setTitle(title.c_str());
    fDesign->setDescription(description.c_str());
    saveDesign(fModel, *fDesign, descriptors());
    completed = true;
  });
  // A block that ended without running its body to the end stored nothing.
  if (completed) setModalResult(Ui::ModalResult::Ok);
}

// ---- placing, selecting, the band ----

void TDesignForm::ToolButton1Click(Ui::TToolButton* sender) {
  // A click toggles a checkable button, so all are cleared and the clicked one is set again;
  // clicking the active tool twice keeps it active. The tool stays chosen until the next press on
  // the design area.
  for (Ui::TToolButton* b : ToolButtons) b->setChecked(false);
  sender->setChecked(true);
  fTool = sender->property("Tag").toInt();
}

// Without a tool (-1) a press clears the selection and the current element; with one it places a
// new element at the point. The model gets the element first, and the widget is made from it.
void TDesignForm::ScrollBoxMouseDown(QPoint at) {
  fModel.setOrigin(PB->pos());
  if (fTool == -1) {
    deselectAll();
    fModel.setCurrent(0);
    refreshProperties();
  } else {
    // This widget exists only to learn the default size of its kind. The lasting one comes from
    // makeWidget() below.
    UControl* w = createElement(fTool, PB);
    const QSize size = w->size();
    delete w;
    // The press is in design area coordinates, and adding the origin gives the model's: a press at
    // x = 150 with PB at -100 is stored as 50.
    Element& e = fModel.add(fTool, at + fModel.origin(), size);
    e.text = e.name;
    // From here on the element is looked up by id, so nothing depends on the reference after the
    // model has been reordered.
    const int id = e.id;
    // A group box placed on top would cover the elements it is meant to frame.
    // sendSelectedToBack() works on the selection, so the box is marked for that call and unmarked
    // after it.
    if (fTool == kGroupBox) {
      fModel.selectElement(id, true, false);
      fModel.sendSelectedToBack();
      fModel.find(id)->selected = false;
    }
    makeWidget(*fModel.find(id));
    fUpdating = true;
    NameCB->addItem(QString::fromStdString(fModel.find(id)->name));
    fUpdating = false;
    syncElements();
    selectElement(element(id), false, false);
  }
  // A tool serves for one element; the next press selects again.
  fTool = -1;
  for (Ui::TToolButton* b : ToolButtons) b->setChecked(false);
}

// The test has to come before ScrollBoxMouseDown(), which resets fTool; otherwise placing an
// element would start a band as well. Other buttons start no band but still go on to that call, so
// a right press on the empty area also clears the selection.
void TDesignForm::PBMouseDown(QPoint at, Qt::MouseButton button) {
  if (fTool == -1 && button == Qt::LeftButton) {
    fBandStart = fBandEnd = at;
    fBandActive = true;
  }
  ScrollBoxMouseDown(at);
}

void TDesignForm::PBMouseMove(QPoint at) {
  if (!fBandActive) return;
  // Both the old and the new band are repainted, grown by a pixel, because drawRect() paints one
  // pixel past the rectangle. A band from x = 10 to 20 paints columns 10 to 21, and the grown one
  // covers 9 to 21.
  const QRect old = QRect(fBandStart, fBandEnd).normalized().adjusted(-1, -1, 1, 1);
  fBandEnd = at;
  PB->update(old.united(QRect(fBandStart, fBandEnd).normalized().adjusted(-1, -1, 1, 1)));
}

void TDesignForm::PBMouseUp(QPoint at) {
  if (!fBandActive) return;
  // Reset before the repaint, so that paintBox() no longer draws the band.
  fBandActive = false;
  fBandEnd = at;
  PB->update();
  fModel.setOrigin(PB->pos());
  const QPoint o = fModel.origin();
  // The band's corners are in design area coordinates and need the origin added, as with a placed
  // element. The press that started the band has already cleared the earlier selection.
  fModel.selectInBand(fBandStart + o, fBandEnd + o);
  syncElements();
  refreshProperties();
}

void TDesignForm::paintBox(QPainter& p, const QRect& area) {
  p.fillRect(area, palette().color(QPalette::Base));
  // Dots every 4 pixels: the step of dragging.
  QPixmap dot(4, 4);
  dot.fill(palette().color(QPalette::Base));
  {
    // The inner block ends this painter before the pixmap is used as a brush.
    QPainter d(&dot);
    d.setPen(kButtonFace.darker(110));
    d.drawPoint(0, 0);
  }
  // The pattern starts at the corner of the whole design area, not of the repainted part, so the
  // dots still line up after a partial repaint.
  p.setBrushOrigin(0, 0);
  p.fillRect(area, QBrush(dot));
  if (fBandActive) {
    // Drawn over the grid and repainted away: no XOR needed.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(fBandStart, fBandEnd).normalized());
  }
}

// The widgets call this through OnSelect. With pickOther the clicked element is deselected first,
// and the model is then asked with id 0 instead of the clicked one.
void TDesignForm::selectElement(UControl* w, bool extend, bool pickOther) {
  if (!w) return;
  if (pickOther) {
    if (Element* e = fModel.find(w->fId)) e->selected = false;
    fModel.selectElement(0, true, true);
  } else {
    fModel.selectElement(w->fId, extend, false);
    // Fields being edited are dropped, not written into the new element.
    fUpdating = true;
    // Disabling an edit field that has the focus makes Qt take the focus away, which ends in
    // Edit1Exit(). The new element is already current by then, and only fUpdating keeps the old
    // field values from being written into it. refreshProperties() enables the fields again.
    setFieldsEnabled(false);
    fUpdating = false;
  }
  syncElements();
  refreshProperties();
}

// The property fields are not reloaded here. When elements are moved by key, FormKeyUp() does that
// as the key is released.
void TDesignForm::moveSelectedBy(int what, int delta) {
  fModel.setOrigin(PB->pos());
  fModel.moveSelectedBy(what, delta);
  syncElements();
}

void TDesignForm::deselectAll() {
  fModel.deselectAll();
  syncElements();
}

void TDesignForm::selectAll() {
  fModel.selectAll();
  syncElements();
}

// Takes each selected element out of the name list and deletes its widget; the elements themselves
// leave the model together at the end, so they can still be looked up by id inside the loop.
void TDesignForm::deleteSelected() {
  for (const int id : fModel.selectedIds()) {
    // By name: the list shifts with every entry taken out.
    const int index = NameCB->findText(QString::fromStdString(fModel.find(id)->name),
                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Removing an entry can change the box's text, and NameCBChange() would then select another
    // element in the middle of the deletion.
    fUpdating = true;
    if (index >= 0) NameCB->removeItem(index);
    fUpdating = false;
    delete element(id);
    fWidgets.erase(id);
    // The model's deleteSelected() below goes by this mark, and an element left unmarked would
    // remain without a widget.
    fModel.find(id)->selected = true;
  }
  fModel.deleteSelected();
  syncElements();
  refreshProperties();
}

void TDesignForm::sendSelectedToBack() {
  fModel.sendSelectedToBack();
  syncElements();
}

void TDesignForm::bringSelectedToFront() {
  fModel.bringSelectedToFront();
  syncElements();
}

void TDesignForm::ToolButton10Click() { deleteSelected(); }
void TDesignForm::SendToBask1Click() { sendSelectedToBack(); }
void TDesignForm::BringToFront1Click() { bringSelectedToFront(); }
void TDesignForm::SelectAll1Click() { selectAll(); }

void TDesignForm::contextMenuAt(QPoint globalPos) { ContPM->popup(globalPos.x(), globalPos.y()); }

// ---- alignment and scaling ----

void TDesignForm::Align1Click() {
  // Does nothing when the global alignment form does not exist or is cancelled.
  if (!AlignmentForm || AlignmentForm->showModal() != Ui::ModalResult::Ok) return;
  // The radio groups' indexes are passed on unchanged, so the order of their entries must agree
  // with what align() expects.
  align(fModel, fAlign, AlignmentForm->HorRG->itemIndex(), AlignmentForm->VerRG->itemIndex());
  syncElements();
  refreshProperties();
}

void TDesignForm::Scale1Click() {
  std::string text = "100";
  if (!Ui::prompts().inputText("Scale", "Scaling factor  %", text)) return;
  if (fModel.elements().empty()) return;
  // Text that is no number throws here and ends the command. A number that scale() refuses gets
  // the message below instead.
  const int factor = fieldValue(QString::fromStdString(text));
  if (!scale(fModel, factor)) {
    Ui::prompts().message("The scaling factor must be 1 or more.", Ui::MessageKind::Warning, Ui::mbOK);
    return;
  }
  syncElements();
  refreshProperties();
}

// ---- the properties panel ----

void TDesignForm::setFieldsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, NameCB, Edit1, Edit2, Edit3, Edit4, Edit5, Memo1,
                                                    BevelRG, FContCB, ParamCB})
    w->setEnabled(on);
}

// Shows the current element, or clears and disables the fields when there is none. On return
// fUpdating is false whatever it was before, so a caller that still needs it has to set it again.
void TDesignForm::refreshProperties() {
  fUpdating = true;
  const Element* e = fModel.find(fModel.current());
  if (!e) {
    ComboBox1->setCurrentIndex(-1);
    NameCB->setCurrentIndex(-1);
    NameCB->setEditText(QString());
    ParamCB->setCurrentIndex(-1);
    for (Ui::TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5}) edit->clear();
    Memo1->clear();
    setFieldsEnabled(false);
    fUpdating = false;
    return;
  }
  // The offset is zero, so the fields show the model's rectangle as it is, and Edit1Exit() can
  // write the numbers back without converting them.
  const QPoint o(0, 0);
  ComboBox1->setCurrentIndex(e->kind);
  Edit1->setText(QString::number(e->rect.x() - o.x()));
  Edit2->setText(QString::number(e->rect.y() - o.y()));
  Edit3->setText(QString::number(e->rect.width()));
  Edit4->setText(QString::number(e->rect.height()));
  Edit5->setText(QString::fromStdString(e->text));
  ParamCB->setCurrentIndex(e->param);
  // Items are kept as one comma text and edited one per line; Edit1Exit() joins them again.
  QStringList items;
  for (const std::string& line : splitCommaText(e->items)) items << QString::fromStdString(line);
  Memo1->setPlainText(items.join('\n'));
  NameCB->setEditText(QString::fromStdString(e->name));
  Edit1->setEnabled(true);
  Edit2->setEnabled(true);
  // Check boxes do not take a width from the user, and heightResizable() decides about the height
  // by kind. The fields are enabled one by one because selectElement() may have disabled them all.
  Edit3->setEnabled(e->kind != kCheckBox);
  Edit4->setEnabled(heightResizable(e->kind));
  // The text is free only while no parameter is chosen (index 0). Otherwise ParamCBChange() has
  // set it to the parameter's name.
  Edit5->setEnabled(e->param == 0);
  NameCB->setEnabled(true);
  ParamCB->setEnabled(true);
  Memo1->setEnabled(true);
  fUpdating = false;
}

// OK is not the default button while a field has the focus, so Return there does not close the
// form. Edit1Exit() and NameCBExit() make it the default again.
void TDesignForm::Edit1Enter() { OKBtn->setDefault(false); }

// Writes all the fields into the current element, whichever of them was left. With fUpdating set,
// or without a current element, it only restores the default button.
void TDesignForm::Edit1Exit() {
  Element* e = fModel.find(fModel.current());
  if (e && !fUpdating) {
    // Applied in this order; a bad number stops the rest.
    e->rect.moveLeft(fieldValue(Edit1->text()));
    // Moving an edge with moveLeft() or moveTop() keeps the size, so position and size fields do
    // not affect each other.
    e->rect.moveTop(fieldValue(Edit2->text()));
    e->rect.setWidth(fieldValue(Edit3->text()));
    e->rect.setHeight(fieldValue(Edit4->text()));
    e->text = Edit5->text().toStdString();
    std::vector<std::string> lines;
    // Blank lines are dropped, so they do not become empty items.
    for (const QString& line : Memo1->toPlainText().split('\n', Qt::SkipEmptyParts)) lines.push_back(line.toStdString());
    e->items = joinCommaText(lines);
    syncElements();
  }
  OKBtn->setDefault(true);
}

// Return applies the fields and moves on to OK. The focus change calls Edit1Exit() a second time
// with the same values. A bad number throws before that, so the focus stays in the field.
void TDesignForm::Edit1KeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  Edit1Exit();
  OKBtn->setFocus();
}

void TDesignForm::ParamCBChange() {
  Element* e = fModel.find(fModel.current());
  if (!e) return;
  const int index = ParamCB->currentIndex();
  // An index of -1 means that nothing is chosen, which is no choice to store.
  if (index < 0) return;
  e->param = index;
  // Choosing a parameter replaces the text by its name. Going back to index 0 keeps the last text,
  // and refreshProperties() makes it editable again.
  if (index != 0) e->text = ParamCB->itemText(index).toStdString();
  e->bound = index != 0;
  syncElements();
  refreshProperties();
}

// Makes the element with the shown name current. A half-typed name that matches none leaves the
// current element as it is, and NameCBExit() later takes it as a new name.
void TDesignForm::NameCBChange() {
  const std::string name = NameCB->currentText().toStdString();
  const int before = fModel.current();
  for (const Element& e : fModel.elements())
    if (e.name == name) fModel.selectElement(e.id, false, false);
  syncElements();
  // The fields show the element picked: leaving one writes into it.
  if (fModel.current() != before) refreshProperties();
}

void TDesignForm::NameCBExit() {
  Element* e = fModel.find(fModel.current());
  const std::string text = NameCB->currentText().toStdString();
  // Typing another element's full name has already made that one current in NameCBChange(), so the
  // texts are equal here and nothing is renamed.
  if (e && text != e->name) {
    const int index = fModel.indexOf(e->id);
    const std::string old = e->name;
    // Both outcomes change the text in the box, which would otherwise call NameCBChange(). The
    // flag is cleared again before refreshProperties(), which manages it itself.
    fUpdating = true;
    if (fModel.rename(e->id, text)) {
      // The element's index serves as the entry's index, because both lists have the same order.
      if (index >= 0 && index < NameCB->count()) NameCB->setItemText(index, QString::fromStdString(text));
      if (UControl* w = element(e->id)) w->setObjectName(QString::fromStdString(text));
      fUpdating = false;
      syncElements();
      refreshProperties();
    } else {
      // Empty or taken: the old name comes back without a word.
      NameCB->setEditText(QString::fromStdString(old));
      fUpdating = false;
    }
  }
  OKBtn->setDefault(true);
}

// Return applies the name and moves on to OK, while Escape puts the current element's name back
// and leaves the focus where it is.
void TDesignForm::NameCBKeyDown(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    NameCBExit();
    OKBtn->setFocus();
  } else if (key == Qt::Key_Escape) {
    if (const Element* e = fModel.find(fModel.current())) NameCB->setEditText(QString::fromStdString(e->name));
  }
}

// Watches the property fields and passes their focus changes and keys to the handlers above.
// Returning true ends the key here, so it reaches neither the field nor the form's OK and Cancel
// buttons. Focus events always go on to the base class, since the fields need them.
bool TDesignForm::eventFilter(QObject* watched, QEvent* event) {
  const bool name = watched == NameCB->lineEdit();
  switch (event->type()) {
    case QEvent::FocusIn: Edit1Enter(); break;
    case QEvent::FocusOut:
      ClientProgram::guarded([&] {
        if (name) NameCBExit();
        else Edit1Exit();
      });
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (name && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        ClientProgram::guarded([&] { NameCBKeyDown(key); });
        return true;
      }
      // In Memo1 Return has to start a new line, so it is left to the field.
      if (!name && watched != Memo1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        ClientProgram::guarded([&] { Edit1KeyDown(key); });
        return true;
      }
      break;
    }
    default: break;
  }
  return Ui::Form::eventFilter(watched, event);
}

// ---- keys ----

void TDesignForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  int what = -1, delta = 0;
  switch (key) {
    case Qt::Key_Left: what = 0, delta = -1; break;
    case Qt::Key_Up: what = 1, delta = -1; break;
    case Qt::Key_Right: what = 0, delta = 1; break;
    case Qt::Key_Down: what = 1, delta = 1; break;
    default: return;
  }
  // Ctrl passes 0 for horizontal or 1 for vertical, and Shift passes the same plus 2: Ctrl+Left
  // calls moveSelectedBy(0, -1), Shift+Down moveSelectedBy(3, 1). With both keys held, both calls
  // are made.
  if (modifiers & Qt::ControlModifier) moveSelectedBy(what, delta);
  if (modifiers & Qt::ShiftModifier) moveSelectedBy(what + 2, delta);
}

// The reload follows every key, not only Delete, because it brings the position fields up to date
// after the arrow keys.
void TDesignForm::FormKeyUp(int key) {
  if (key == Qt::Key_Delete) deleteSelected();
  refreshProperties();
}

void TDesignForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // Arrows without Ctrl or Shift go to the base class like all other keys.
  if (arrow && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
    ClientProgram::guarded([&] { FormKeyDown(key, event->modifiers()); });
    // An accepted event is not passed on to the parent widget.
    event->accept();
    return;
  }
  Ui::Form::keyPressEvent(event);
}

void TDesignForm::keyReleaseEvent(QKeyEvent* event) {
  // Keys typed into the fields stay theirs (Delete there deletes text).
  QWidget* focus = focusWidget();
  const bool typing = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
  // A held key sends repeated release events, and only the real release counts. The name box
  // counts as typing too, since its inner editor is a QLineEdit.
  if (!event->isAutoRepeat() && !typing) ClientProgram::guarded([&] { FormKeyUp(event->key()); });
  Ui::Form::keyReleaseEvent(event);
}
