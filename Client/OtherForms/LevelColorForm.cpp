/*
 * Shows the profile's level colours in an owner-drawn grid and lets the user add, remove, recolour
 * or blend them. The grid holds no colours of its own: painting reads the stored list through
 * LevelColours, so a handler changes the list, adjusts the row count if needed and calls
 * refreshGrid. Grid row r stands for list entry r - 1, because row 0 is the header. The colour
 * dialog works on one shared field, fDialogColour, which supplies its starting colour and receives
 * the choice.
 */
#include "LevelColorForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DisplayOptions.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "LevelColours.h"
#include "Ui/ButtonControls.h"
#include "Ui/Canvas.h"
#include "Ui/Prompts.h"

QPointer<TLevelColorForm> LevelColorForm;

namespace {

Ui::TButton* colorFormButton(QWidget* parent, std::string_view name, const char* text) {
  Ui::TButton* b = SmallDialogControls::button(parent, name, text);
  b->setFixedSize(115, 22);
  return b;
}

}  // namespace

TLevelColorGrid::TLevelColorGrid(QWidget* parent, TLevelColorForm& form) : Ui::DrawGrid(parent), fForm(form) {}

// The base class handles the release first, then the form keeps the position. OnDblClick brings no
// coordinates, so DrawGridDblClick depends on this record to find the cell.
void TLevelColorGrid::mouseUp(Ui::MouseButton colorFormButton, Ui::ShiftState shift, int x, int y) {
  Ui::DrawGrid::mouseUp(colorFormButton, shift, x, y);
  ClientProgram::guarded([this, x, y] { fForm.DrawGridMouseUp(x, y); });
}

TLevelColorForm::TLevelColorForm(QWidget* parent) : Ui::Form("LevelColorForm", "TLevelColorForm", parent) {
  setWindowTitle(QStringLiteral("Level Colours"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  DrawGrid = std::make_unique<TLevelColorGrid>(this, *this);
  DrawGrid->widget()->setObjectName(QStringLiteral("DrawGrid"));
  // Two by two is just the starting shape: a header row and one level row, a number column and a
  // colour column. FormShow sets the real row count.
  DrawGrid->setColCount(2);
  DrawGrid->setRowCount(2);
  DrawGrid->setFixedCols(1);
  DrawGrid->setFixedRows(1);
  DrawGrid->setDefaultRowHeight(15);
  DrawGrid->setColWidth(0, 32);
  DrawGrid->setColWidth(1, 63);
  DrawGrid->setOptions(Ui::goFixedVertLine | Ui::goFixedHorzLine | Ui::goVertLine | Ui::goHorzLine);
  DrawGrid->setScrollBars(Ui::ScrollBars::Vertical);
  DrawGrid->widget()->setFixedSize(118, 141);
  DrawGrid->OnDrawCell = [this](Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState) {
    DrawGridDrawCell(canvas, col, row, rect);
  };
  DrawGrid->OnDblClick = [this] { ClientProgram::guarded([this] { DrawGridDblClick(); }); };

  Button1 = colorFormButton(this, "Button1", "Add New Levev");
  Button2 = colorFormButton(this, "Button2", "Remove Last Level");
  Button5 = colorFormButton(this, "Button5", "Level Color");
  Button3 = colorFormButton(this, "Button3", "Color Gradation");
  Button4 = colorFormButton(this, "Button4", "Close");

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(8);
  for (Ui::TButton* b : {Button1, Button2, Button5, Button3, Button4}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 8, 8, 8);
  row->setSpacing(10);
  row->addWidget(DrawGrid->widget(), 0, Qt::AlignTop);
  row->addLayout(buttons);
  setFixedSize(sizeHint().expandedTo(QSize(257, 158)));
  // Each widget is chained to the one before it, so the array order is the tab order. It follows
  // the order on screen, where Button5 stands before Button3.
  QWidget* order[] = {DrawGrid->widget(), Button1, Button2, Button5, Button3, Button4};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  QObject::connect(Button1, &QPushButton::clicked, this, ClientProgram::guard([this] { Button1Click(); }));
  QObject::connect(Button2, &QPushButton::clicked, this, ClientProgram::guard([this] { Button2Click(); }));
  QObject::connect(Button5, &QPushButton::clicked, this, ClientProgram::guard([this] { Button5Click(); }));
  QObject::connect(Button3, &QPushButton::clicked, this, ClientProgram::guard([this] { Button3Click(); }));
  QObject::connect(Button4, &QPushButton::clicked, this, ClientProgram::guard([this] { Button4Click(); }));
}

// The global pointer is cleared only if it refers to this instance, so destroying a second form
// leaves the pointer to another one intact.
TLevelColorForm::~TLevelColorForm() {
  if (LevelColorForm == this) LevelColorForm = nullptr;
}

DisplayOptions* TLevelColorForm::displayOptions() {
  ClientDatabaseRoot* root = SmallDialogControls::profileRoot();
  return root ? root->displayOptions() : nullptr;
}

void TLevelColorForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

// An empty list first gets one level, then the row count is set to the levels plus the header: 3
// levels give 4 rows. Without display options the list reads as empty, and max keeps 2 rows so
// that one row remains below the fixed header.
void TLevelColorForm::FormShow() {
  DisplayOptions* options = displayOptions();
  LevelColours::ensureOneLevel(options);
  const int levels = int(LevelColours::levels(options).size());
  DrawGrid->setRowCount(std::max(levels, 1) + 1);
  refreshGrid();
}

void TLevelColorForm::DrawGridDrawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect) {
  if (col == 1 && row >= 1) {
    // The list is fetched again for each colour cell, which is why an invalidate is enough to show
    // a change. Row 3 paints entry 2; a row beyond the list is left unfilled.
    const std::vector<std::uint32_t> colours = LevelColours::levels(displayOptions());
    if (std::size_t(row - 1) < colours.size()) {
      canvas.setBrushColor(colours[std::size_t(row - 1)]);
      canvas.fillRect(rect);
    }
  } else {
    const LevelColours::CellText text = LevelColours::cellText(col, row, rect.left, rect.top, rect.right);
    canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
    canvas.textOut(text.x, text.y, text.text);
  }
  // The next cell's text goes on the window colour.
  canvas.setBrushColor(Ui::Colors::clWindow);
}

void TLevelColorForm::DrawGridMouseUp(int x, int y) {
  fMouseUpX = x;
  fMouseUpY = y;
}

// The cell comes from the last recorded mouse release, not from the grid's selected row. Only the
// colour column of a level row reacts; a click on the header, the number column or outside the
// cells ends here.
void TLevelColorForm::DrawGridDblClick() {
  int col = -1, row = -1;
  if (!DrawGrid->mouseToCell(fMouseUpX, fMouseUpY, col, row) || col != 1 || row < 1) return;
  DisplayOptions* options = displayOptions();
  const std::vector<std::uint32_t> colours = LevelColours::levels(options);
  // The grid can have a level row without an entry behind it, as when there are no display
  // options, so the index is checked before it is used.
  if (std::size_t(row - 1) >= colours.size()) return;
  // The colour shown under the mouse: the level's, as the canvas draws it.
  fDialogColour = Ui::resolveColor(colours[std::size_t(row - 1)]);
  // On cancel the list stays as it was, but fDialogColour already holds this level's colour and is
  // what the dialog starts with for Button5 next time.
  if (!runColourDialog()) return;
  LevelColours::setLevel(options, std::size_t(row - 1), fDialogColour);
  refreshGrid();
}

void TLevelColorForm::Button1Click() {
  LevelColours::addLevel(displayOptions());
  // The count is taken from the list after the addition, not raised by one: with 2 levels before,
  // the list has 3 and the grid gets 4 rows.
  DrawGrid->setRowCount(int(LevelColours::levels(displayOptions()).size()) + 1);
  refreshGrid();
}

void TLevelColorForm::Button2Click() {
  // Two rows are the header and the last remaining level, which must stay. removeLastLevel applies
  // the same limit to the list itself, and the row goes only after it reports success.
  if (DrawGrid->rowCount() <= 2) return;
  if (!LevelColours::removeLastLevel(displayOptions())) return;
  DrawGrid->setRowCount(DrawGrid->rowCount() - 1);
  refreshGrid();
}

void TLevelColorForm::Button5Click() {
  // This acts on the grid's selected row. The range is tested before runColourDialog in the same
  // condition, so no dialog opens without a level row, and the dialog starts from whatever colour
  // fDialogColour last held.
  const int row = DrawGrid->row();
  if (row >= 1 && row <= DrawGrid->rowCount() - 1 && runColourDialog())
    LevelColours::setLevel(displayOptions(), std::size_t(row - 1), fDialogColour);
  refreshGrid();
}

void TLevelColorForm::Button3Click() {
  // The preset replaces the held colour on each click, and it stays there if the user cancels.
  fDialogColour = LevelColours::kGradationPreset;
  if (runColourDialog()) LevelColours::applyGradation(displayOptions(), fDialogColour);
  refreshGrid();
}

void TLevelColorForm::Button4Click() { close(); }

// fDialogColour changes only when a colour is chosen, so callers may use it as the result only
// after true.
bool TLevelColorForm::runColourDialog() {
  const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(fDialogColour);
  if (!chosen) return false;
  fDialogColour = *chosen;
  return true;
}

void TLevelColorForm::refreshGrid() { DrawGrid->invalidate(); }
