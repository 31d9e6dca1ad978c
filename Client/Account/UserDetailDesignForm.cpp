/*
 * Edits one layout of custom details, lines and labels, shown both as a list and as movable
 * controls on a scrolling surface. Buttons and tools change the layout through DetailLayout, and
 * refresh() then rebuilds list and surface from it. Mouse events of the surface and its controls
 * arrive in eventFilter: a press starts a drag in fDrag, moves change just the widgets, and the
 * release writes the geometry back. The control vectors run parallel to the layout's lists, so an
 * index found by control also addresses the layout; whatever adds or removes an entry must keep
 * both in step.
 */
#include "UserDetailDesignForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AppHost.h"
#include "Corner.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "DesignControls.h"
#include "DetailLayoutRenderer.h"
#include "DetailPictures.h"
#include "GetSizeForm.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "UserDetailEditForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtInput.h"
#include "Ui/ToolBar.h"

QPointer<TUserDetailDesignForm> UserDetailDesignForm;

using DesignSurface::Role;

namespace {

constexpr int kToolCount = 9;

Ui::TButton* columnButton(QWidget* parent, std::string_view name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  // Keeps Qt from making a button of this column the dialog's default, which Enter would press.
  b->setAutoDefault(false);
  b->setFixedWidth(66);
  return b;
}

Ui::TPanel* marker(QWidget* parent, std::string_view name) {
  auto* p = new Ui::TPanel(parent, name);
  p->setFrameShape(QFrame::NoFrame);
  p->setGeometry(0, 0, 8, 8);
  return p;
}

Ui::Cursor qtCursorOf(DesignSurface::Cursor c) {
  switch (c) {
    case DesignSurface::Cursor::SizeAll: return Ui::Cursor::SizeAll;
    case DesignSurface::Cursor::SizeWE: return Ui::Cursor::SizeWE;
    case DesignSurface::Cursor::SizeNS: return Ui::Cursor::SizeNS;
    case DesignSurface::Cursor::SizeNWSE: return Ui::Cursor::SizeNWSE;
    case DesignSurface::Cursor::Default: break;
  }
  return Ui::Cursor::Arrow;
}

DesignSurface::Rect rectOf(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

// A null widget gives false here and in isVerticalLine, since dynamic_cast of null is null. For a
// line, fStyle 0 means horizontal and any other value vertical.
bool isLine(const QWidget* w) { return dynamic_cast<const FLine*>(w) != nullptr; }
bool isVerticalLine(const QWidget* w) {
  const auto* line = dynamic_cast<const FLine*>(w);
  return line && line->fStyle != 0;
}

// A label sized to its text, as a rebuilt label sizes itself.
void fitLabelToText(FLabel* label) {
  // The measuring is left to a temporary QLabel with the same font and text, whose adjustSize()
  // takes its size hint; the design label is then given that size.
  QLabel measure;
  measure.setFont(label->font());
  measure.setText(label->caption());
  measure.adjustSize();
  label->resize(measure.size());
}

}  // namespace

TUserDetailDesignForm::TUserDetailDesignForm(QWidget* parent)
    : Ui::Form("UserDetailDesignForm", "TUserDetailDesignForm", parent) {
  setWindowTitle(QStringLiteral("Details..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  ButtonPanel = new Ui::TPanel(this, "ButtonPanel");
  ButtonPanel->setFrameShape(QFrame::NoFrame);
  ButtonPanel->setFixedWidth(74);
  CloseBtn = columnButton(ButtonPanel, "CloseBtn", "Close");
  CloseBtn->setCancel(true);
  setButtonResult(CloseBtn, Ui::ModalResult::Cancel);
  AddBtn = columnButton(ButtonPanel, "AddBtn", "&Add ");
  RemoveBtn = columnButton(ButtonPanel, "RemoveBtn", "&Remove");
  RemoveBtn->setEnabled(false);
  EditBtn = columnButton(ButtonPanel, "EditBtn", "&Edit");
  EditBtn->setEnabled(false);
  SizeBtn = columnButton(ButtonPanel, "SizeBtn", "Size");
  auto* buttons = new QVBoxLayout(ButtonPanel);
  buttons->setContentsMargins(4, 4, 4, 4);
  buttons->setSpacing(6);
  for (Ui::TButton* b : {CloseBtn, AddBtn, RemoveBtn, EditBtn, SizeBtn}) buttons->addWidget(b);
  buttons->addStretch(1);

  DetailLV = new Ui::TListView(this, "DetailLV");
  DetailLV->setViewStyle(Ui::TListView::Report);
  DetailLV->addColumn(QStringLiteral("Caption"), 150);
  DetailLV->addColumn(QStringLiteral("Type"), 150);
  DetailLV->addColumn(QStringLiteral("Width"), 70);
  DetailLV->addColumn(QStringLiteral("Height"), 58);
  DetailLV->setMinimumHeight(40);

  auto* lower = new QWidget(this);
  ToolBar1 = new Ui::TToolBar(lower, "ToolBar1");
  ToolBar1->setIconSize(QSize(16, 16));
  // The index i is at once the tool number, the icon number and, below kDetailTypeCount, the type
  // of detail the tool places, so the order of the buttons is fixed by those numbers. The lambda
  // copies i because the loop variable is gone by the time of a click.
  for (int i = 0; i < kToolCount; ++i) {
    auto* b = new Ui::TToolButton(ToolBar1, "ToolButton" + std::to_string(i + 1));
    b->setCheckable(true);
    b->setFixedSize(28, 26);
    b->setIcon(DetailPictures::icon(i));
    QObject::connect(b, &QToolButton::clicked, this, [this, i] { ClientProgram::guarded([this, i] { selectTool(i); }); });
    ToolButtons.push_back(b);
  }
  ScrollBox = new QScrollArea(lower);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  // fitSurface() sets the surface's size; a resizable widget would be stretched by the scroll area
  // instead.
  ScrollBox->setWidgetResizable(false);
  fSurface = new QWidget;
  fSurface->setObjectName(QStringLiteral("ScrollBoxSurface"));
  fSurface->setAutoFillBackground(true);
  ScrollBox->setWidget(fSurface);
  // Both markers are children of the surface and scroll with it. The position of p1 is the zero
  // point of the layout's coordinates, and BootomPanel marks how far down the surface has to
  // reach.
  p1 = marker(fSurface, "p1");
  BootomPanel = marker(fSurface, "BootomPanel");
  fSurface->installEventFilter(this);
  auto* lowerColumn = new QVBoxLayout(lower);
  lowerColumn->setContentsMargins(0, 0, 0, 0);
  lowerColumn->setSpacing(0);
  lowerColumn->addWidget(ToolBar1);
  lowerColumn->addWidget(ScrollBox, 1);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(DetailLV);
  Splitter1->addWidget(lower);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->setSizes({146, 250});
  // Extra height goes to the lower pane with the surface; the list keeps its share.
  Splitter1->setStretchFactor(1, 1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 0, 4);
  row->setSpacing(4);
  row->addWidget(Splitter1, 1);
  row->addWidget(ButtonPanel);
  resize(514, 419);

  DetailMenu = new Ui::TPopupMenu(this, "DetailMenu");
  Properties1 = new Ui::TMenuItem(this, "Properties1", QStringLiteral("&Properties"));
  Remove1 = new Ui::TMenuItem(this, "Remove1", QStringLiteral("&Remove"));
  DetailMenu->add(Properties1);
  DetailMenu->add(Remove1);
  DecorMenu = new Ui::TPopupMenu(this, "DecorMenu");
  Properties2 = new Ui::TMenuItem(this, "Properties2", QStringLiteral("Vertical"));
  Remove2 = new Ui::TMenuItem(this, "Remove2", QStringLiteral("&Remove"));
  DecorMenu->add(Properties2);
  DecorMenu->add(Remove2);
  LabelMenu = new Ui::TPopupMenu(this, "LabelMenu");
  Text1 = new Ui::TMenuItem(this, "Text1", QStringLiteral("&Text"));
  Remove3 = new Ui::TMenuItem(this, "Remove3", QStringLiteral("&Remove"));
  LabelMenu->add(Text1);
  LabelMenu->add(Remove3);
  // The menu items, the double-click and the Delete key test the button's enabled state first, so
  // they follow the rule that DetailLVChange() sets for the buttons: no selected row, no action.
  Properties1->OnClick = [this](Ui::TMenuItem&) {
    if (EditBtn->isEnabled()) ClientProgram::guarded([this] { EditBtnClick(); });
  };
  Remove1->OnClick = [this](Ui::TMenuItem&) {
    if (RemoveBtn->isEnabled()) ClientProgram::guarded([this] { RemoveBtnClick(); });
  };
  Properties2->OnClick = [this](Ui::TMenuItem&) { ClientProgram::guarded([this] { Properties2Click(); }); };
  Remove2->OnClick = [this](Ui::TMenuItem&) { ClientProgram::guarded([this] { Remove2Click(); }); };
  Remove3->OnClick = [this](Ui::TMenuItem&) { ClientProgram::guarded([this] { Remove2Click(); }); };
  Text1->OnClick = [this](Ui::TMenuItem&) { ClientProgram::guarded([this] { Text1Click(); }); };

  Corner = std::make_unique<TCorner>(this);

  QObject::connect(AddBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { AddBtnClick(); }); });
  QObject::connect(EditBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { EditBtnClick(); }); });
  QObject::connect(RemoveBtn, &QPushButton::clicked, this,
                   [this] { ClientProgram::guarded([this] { RemoveBtnClick(); }); });
  QObject::connect(SizeBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { SizeBtnClick(); }); });
  DetailLV->OnSelectionChanged = [this] { DetailLVChange(); };
  DetailLV->OnDblClick = [this](int) {
    if (EditBtn->isEnabled()) ClientProgram::guarded([this] { EditBtnClick(); });
  };
}

TUserDetailDesignForm::~TUserDetailDesignForm() {
  // The override cursor belongs to the whole application and would stay after the form if it were
  // destroyed during a drag.
  restoreCursor();
  if (UserDetailDesignForm == this) UserDetailDesignForm = nullptr;
}

// The layout is borrowed and edited in place, so it must live until the modal run ends. The modal
// result is not looked at: closing the form takes back none of the changes already made.
void TUserDetailDesignForm::design(AccountExtraParamDescrList* layout) {
  fDescrList = layout;
  showModal();
}

// Prefers the application's shared editor when there is one; otherwise the form creates its own on
// first use and keeps it. Because the answer can change between calls, AddBtnClick and
// EditBtnClick fetch it once and read the results from that same object.
TUserDetailEditForm* TUserDetailDesignForm::editor() {
  if (UserDetailEditForm) return UserDetailEditForm;
  if (!fOwnEditor) fOwnEditor = new TUserDetailEditForm(this);
  return fOwnEditor;
}

TGetSizeForm* TUserDetailDesignForm::sizeForm() {
  if (!fSizeForm) fSizeForm = new TGetSizeForm(this);
  return fSizeForm;
}

// Added when layout coordinates become surface coordinates and subtracted on the way back. Both
// sides must use it, or each store would shift the object by the offset.
QPoint TUserDetailDesignForm::origin() const { return p1->pos(); }

void TUserDetailDesignForm::formShow() {
  // Centres on the available area, which leaves out task bars. With an area of 1920 by 1040 at 0,0
  // and a form of 514 by 419, the centre 959,519 less 257,209 puts the corner at 702,310.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TUserDetailDesignForm::FormShow() {
  ScrollBox->viewport()->setBackgroundRole(QPalette::Button);
  fSurface->setBackgroundRole(QPalette::Button);
  refresh();
  // Drops any drag state left from an earlier showing, since the same form object can be shown
  // again for another layout.
  fDrag = {};
  for (int i = 0; i < kToolCount; ++i) {
    const QString hint = i < DetailLayout::kDetailTypeCount ? editor()->typeName(i)
                         : i == DetailLayout::kLineTool     ? QStringLiteral("Line")
                                                            : QStringLiteral("Label");
    ToolButtons[std::size_t(i)]->setToolTip(hint);
  }
}

// Brings everything on screen back in line with the layout after a change. The surface controls
// are deleted and created anew, so no pointer to one may be kept across this call. The earlier
// selection is not restored: the first row is selected, or none in an empty list. The active tool
// is released too, so each placed object needs its tool picked again.
void TUserDetailDesignForm::refresh() {
  // Kept for AddBtnClick, which passes it on as the place for a detail added without a click on
  // the surface.
  fNextTop = DetailLayout::nextTop(fDescrList);
  DetailLV->clear();
  for (std::uint32_t i = 0; fDescrList && i < fDescrList->size(); ++i) {
    AccountExtraParamDescr* d = fDescrList->at(i);
    if (!d) continue;
    const int row = DetailLV->addItem(QString::fromStdString(d->getName().c_str()), d, d->type());
    if (QStandardItem* item = DetailLV->model()->item(row, 0)) item->setIcon(DetailPictures::icon(d->type()));
    DetailLV->setSubItem(row, 1, editor()->typeName(d->type()));
    DetailLV->setSubItem(row, 2, QString::number(d->width()));
    DetailLV->setSubItem(row, 3, QString::number(d->height()));
  }
  buildSurface();
  releaseTools();
  DetailLV->setFocus();
  if (DetailLV->itemCount() > 0) DetailLV->setSelectedIndex(0);
  // Called directly so that the Remove and Edit buttons are also right for an empty list, where no
  // row gets selected.
  DetailLVChange();
}

// The three vectors are emptied together with the deletes, because detailIndexOf() and the next
// build would otherwise work with dangling pointers. When the form itself goes, these controls are
// deleted by Qt as children of the surface.
void TUserDetailDesignForm::destroySurfaceControls() {
  for (Fedit* c : fItemControls) delete c;
  for (QLabel* c : fCaptionLabels) delete c;
  for (Fedit* c : fDecorControls) delete c;
  fItemControls.clear();
  fCaptionLabels.clear();
  fDecorControls.clear();
}

void TUserDetailDesignForm::buildSurface() {
  destroySurfaceControls();
  const QPoint o = origin();
  if (fDescrList) {
    auto& decorations = fDescrList->decorations();
    // Decorations are created before the details: Qt stacks a newer sibling above older ones, so
    // where they overlap the details stay on top and get the mouse press.
    for (std::uint32_t i = 0; i < decorations.size(); ++i) {
      const auto* d = static_cast<const CustomDetailDecoration*>(decorations.at(i));
      Fedit* control = nullptr;
      if (d && d->kind() == CustomDetailDecoration::dkLine) {
        auto* line = new FLine(fSurface);
        line->fStyle = d->isVertical() ? 1 : 0;
        control = line;
      } else {
        // A null entry also gets a control here, as does a null detail below. Skipping it would
        // shift the later controls against the layout's indexes, and a drag would then be stored
        // in the wrong entry.
        control = new FLabel(fSurface);
      }
      if (d) {
        control->setGeometry(d->left() + o.x(), d->top() + o.y(), d->width(), d->height());
        control->setCaption(QString::fromStdString(d->caption().c_str()));
      }
      attachSurfaceHandlers(control);
      control->show();
      fDecorControls.push_back(control);
    }
  }
  int bottom = 0;
  for (std::uint32_t i = 0; fDescrList && i < fDescrList->size(); ++i) {
    const AccountExtraParamDescr* d = fDescrList->at(i);
    auto* caption = new QLabel(fSurface);
    Fedit* control = createDesignControl(d ? d->type() : 0, fSurface);
    if (d) {
      caption->setText(QString::fromStdString(d->getName().c_str()));
      control->setGeometry(d->left() + o.x(), d->top() + o.y(), d->width(), d->height());
      placeDetailCaption(caption, d->labelLeft() + o.x(), d->top() + o.y(), d->left() + o.x());
      if (d->type() != AccountExtraParamDescr::ptCheckBox) control->setCaption(editor()->typeName(d->type()));
    }
    caption->setBuddy(control);
    attachSurfaceHandlers(caption);
    attachSurfaceHandlers(control);
    caption->show();
    control->show();
    fCaptionLabels.push_back(caption);
    fItemControls.push_back(control);
    // The lowest edge of the detail inputs plus a margin of 24. An input at y 100 with height 21
    // gives 145; with the marker's 8 pixels the surface becomes at least 153 high.
    bottom = std::max(bottom, control->y() + control->height() + 24);
  }
  BootomPanel->move(BootomPanel->x(), bottom);
  fitSurface();
}

// The surface reaches down to the bottom marker and across the details'
// controls, and fills the visible area at least.
void TUserDetailDesignForm::fitSurface() {
  int right = 0;
  for (const Fedit* c : fItemControls) right = std::max(right, c->x() + c->width() + 8);
  const QSize view = ScrollBox->viewport()->size();
  fSurface->resize(std::max(view.width(), right), std::max(view.height(), BootomPanel->y() + BootomPanel->height()));
}

void TUserDetailDesignForm::attachSurfaceHandlers(QWidget* control) {
  control->installEventFilter(this);
  // With this policy Qt delivers the right button as plain press and release events to the control
  // itself, which eventFilter needs to open the menus on release.
  control->setContextMenuPolicy(Qt::PreventContextMenu);
}

// A detail is found by its input or by its caption label, so either one selects and drags the same
// entry. The two vectors are filled in pairs, which is why one index serves both. Gives -1 for
// decorations.
int TUserDetailDesignForm::detailIndexOf(const QWidget* control) const {
  for (std::size_t i = 0; i < fItemControls.size(); ++i)
    if (fItemControls[i] == control || fCaptionLabels[i] == control) return int(i);
  return -1;
}

int TUserDetailDesignForm::decorationIndexOf(const QWidget* control) const {
  for (std::size_t i = 0; i < fDecorControls.size(); ++i)
    if (fDecorControls[i] == control) return int(i);
  return -1;
}

void TUserDetailDesignForm::releaseTools() {
  for (Ui::TToolButton* b : ToolButtons) b->setChecked(false);
  fTool = DetailLayout::kNoTool;
}

// Clearing first keeps at most one tool down. It also settles a click on the tool already active:
// Qt has just unchecked that button, and it is checked again here, so the tool stays chosen.
void TUserDetailDesignForm::selectTool(int tool) {
  releaseTools();
  if (tool < 0 || tool >= kToolCount) return;
  ToolButtons[std::size_t(tool)]->setChecked(true);
  fTool = tool;
}

void TUserDetailDesignForm::DetailLVChange() {
  const bool selected = DetailLV->selectedIndex() >= 0;
  RemoveBtn->setEnabled(selected);
  EditBtn->setEnabled(selected);
}

void TUserDetailDesignForm::AddBtnClick() {
  if (!fDescrList) return;
  // The new detail enters the layout before its dialog opens, so that the editor has a descriptor
  // to fill. Any result but Ok takes it off again as the last entry; nothing else may be appended
  // in between.
  AccountExtraParamDescr* added = DetailLayout::addDetail(fDescrList, fNextTop);
  TUserDetailEditForm* e = editor();
  e->fDescr = added;
  e->fEditing = false;
  if (e->showModal() != Ui::ModalResult::Ok) DetailLayout::dropLastDetail(fDescrList);
  refresh();
}

void TUserDetailDesignForm::EditBtnClick() {
  const int row = DetailLV->selectedIndex();
  if (!fDescrList || row < 0 || std::uint32_t(row) >= fDescrList->size()) return;
  TUserDetailEditForm* e = editor();
  e->fDescr = fDescrList->at(std::uint32_t(row));
  e->fEditing = true;
  // A changed type takes the extra step of replacing the entry at that row. The refresh follows in
  // every case, even after Cancel.
  if (e->showModal() == Ui::ModalResult::Ok && e->fTypeChanged) DetailLayout::replaceDetail(fDescrList, row);
  refresh();
}

void TUserDetailDesignForm::RemoveBtnClick() {
  const int row = DetailLV->selectedIndex();
  if (!fDescrList || row < 0) return;
  if (Ui::prompts().message(Texts::getMessage(202), Ui::MessageKind::Confirmation, Ui::mbYesNo) !=
      Ui::ModalResult::Yes)
    return;
  DetailLayout::removeDetail(fDescrList, row);
  refresh();
}

void TUserDetailDesignForm::SizeBtnClick() {
  if (!fDescrList) return;
  TGetSizeForm* size = sizeForm();
  size->WidthEdit->setText(QString::number(fDescrList->layoutWidth()));
  size->HeightEdit->setText(QString::number(fDescrList->layoutHeight()));
  if (size->showModal() != Ui::ModalResult::Ok) return;
  // Both fields go on as typed text. No refresh is needed, because the surface is not drawn from
  // the layout's overall size.
  DetailLayout::setLayoutSize(fDescrList, size->WidthEdit->text().toStdString(),
                              size->HeightEdit->text().toStdString());
}

// Coordinates are those of the surface, so the scroll position is already included. Without a
// chosen tool a click on empty surface does nothing. The tool number decides the path: below
// kDetailTypeCount it is the type of the new detail, otherwise it places a decoration.
void TUserDetailDesignForm::ScrollBoxMouseDown(int x, int y) {
  if (!fDescrList || fTool == DetailLayout::kNoTool) return;
  const QPoint o = origin();
  if (fTool < DetailLayout::kDetailTypeCount) {
    AccountExtraParamDescr* placed = DetailLayout::placeDetail(fDescrList, fTool, x - o.x(), y - o.y());
    refresh();
    // Scrolls the new detail into view, 16 pixels below it, as far as the
    // surface goes.
    if (placed) {
      QScrollBar* bar = ScrollBox->verticalScrollBar();
      // With top 400, height 21, an offset of 0 and a view 250 high, this is 400 + 21 + 16 - 250 =
      // 187. The current value as lower bound means the view is not scrolled up; the upper bound
      // takes the larger of value and maximum, so that the clamp's limits stay in order.
      const int wanted = placed->top() + o.y() + placed->height() + 16 - ScrollBox->viewport()->height();
      bar->setValue(std::clamp(wanted, bar->value(), std::max(bar->value(), bar->maximum())));
    }
    return;
  }
  DetailLayout::placeDecoration(fDescrList, fTool, x - o.x(), y - o.y());
  refresh();
}

// Selects the pressed detail in the list, or clears the selection for a decoration, with either
// button. A drag starts with the left button alone; the right one just notes its target for the
// menu.
void TUserDetailDesignForm::objectMouseDown(QWidget* control, Qt::MouseButton button, int x, int y) {
  if (button == Qt::RightButton) fPressTarget = control;
  // Reset on each press, since writeBack() takes -1 to mean that no detail was moved.
  fDrag.movedIndex = -1;
  const int index = detailIndexOf(control);
  int relevantType = DesignSurface::kLabelType;
  if (index >= 0) {
    DetailLV->setSelectedIndex(index);
    relevantType = fDescrList && std::uint32_t(index) < fDescrList->size() ? fDescrList->at(std::uint32_t(index))->type()
                                                                            : 0;
  } else {
    DetailLV->setSelectedIndex(-1);
  }
  DetailLVChange();
  if (button != Qt::LeftButton) return;
  Role role = Role::Label;
  // Inputs derive from Fedit while a detail's caption is a plain QLabel, so the cast tells the two
  // parts of a detail apart.
  if (index >= 0) role = dynamic_cast<Fedit*>(control) ? Role::Input : Role::Caption;
  else if (isLine(control)) role = Role::Line;
  setDragCursor(DesignSurface::beginDrag(fDrag, role, isVerticalLine(control), relevantType, control->width(),
                                         control->height(), x, y));
}

// Does nothing unless a press has set one of the drag modes. Qt sends the moves to the pressed
// control until the button is released, so it is the same control as in objectMouseDown. The
// layout is not touched before the release.
void TUserDetailDesignForm::objectMouseMove(QWidget* control, int x, int y) {
  if (!fDrag.moving && !fDrag.sizingWidth && !fDrag.sizingHeight && !fDrag.sizingBoth) return;
  const int index = detailIndexOf(control);
  Role role = Role::Label;
  if (index >= 0) role = dynamic_cast<Fedit*>(control) ? Role::Input : Role::Caption;
  else if (isLine(control)) role = Role::Line;
  const DesignSurface::DragResult r =
      DesignSurface::dragTo(fDrag, role, index, rectOf(control), x, y, ScrollBox->viewport()->width());
  if (!r.changed) return;
  control->setGeometry(r.pressed.left, r.pressed.top, r.pressed.width, r.pressed.height);
  control->update();
  // Caption and input of a detail share a row: when one is moved, the other takes over the new top
  // but keeps its own x, so the distance between them can be changed.
  if (r.partnerFollows && index >= 0) {
    QWidget* partner = role == Role::Caption ? static_cast<QWidget*>(fItemControls[std::size_t(index)])
                                             : static_cast<QWidget*>(fCaptionLabels[std::size_t(index)]);
    partner->move(partner->x(), r.partnerTop);
  }
}

// Ends a drag and stores its result. The menu commands also call it, with the right button, to
// store a line or label they have changed; movedIndex is then -1 and the decoration branch of
// writeBack() runs. It is cleared after the store, not before, because writeBack() still reads it.
void TUserDetailDesignForm::objectMouseUp(QWidget* control, Qt::MouseButton button, int, int) {
  if (button == Qt::RightButton) fReleaseTarget = control;
  restoreCursor();
  fDrag.clearModes();
  writeBack(control);
  fDrag.movedIndex = -1;
}

// With movedIndex -1 the control itself is looked up among the decorations and saved with
// geometry, direction and text; a detail that was just clicked is not found there and nothing is
// written. Otherwise the index names the moved detail, and input and caption are saved together,
// since dragging one may have moved the other.
void TUserDetailDesignForm::writeBack(QWidget* control) {
  const QPoint o = origin();
  if (fDrag.movedIndex == -1) {
    const int index = decorationIndexOf(control);
    if (index < 0) return;
    DetailLayout::DecorationGeometry g;
    g.left = control->x() - o.x();
    g.top = control->y() - o.y();
    g.width = control->width();
    g.height = control->height();
    g.vertical = isVerticalLine(control);
    g.text = fDecorControls[std::size_t(index)]->caption().toStdString();
    DetailLayout::storeDecoration(fDescrList, index, g);
    return;
  }
  const std::size_t i = std::size_t(fDrag.movedIndex);
  if (i >= fItemControls.size()) return;
  const Fedit* input = fItemControls[i];
  DetailLayout::DetailGeometry g;
  g.left = input->x() - o.x();
  g.width = input->width();
  g.height = input->height();
  g.top = input->y() - o.y();
  g.labelLeft = fCaptionLabels[i]->x() - o.x();
  DetailLayout::storeDetailGeometry(fDescrList, fDrag.movedIndex, g);
}

// Offers the direction the line does not have yet: a vertical line gets the entry "Horizontal"
// with its icon. It has to run before each popup, as the item keeps its last caption.
void TUserDetailDesignForm::DecorMenuPopup() {
  const bool vertical = isVerticalLine(fPressTarget);
  Properties2->setCaption(vertical ? QStringLiteral("Horizontal") : QStringLiteral("Vertical"));
  Properties2->setIcon(DetailPictures::icon(vertical ? DetailPictures::kHorizontal : DetailPictures::kVertical));
}

// The new rectangle is worked out from the old direction, so fStyle is flipped after it; the flip
// must still come before the store, because writeBack() reads the direction from the control.
void TUserDetailDesignForm::Properties2Click() {
  auto* line = dynamic_cast<FLine*>(fReleaseTarget.data());
  if (!line) return;
  const bool vertical = line->fStyle != 0;
  const DesignSurface::Rect r = DesignSurface::turnedLine(rectOf(line), vertical);
  line->setGeometry(r.left, r.top, r.width, r.height);
  line->fStyle = vertical ? 0 : 1;
  objectMouseUp(line, Qt::RightButton, 0, 0);
}

void TUserDetailDesignForm::Text1Click() {
  auto* label = dynamic_cast<FLabel*>(fReleaseTarget.data());
  if (!label) return;
  std::string text;
  if (!Ui::prompts().inputText("Caption...", "New Caption", text)) return;
  label->setCaption(QString::fromStdString(text));
  // The label is resized to the new text before the store, so the layout receives the matching
  // width and height.
  fitLabelToText(label);
  label->update();
  objectMouseUp(label, Qt::RightButton, 0, 0);
}

void TUserDetailDesignForm::Remove2Click() {
  const int index = decorationIndexOf(fReleaseTarget);
  if (index < 0) return;
  Fedit* control = fDecorControls[std::size_t(index)];
  // Taken out of the vector first, so that a rebuild cannot delete the control a second time;
  // deleteLater() destroys it once the event loop runs again, and hide() removes it from view at
  // once. The layout drops the same index below: of three decorations, removing index 1 makes the
  // former 2 the new 1 on both sides.
  fDecorControls.erase(fDecorControls.begin() + index);
  control->deleteLater();
  control->hide();
  DetailLayout::removeDecoration(fDescrList, index);
}

// Qt keeps override cursors on a stack. Restoring the earlier one first leaves at most one of this
// form's cursors there, which is what the single flag fCursorSet can account for.
void TUserDetailDesignForm::setDragCursor(DesignSurface::Cursor cursor) {
  restoreCursor();
  QApplication::setOverrideCursor(QCursor(Ui::toQtCursor(qtCursorOf(cursor))));
  fCursorSet = true;
}

void TUserDetailDesignForm::restoreCursor() {
  if (!fCursorSet) return;
  QApplication::restoreOverrideCursor();
  fCursorSet = false;
}

void TUserDetailDesignForm::resizeEvent(QResizeEvent* event) {
  Ui::Form::resizeEvent(event);
  if (Corner) Corner->place();
  fitSurface();
}

void TUserDetailDesignForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && RemoveBtn->isEnabled()) {
    ClientProgram::guarded([this] { RemoveBtnClick(); });
    return;
  }
  Ui::Form::keyPressEvent(event);
}

// Presses and releases are consumed, so the design controls do not react as real inputs would. A
// double-click counts as a press because Qt sends it in place of the second press, and a quick
// second grab would otherwise start no drag.
bool TUserDetailDesignForm::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return Ui::Form::eventFilter(watched, event);
  const bool onSurface = widget == fSurface;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      if (onSurface)
        ClientProgram::guarded([&] { ScrollBoxMouseDown(p.x(), p.y()); });
      else
        ClientProgram::guarded([&] { objectMouseDown(widget, m->button(), p.x(), p.y()); });
      return true;
    }
    case QEvent::MouseMove: {
      if (onSurface) {
        restoreCursor();
        return false;
      }
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      ClientProgram::guarded([&] { objectMouseMove(widget, p.x(), p.y()); });
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (onSurface) return true;
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      const QPoint global = m->globalPosition().toPoint();
      // The release handler runs first, as it notes the control the menu commands work on. The
      // QPointer turns null if the control is destroyed meanwhile, and then no menu opens.
      QPointer<QWidget> target = widget;
      ClientProgram::guarded([&] { objectMouseUp(widget, m->button(), p.x(), p.y()); });
      if (m->button() == Qt::RightButton && target) {
        if (detailIndexOf(target) >= 0) {
          DetailMenu->popup(global.x(), global.y());
        } else if (isLine(target)) {
          DecorMenuPopup();
          DecorMenu->popup(global.x(), global.y());
        } else if (decorationIndexOf(target) >= 0) {
          LabelMenu->popup(global.x(), global.y());
        }
      }
      return true;
    }
    default:
      break;
  }
  return Ui::Form::eventFilter(watched, event);
}

// The user layout hangs on the account directory, those for projects and tasks on the common
// object. Null when there is no database or the directory is not an Accounts object.
AccountExtraParamDescrList* detailLayoutOf(DetailLayout::LayoutKind kind) {
  DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
  if (!root || !root->common()) return nullptr;
  switch (kind) {
    case DetailLayout::LayoutKind::User: {
      auto* accounts = dynamic_cast<Accounts*>(root->accounts());
      return accounts ? accounts->extraParamDescrs() : nullptr;
    }
    case DetailLayout::LayoutKind::Project: return root->common()->projectExtraParamDescrs();
    case DetailLayout::LayoutKind::Task: return root->common()->taskExtraParamDescrs();
  }
  return nullptr;
}

void openDetailLayoutDesigner(DetailLayout::LayoutKind kind) {
  AccountExtraParamDescrList* layout = detailLayoutOf(kind);
  // The designer form is not created here: without an existing one, or without a layout, the call
  // does nothing.
  if (!layout || !UserDetailDesignForm) return;
  UserDetailDesignForm->design(layout);
}
