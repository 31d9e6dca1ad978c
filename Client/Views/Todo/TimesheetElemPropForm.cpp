/*
 * Extends the to-do dialog with a grid of extra values for one day, one row per value kind. On
 * show, fillValues writes the stored values into the cells as text and number and keeps a copy of
 * them in fFilled. On OK, checkDayValues compares the cells with that copy and plans the writes,
 * and storeMore carries them out through the account's access manager. fLoading silences the
 * selection handler while the grid is being filled or closed. Without timesheet the grid is
 * read-only and nothing is planned.
 */
#include "TimesheetElemPropForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbTimesheetDescr.h"
#include "DurationText.h"
#include "FormTranslation.h"
#include "Messages.h"
#include "ProjectModel.h"
#include "Ui/ButtonControls.h"
#include "TodoRowObjects.h"
#include "Ui/DateFormat.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/Timer.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

using namespace TodoViews;
using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// A QPointer turns null by itself when the dialog is destroyed, so it can be tested before use.
QPointer<TTimesheetElemPropForm> TimesheetElemPropForm;

namespace {

// A panel without a frame, owned by its parent as Qt widgets are.
Ui::TPanel* plainPanel(QWidget* parent, const char* name) {
  auto* panel = new Ui::TPanel(parent, name);
  panel->setFrameShape(QFrame::NoFrame);
  return panel;
}

}  // namespace

TTimesheetElemPropForm::TTimesheetElemPropForm(QWidget* parent) : TTodoElemPropForm(parent) {
  setObjectName(QStringLiteral("TimesheetElemPropForm"));
  Label11->setVisible(false);
  BookedEffortCtrl->setVisible(false);

  QWidget* valueColumn = new QWidget(TabSheet1);
  valPanel1 = plainPanel(valueColumn, "valPanel1");
  valPanel1->setFixedHeight(14);
  AppLabel = new Ui::TLabel(valPanel1, "AppLabel");
  AppLabel->setText(QStringLiteral("Approved "));
  valPanel2 = plainPanel(valPanel1, "valPanel2");
  Label19 = new Ui::TLabel(valPanel2, "Label19");
  Label19->setText(QStringLiteral("Values for - "));
  Label18 = new Ui::TLabel(valPanel2, "Label18");
  Label18->setText(QStringLiteral("..."));
  auto* heading = new QHBoxLayout(valPanel1);
  heading->setContentsMargins(0, 0, 0, 0);
  heading->addWidget(AppLabel);
  heading->addWidget(valPanel2, 1);
  auto* dayText = new QHBoxLayout(valPanel2);
  dayText->setContentsMargins(0, 0, 0, 0);
  dayText->addWidget(Label19);
  dayText->addWidget(Label18, 1);
  ValuPanel = plainPanel(valueColumn, "ValuPanel");
  ValuPanel->setMinimumSize(223, 148);
  auto* column = new QVBoxLayout(valueColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(valPanel1);
  column->addWidget(ValuPanel, 1);

  fValueGrid = std::make_unique<CombiGrid>(ValuPanel);
  auto* grid = new QVBoxLayout(ValuPanel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(fValueGrid->widget());
  fValueGrid->setColor(Ui::Colors::clBtnFace);
  fValueGrid->fShowRoot = false;
  fValueGrid->fHeaderDialog = false;
  fValueGrid->OnSelectCell = [this](int, int row, bool&) { onValueGridSelectCell(row); };
  // Offers the choices of the kind in the current row. Row 0 is the header, so row 1 belongs to
  // kind 0; a row outside the list offers nothing.
  fValueGrid->onFillList = [this](CombiGridItem*, std::vector<std::string>& list) {
    const int row = fValueGrid->row();
    TimesheetValueDescrList* kinds = valueKinds();
    if (!kinds || row < 1 || row > int(kinds->getCount())) return;
    for (const std::string& choice : popupChoices(kinds->getAt(row - 1)->items().c_str())) list.push_back(choice);
  };
  fValueGrid->onCellChanged = [this](CombiGridItem* item, int field, float value, const std::string& text) {
    // Text and number are both taken over, because checkDayValues compares the text for some kinds
    // and the number for others.
    if (!item || !item->hasCell(field)) return;
    item->fCells[std::size_t(field)].text = text;
    item->fCells[std::size_t(field)].value = value;
  };
  fValueGrid->beginUpdate(false);
  fValueGrid->fRoot = new CombiGridItem(fValueGrid.get());
  fValueGrid->fAllCols.clear();
  CombiGrid::ColState description;
  description.field = 0;
  description.caption = Texts::msg(78);
  description.width = 100;
  // The name column can be neither edited nor selected, so the cursor stays in field 1, the value.
  description.readOnly = true;
  description.selectable = false;
  fValueGrid->setColumn(description);
  CombiGrid::ColState value;
  value.field = 1;
  value.caption = Texts::msg(234);
  value.width = 101;
  fValueGrid->setColumn(value);
  fValueGrid->applyColumns(true);
  fValueGrid->endUpdate(0, nullptr, 0);

  // The values beside the efforts, the notes below both.
  if (auto* general = qobject_cast<QVBoxLayout*>(TabSheet1->layout())) {
    // The efforts box is taken out of the vertical layout before it joins the new row, which then
    // goes in at position 0 above the notes.
    general->removeWidget(GroupBox4);
    auto* top = new QHBoxLayout;
    top->addWidget(valueColumn, 1);
    top->addWidget(GroupBox4);
    general->insertLayout(0, top);
  }
  // A delay of 20 ms between selecting a row and opening its editor, which lets the selection
  // finish first. Timer1Timer switches it off, so each start fires once.
  Timer1 = std::make_unique<Ui::Timer>();
  Timer1->setInterval(20);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  resize(440, 360);
  Texts::translateForm(this);
}

TTimesheetElemPropForm::~TTimesheetElemPropForm() { fAccessManager.releaseAll(); }

TimesheetValueDescrList* TTimesheetElemPropForm::valueKinds() const {
  // The kinds come from the storage that holds the to-do, so without a to-do there are none and
  // callers must expect null.
  TodoElem* target = element();
  return target ? timesheetValueDescrListOf(target->storage()) : nullptr;
}

CombiGridItem* TTimesheetElemPropForm::valueRow(std::uint16_t kindId) const {
  // Goes from a kind's code to the child index noted by fillValues; an unknown code gives null.
  auto found = fValueRows.find(kindId);
  return found == fValueRows.end() ? nullptr : fValueGrid->fRoot->getChild(found->second);
}

void TTimesheetElemPropForm::formShow() {
  // Set while the page and grid are built, so that selection events do not colour cells or start
  // the timer too early. It is cleared before focusCell, where the handler is wanted.
  fLoading = true;
  PageControl1->setCurrentWidget(TabSheet1);
  TTodoElemPropForm::formShow();
  // Repeated after the base's formShow, so the pair stays hidden whatever that call did to it.
  Label11->setVisible(false);
  BookedEffortCtrl->setVisible(false);
  Label18->setText(QString::fromStdString(Ui::formatDateTime("ddddd", fDay.toTDateTime())));
  fillValues();
  fValueGrid->widget()->setFocus();
  fLoading = false;
  // More than one row means that at least one value row follows the header.
  if (fValueGrid->rowCount() > 1) {
    fValueGrid->focusCell(1, 1);
    onValueGridSelectCell(1);
  }
  Timer1->setEnabled(true);
  AppLabel->setVisible(!timesheet);
}

// Builds a row for each kind first and then places the day's stored values, so kinds without a
// value still show an empty row for typing.
void TTimesheetElemPropForm::fillValues() {
  fValueGrid->beginUpdate(false);
  fValueGrid->fRoot->clearChildren();
  fValueRows.clear();
  for (CombiGrid::ColState state : fValueGrid->fAllCols)
    if (state.field == 1) {
      // Editing is allowed only with timesheet set; the column is adjusted at each show because
      // the dialog can be reused.
      state.readOnly = !timesheet;
      fValueGrid->setColumn(state);
    }
  TodoElem* target = element();
  TaskTreeNode* task = elementTask(target);
  TimesheetValueDescrList* kinds = valueKinds();
  AppLogic::TimesheetAccessManager* manager =
      target ? fAccessManager.of(dynamic_cast<Account*>(target->account())) : nullptr;
  // A default GDateTime means that no day was given; the grid then stays empty.
  if (fDay != GDateTime() && kinds && task) {
    fValueGrid->setScrollBars(Ui::ScrollBars::Vertical);
    for (std::uint32_t i = 0; i < kinds->getCount(); ++i) {
      TimesheetValueDescr* kind = kinds->getAt(int(i));
      CombiGridItem* row = fValueGrid->fRoot->addChild(kind->getName().c_str());
      row->addField(kind->getName().c_str());
      row->addField("");
      row->fCells[0].setKind(0);
      const int type = int(kind->type());
      row->fCells[1].setKind(type == vtPopupList   ? CombiGridItem::kList
                             : type == vtCheckBox ? CombiGridItem::kCheck
                                                  : CombiGridItem::kText);
      // The root was cleared and each kind adds one row, so the child index equals the kind's
      // index.
      fValueRows[kind->code()] = int(i);
    }
    const DurationTextUnits units = durationUnitsOf(task->getProject());
    for (AppLogic::TimesheetAccessManager::MultiValueIter it(manager, target, fDay); manager && it.isValid();
         it.next()) {
      // A stored value whose kind is no longer in the list has no row and is passed over.
      CombiGridItem* row = valueRow(it.valueId());
      TimesheetValueDescr* kind = kinds->findById(it.valueId());
      if (!row || !kind) continue;
      CombiGridItem::fieldparam& cell = row->fCells[1];
      switch (kind->type()) {
        case vtTime:
          cell.text = formatDurationString(DurationValue(it.value().toGTimeDuration(), duHours), units).c_str();
          // The number plays no part for a time: it stays 0 and the text alone tells whether it
          // changed.
          cell.value = 0;
          break;
        case vtNumeric:
        case vtCurrency: {
          const double number = it.value().toDouble();
          cell.text = numberText(number, kind->decimals());
          cell.value = float(number);
          break;
        }
        case vtPopupList: {
          const std::int32_t index = it.value().toInt32();
          const std::vector<std::string> choices = popupChoices(kind->items().c_str());
          // An index outside the choices shows as empty text but is kept as the number. With three
          // choices, a stored 3 gives "" and 3, so an untouched cell does not count as a change.
          cell.text = index >= 0 && std::size_t(index) < choices.size() ? choices[std::size_t(index)] : std::string();
          cell.value = float(index);
          break;
        }
        default:
          // Check boxes and other kinds carry their state in the number only.
          cell.text.clear();
          cell.value = float(it.value().toInt32());
          break;
      }
    }
  }
  fValueGrid->endUpdate(0, nullptr, 0);
  fValueGrid->expandAll();
  // The copy is taken from the finished cells, after formatting, so that it compares like with
  // like when OK is pressed.
  fFilled.clear();
  if (kinds)
    for (const auto& [code, index] : fValueRows)
      if (CombiGridItem* row = fValueGrid->fRoot->getChild(index); row && kinds->findById(code))
        fFilled[code] = {code, int(kinds->findById(code)->type()), row->fCells[1].text, row->fCells[1].value};
}

void TTimesheetElemPropForm::onValueGridSelectCell(int row) {
  if (fLoading) return;
  for (int r = 1; r < fValueGrid->rowCount(); ++r)
    if (CombiGridItem* item = fValueGrid->getRowItem(r)) {
      CombiGridItem::fieldattribute a;
      a.id = 1;
      // Only the selected row gets the window colour, as a sign that it can be typed into; check
      // cells keep the button colour.
      a.backColor = r == row && item->fCells[1].kind() != CombiGridItem::kCheck ? Ui::Colors::clWindow : Ui::Colors::clBtnFace;
      a.fontColor = fValueGrid->fFont.color;
      a.fontName = fValueGrid->fFont.name;
      a.fontHeight = fValueGrid->fFont.height;
      item->setAttribute(a);
    }
  Timer1->setEnabled(true);
}

void TTimesheetElemPropForm::Timer1Timer() {
  // Switched off first, so the timer fires once per start.
  Timer1->setEnabled(false);
  if (!timesheet) return;
  CombiGridItem* item = fValueGrid->getRowItem(fValueGrid->row());
  // Only text cells open an editor by themselves; lists and check boxes wait for the user.
  if (item && item->hasCell(1) && item->fCells[1].kind() == CombiGridItem::kText) fValueGrid->showEditor();
}

// Returns false when an entry is refused, after showing the message, and then fWrites stays empty.
// Only changed cells are planned, so untouched values are not written again.
bool TTimesheetElemPropForm::checkDayValues() {
  fWrites.clear();
  TodoElem* target = element();
  TaskTreeNode* task = elementTask(target);
  TimesheetValueDescrList* kinds = valueKinds();
  // Gone meanwhile: the base dialog's OK says so.
  if (!target || !task || !kinds) return true;
  std::vector<DayValueInput> changed;
  for (std::uint32_t i = 0; i < kinds->getCount(); ++i) {
    TimesheetValueDescr* kind = kinds->getAt(int(i));
    CombiGridItem* row = valueRow(kind->code());
    if (!row) continue;
    const DayValueInput now{kind->code(), int(kind->type()), row->fCells[1].text, row->fCells[1].value};
    auto filled = fFilled.find(kind->code());
    // Typed kinds are compared by their text, as a time always has the number 0. Lists and check
    // boxes are compared by the whole number.
    const bool textKind = now.type == vtTime || now.type == vtNumeric || now.type == vtCurrency;
    if (filled != fFilled.end() && filled->second.type == now.type &&
        (textKind ? filled->second.text == now.text : std::int32_t(filled->second.value) == std::int32_t(now.value)))
      continue;
    changed.push_back(now);
  }
  // The changed cells are planned together, so one bad entry stops them all and no part of the
  // input is stored.
  const DayValuesPlan plan =
      planDayValues(changed, durationUnitsOf(task->getProject()), Ui::localeFacts().decimalSeparator);
  if (plan.refusedMessage) {
    if (showMessage) showMessage(Texts::msg(plan.refusedMessage));
    return false;
  }
  if (!plan.conversionError.empty()) {
    if (showMessage) showMessage(plan.conversionError);
    return false;
  }
  fWrites = plan.writes;
  return true;
}

// Carries out the planned writes. Each operation picks the matching field, so the stored variant
// has the kind's own type; Remove deletes the value instead of storing an empty one. Without a
// manager nothing is written.
void TTimesheetElemPropForm::storeMore(TodoElem* target) {
  AppLogic::TimesheetAccessManager* manager = fAccessManager.of(dynamic_cast<Account*>(target->account()));
  if (!manager) return;
  for (const DayValueWrite& w : fWrites) {
    switch (w.op) {
      case DayValueWrite::Remove: manager->removeValue(target, fDay, w.kind); break;
      case DayValueWrite::SetTime: manager->setValue(target, fDay, w.kind, PolyVar(w.time)); break;
      case DayValueWrite::SetNumber: manager->setValue(target, fDay, w.kind, PolyVar(w.number)); break;
      case DayValueWrite::SetIndex: manager->setValue(target, fDay, w.kind, PolyVar(w.index)); break;
    }
  }
}

// Everything is checked first and then stored in the base dialog's one
// block: a refused OK stores nothing and keeps what was typed.
void TTimesheetElemPropForm::OKButtonClick() {
  // The editor is closed before checkDayValues reads the cells.
  fValueGrid->hideEditor();
  fWrites.clear();
  // Without timesheet the check is skipped and fWrites is empty, but the base dialog's OK still
  // runs.
  if (timesheet && !checkDayValues()) return;
  TTodoElemPropForm::OKButtonClick();
}

// Stops the timer and sets fLoading before the grid is touched, so closing the editor cannot start
// a new selection round. Rows, copy and plan are dropped and the managers given back before the
// base closes; the next formShow fills them anew.
void TTimesheetElemPropForm::formClose(Ui::CloseAction& action) {
  Timer1->setEnabled(false);
  fLoading = true;
  fValueGrid->hideEditor();
  fValueRows.clear();
  fFilled.clear();
  fWrites.clear();
  fAccessManager.releaseAll();
  TTodoElemPropForm::formClose(action);
}
