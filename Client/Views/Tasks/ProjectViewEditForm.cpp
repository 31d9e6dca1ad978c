/*
 * Edits one project view through check boxes, a name field and a working list of columns. formShow
 * runs FormShow, which fills them from the view by switchesOf and columnsOf; the column button
 * changes only workColumns; OKBtnClick hands everything to storeView inside one transaction block.
 * The view is not written before that, so Cancel has nothing to undo. The caller must set view
 * first, since FormShow and OKBtnClick return at once without it. Two free functions open the
 * column dialog, one over a column list and one over a live grid.
 */
#include "ProjectViewEditForm.h"

#include "CustomDetails.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "ProjectViewEditRules.h"
#include "ProjectViews.h"
#include "TreeGridColSettingsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

QPointer<TProjectViewEditForm> ProjectViewEditForm;

namespace {
// The group is built on the first call, so it does not depend on the order in which static objects
// of other files are initialised.
Vexil::Debug::DbgGroupRegister& viewEditTraceGroup() {
  static Vexil::Debug::DbgGroupRegister g("ProjectViewEditForm.cpp", 0);
  return g;
}

// Returns the widget with its own type, so that a control can be created, placed and assigned in
// one expression.
template <class T>
T* place(T* w, int left, int top, int width, int height) {
  w->setGeometry(left, top, width, height);
  return w;
}

template <class T>
T* place(T* w, int left, int top, int width, int height, const char* text) {
  w->setText(QString::fromUtf8(text));
  return place(w, left, top, width, height);
}

// The custom task details for the column dialog, from the profile's common root.
class ColumnHost final : public TreeGridColumnSettingsHost {
public:
  explicit ColumnHost(const AccountExtraParamDescrList* list) : fList(list) {}
  // A null list gives no details, and null entries are skipped, so positions in the result may
  // differ from those in the list.
  std::vector<Detail> customDetails() override {
    std::vector<Detail> out;
    if (fList)
      for (std::uint32_t i = 0; i < fList->size(); ++i)
        if (const AccountExtraParamDescr* d = fList->at(i)) out.push_back({d->getId(), d->getName().c_str()});
    return out;
  }
  std::string message(int number) override { return Texts::getMessage(number); }

private:
  // Not owned: the list must outlive the dialog that uses this host.
  const AccountExtraParamDescrList* fList;
};
}  // namespace

// Without a storage or a common root the dialog still opens, with no custom details to offer. It
// works on the grid itself, so there is no list to copy back.
bool editProjectGridColumns(TreeGrid& grid, QWidget* parent, Vexil::Odb::OdbStorage* storage) {
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  ColumnHost host(common ? common->taskExtraParamDescrs() : nullptr);
  TTreeGridColSetingsForm dialog(host, parent);
  dialog.fCustomDetailMode = false;
  return dialog.editGridColumns(grid) == Ui::ModalResult::Ok;
}

bool editProjectTreeColumns(std::vector<TreeGridColumn>& columns, QWidget* parent, ProjectView* view) {
  CommonRoot* common = view ? DatabaseRoot::commonOf(view->storage()) : nullptr;
  ColumnHost host(common ? common->taskExtraParamDescrs() : nullptr);
  TTreeGridColSetingsForm dialog(host, parent);
  // The dialog edits its own copy, and the caller's list is replaced only after OK.
  dialog.fColumns = columns;
  dialog.fCustomDetailMode = false;
  if (dialog.editColumnList() != Ui::ModalResult::Ok) return false;
  columns = dialog.fColumns;
  return true;
}

TProjectViewEditForm::TProjectViewEditForm(QWidget* parent)
    : Ui::Form("ProjectViewEditForm", "TProjectViewEditForm", parent) {
  setWindowTitle(QStringLiteral("Project View "));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(397, 147);

  Label1 = place(new Ui::TLabel(this, "Label1"), 8, 12, 40, 16, "&Nane:");
  NameEdit = place(new Ui::TEdit(this, "NameEdit"), 52, 8, 337, 22);
  Label1->setBuddy(NameEdit);
  ProjChB = place(new Ui::TCheckBox(this, "ProjChB"), 8, 38, 180, 20, "&Project Tasks");
  ProjChB->setChecked(true);
  Panel1 = place(new Ui::TPanel(this, "Panel1"), 20, 58, 170, 44);
  // The two panels are the parents of these check boxes, so the positions are relative to the
  // panel, not to the form.
  DocChB = place(new Ui::TCheckBox(Panel1, "DocChB"), 6, 2, 160, 20, "Show &Documents");
  tgAssignChB = place(new Ui::TCheckBox(Panel1, "tgAssignChB"), 6, 22, 160, 20, "Show &Assignments");
  GantChB = place(new Ui::TCheckBox(this, "GantChB"), 204, 38, 180, 20, "&Gantt Chart");
  GantChB->setChecked(true);
  Panel2 = place(new Ui::TPanel(this, "Panel2"), 216, 58, 173, 44);
  TaskChB = place(new Ui::TCheckBox(Panel2, "TaskChB"), 6, 2, 160, 20, "Show &Task Names");
  GantAssignChB = place(new Ui::TCheckBox(Panel2, "GantAssignChB"), 6, 22, 160, 20, "Show A&ssignments");
  for (Ui::TPanel* p : {Panel1, Panel2}) p->setFrameStyle(QFrame::NoFrame);
  btnCustomizeTGColumns =
      place(new Ui::TButton(this, "btnCustomizeTGColumns"), 8, 112, 210, 27, "&Customize Tasks Tree Columns");
  OKBtn = place(new Ui::TButton(this, "OKBtn"), 232, 112, 75, 27, "OK");
  OKBtn->setDefault(true);
  Button2 = place(new Ui::TButton(this, "Button2"), 314, 112, 75, 27, "Cancel");
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  // The lambda reads view when it is called, not now, so view may be set after construction. A
  // caller may also replace editColumns to supply another column editor.
  editColumns = [this](std::vector<TreeGridColumn>& columns) { return editProjectTreeColumns(columns, this, view); };

  // clicked fires for the user's clicks but not for setChecked, which is why FormShow calls both
  // handlers itself after loading the boxes.
  QObject::connect(ProjChB, &QCheckBox::clicked, this, ClientProgram::guard([this] { ProjChBClick(); }));
  QObject::connect(GantChB, &QCheckBox::clicked, this, ClientProgram::guard([this] { GantChBClick(); }));
  QObject::connect(btnCustomizeTGColumns, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { btnCustomizeTGColumnsClick(); }));
  // OK carries no modal result of its own, unlike Cancel; OKBtnClick sets it once the view is
  // stored, so a refused OK leaves the form open.
  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
}

TProjectViewEditForm::~TProjectViewEditForm() {
  // Cleared only when it points to this form, so destroying a second instance leaves the pointer
  // to the first intact.
  if (ProjectViewEditForm == this) ProjectViewEditForm = nullptr;
}

// The fields are filled before the base class does its own show handling.
void TProjectViewEditForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TProjectViewEditForm::FormShow() {
  if (!view) return;
  const ProjectDialogs::ProjectViewSwitches s = ProjectDialogs::switchesOf(*view);
  NameEdit->setText(QString::fromStdString(s.name));
  ProjChB->setChecked(s.projectTasks);
  GantChB->setChecked(s.gantt);
  DocChB->setChecked(s.documents);
  tgAssignChB->setChecked(s.assignments);
  TaskChB->setChecked(s.taskNames);
  GantAssignChB->setChecked(s.ganttAssignments);
  ProjChBClick();
  GantChBClick();
  // Reloaded at each showing, which discards column changes left over from a cancelled one.
  workColumns = ProjectDialogs::columnsOf(*view);
}

// Only the enabling changes; the check marks stay. OKBtnClick reads them even while disabled, so
// the choice for a hidden task tree is stored too and returns when the tree is switched on again.
void TProjectViewEditForm::ProjChBClick() {
  DocChB->setEnabled(ProjChB->isChecked());
  tgAssignChB->setEnabled(ProjChB->isChecked());
}

void TProjectViewEditForm::GantChBClick() {
  TaskChB->setEnabled(GantChB->isChecked());
  GantAssignChB->setEnabled(GantChB->isChecked());
}

void TProjectViewEditForm::btnCustomizeTGColumnsClick() {
  // A second copy is needed because editColumns changes its argument in place and may do so before
  // it returns false. workColumns is replaced only on true.
  std::vector<TreeGridColumn> columns = workColumns;
  if (editColumns && editColumns(columns)) workColumns = std::move(columns);
}

void TProjectViewEditForm::OKBtnClick() {
  // A view must show the task tree or the chart. With both off the click has no effect and the
  // form stays open.
  if (!view || (!ProjChB->isChecked() && !GantChB->isChecked())) return;
  ProjectDialogs::ProjectViewSwitches s;
  s.name = NameEdit->text().toStdString();
  s.projectTasks = ProjChB->isChecked();
  s.documents = DocChB->isChecked();
  s.assignments = tgAssignChB->isChecked();
  s.gantt = GantChB->isChecked();
  s.taskNames = TaskChB->isChecked();
  s.ganttAssignments = GantAssignChB->isChecked();
  // A view nobody chose columns for gets the set the column dialog would
  // have offered, so that OK always stores a whole view.
  if (workColumns.empty())
    workColumns = TreeGridColumnSettings::defaultColumns([](int n) { return Texts::getMessage(n); });
  // Both panes being off was ruled out above, so an empty column list is the one refusal to test
  // for. Throwing leaves the block by an exception instead of letting it finish normally.
  Vexil::Sync::runTransactBlock(viewEditTraceGroup(), [&] {
    if (ProjectDialogs::storeView(*view, s, workColumns) == ProjectDialogs::ViewStore::NoColumns)
      throw UserAbort();
  });
  setModalResult(Ui::ModalResult::Ok);
}
