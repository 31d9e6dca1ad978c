/*
 * Shows the organisation structure as a modal tree and returns the object behind the node the user
 * chose. Both choose methods go through choose, which sets the mode and runs the dialog; on
 * showing, FormShow rebuilds the tree and selects its top node. That selection runs
 * TreeView1Change, which enables Add and fills the details panel. After OK the current tree item's
 * image index and object are turned into an org node or a project folder by the functions of
 * OrgStructPicker. fWithFolders must be set before the dialog shows, as FormShow reads it.
 */
#include "AddProjectToOrgStructForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "AppHost.h"
#include "DbOrgStruct.h"
#include "GuardedCall.h"
#include "OrgNodeTree.h"
#include "OrgStructFormNodes.h"
#include "OrgTreePictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

QPointer<TAddProjectToOrgStructForm> AddProjectToOrgStructForm;

using OrgStructPicker::addOrgTreePictures;
using OrgStructPicker::buildTree;
using OrgStructPicker::chosenOrgNode;
using OrgStructPicker::chosenProjectFolder;
using OrgStructPicker::detailsOf;
using OrgStructPicker::NodeDetails;
using OrgStructPicker::orgStructOf;
using OrgStructPicker::TreeNode;
using OrgStructWindow::objectOf;

namespace {

Ui::TLabel* label(QWidget* parent, std::string_view name, const QString& text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(text);
  return l;
}

// A value too long for the panel is cut off rather than widening the dialog.
Ui::TLabel* valueLabel(QWidget* parent, std::string_view name) {
  Ui::TLabel* l = label(parent, name, QStringLiteral("..."));
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

}  // namespace

TAddProjectToOrgStructForm::TAddProjectToOrgStructForm(QWidget* parent)
    : Ui::Form("AddProjectToOrgStructForm", "TAddProjectToOrgStructForm", parent) {
  setWindowTitle(QStringLiteral("Organisation Structure"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  addOrgTreePictures(ImageList3);

  TreeView1 = new Ui::TTreeView(this, "TreeView1");
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setIndentation(19);
  TreeView1->setIconSize(QSize(ImageList3.width(), ImageList3.height()));

  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(80);
  ProperPanel = new Ui::TPanel(Panel1, "ProperPanel");
  ProperPanel->setFrameShape(QFrame::NoFrame);
  Label1 = label(ProperPanel, "Label1", QStringLiteral("Description:"));
  Label2 = valueLabel(ProperPanel, "Label2");
  Label6 = label(ProperPanel, "Label6", QStringLiteral("e-mail:"));
  Label3 = valueLabel(ProperPanel, "Label3");
  Label7 = label(ProperPanel, "Label7", QStringLiteral("Phone:"));
  Label4 = valueLabel(ProperPanel, "Label4");
  Label8 = label(ProperPanel, "Label8", QStringLiteral("Charge Name:"));
  Label5 = valueLabel(ProperPanel, "Label5");
  auto* details = new QGridLayout(ProperPanel);
  details->setContentsMargins(0, 0, 0, 0);
  details->setHorizontalSpacing(6);
  details->setVerticalSpacing(1);
  // Pairs each caption with its value label; the numbers do not run in step, Label6 for instance
  // belongs to Label3. TreeView1Change fills the second label of each pair.
  const std::pair<Ui::TLabel*, Ui::TLabel*> rows[] = {{Label1, Label2}, {Label6, Label3}, {Label7, Label4}, {Label8, Label5}};
  for (int row = 0; row < 4; ++row) {
    details->addWidget(rows[row].first, row, 0);
    details->addWidget(rows[row].second, row, 1);
  }
  // The value column takes all spare width, as the value labels ask for none themselves.
  details->setColumnStretch(1, 1);

  AddBtn = new Ui::TButton(Panel1, "AddBtn");
  AddBtn->setText(QStringLiteral("Add"));
  AddBtn->setDefault(true);
  AddBtn->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(Panel1, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AddBtn);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  auto* bottom = new QHBoxLayout(Panel1);
  bottom->setContentsMargins(6, 6, 6, 4);
  bottom->addWidget(ProperPanel, 1);
  bottom->addStretch(0);
  bottom->addLayout(buttons);

  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(TreeView1, 1);
  column->addWidget(Panel1);
  column->addWidget(StatusBar1);
  setMinimumSize(200, 200);
  resize(367, 390);

  // The signal also passes the previous item, which the handler leaves out; node is the new
  // current item and is null when the tree has none.
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { ClientProgram::guarded([this, node] { TreeView1Change(node); }); });
  QObject::connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
                   [this] { ClientProgram::guarded([this] { TreeView1DblClick(); }); });
}

// The QPointer would clear itself only during the base destructors; cleared here, the global no
// longer leads to a partly destroyed form. Another instance's pointer is left alone.
TAddProjectToOrgStructForm::~TAddProjectToOrgStructForm() {
  if (AddProjectToOrgStructForm == this) AddProjectToOrgStructForm = nullptr;
}

// Add starts disabled on every showing and is enabled once an org node becomes current. The
// returned item belongs to the tree and is gone after the next FormShow, so callers take the
// object from it at once.
QTreeWidgetItem* TAddProjectToOrgStructForm::choose(bool withFolders) {
  fWithFolders = withFolders;
  AddBtn->setEnabled(false);
  if (showModal() != Ui::ModalResult::Ok) return nullptr;
  return TreeView1->currentItem();
}

OrgStructNode* TAddProjectToOrgStructForm::chooseOrgNode() {
  const QTreeWidgetItem* node = choose(false);
  return node ? chosenOrgNode(Ui::TTreeView::nodeImageIndex(node), objectOf(node)) : nullptr;
}

// The mode with folders still lets the user pick an org node, which stands for that node's own
// project folder. The result is also null when the chosen org node has none.
ProjectFolder* TAddProjectToOrgStructForm::chooseProjectFolder() {
  const QTreeWidgetItem* node = choose(true);
  return node ? chosenProjectFolder(Ui::TTreeView::nodeImageIndex(node), objectOf(node)) : nullptr;
}

void TAddProjectToOrgStructForm::formShow() {
  // Centres on the part of the screen free of task bars. With 1920 by 1040 free at 0, 0 the centre
  // is 959, 519, and a window of 367 by 390 goes to 776, 324.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

// Rebuilds the tree from the current database. Without a structure it stays empty, nothing gets
// selected and Add remains disabled.
void TAddProjectToOrgStructForm::FormShow() {
  // Silences TreeView1Change and repainting while the tree is filled. The destructor restores
  // both, also on the early return and when an exception leaves the block.
  struct Filling {
    TAddProjectToOrgStructForm& form;
    explicit Filling(TAddProjectToOrgStructForm& f) : form(f) {
      form.fFilling = true;
      form.TreeView1->setUpdatesEnabled(false);
    }
    ~Filling() {
      form.TreeView1->setUpdatesEnabled(true);
      form.fFilling = false;
    }
  };
  QTreeWidgetItem* top = nullptr;
  {
    Filling filling(*this);
    // Clearing can change the current item and so fire currentItemChanged; fFilling makes the
    // handler ignore it.
    TreeView1->clear();
    OrgStructRoot* root = orgStructOf(AppLogic::AppHost::current().databaseRoot());
    if (!root) return;
    // A std::function rather than a plain lambda, because the body must call itself by name for
    // the children.
    const std::function<QTreeWidgetItem*(QTreeWidgetItem*, const TreeNode&)> add = [&](QTreeWidgetItem* parent,
                                                                                      const TreeNode& node) {
      QTreeWidgetItem* item =
          TreeView1->addNode(parent, QString::fromStdString(node.caption), node.object, node.image);
      item->setIcon(0, QIcon(QPixmap::fromImage(ImageList3.image(node.image))));
      for (const TreeNode& child : node.children) add(item, child);
      return item;
    };
    top = add(nullptr, buildTree(root, fWithFolders));
    top->setExpanded(true);
  }
  // Stands after the block on purpose: fFilling is off again, so this selection reaches
  // TreeView1Change, which shows the details and enables Add.
  TreeView1->setCurrentItem(top);
}

void TAddProjectToOrgStructForm::TreeView1Change(QTreeWidgetItem* node) {
  if (fFilling || !node) return;
  // The image index tells the kinds of node apart. The top node carries the org node image too, so
  // it is handled like any other org node.
  const bool orgNode = Ui::TTreeView::nodeImageIndex(node) == OrgStructPicker::kOrgNodeImage;
  ProperPanel->setVisible(orgNode);
  // A folder has no contact details, so the panel is hidden. Add keeps its state, already enabled
  // by the selection of the top node.
  if (!orgNode) return;
  AddBtn->setEnabled(true);
  const NodeDetails details = detailsOf(chosenOrgNode(OrgStructPicker::kOrgNodeImage, objectOf(node)));
  Label2->setText(QString::fromStdString(details.description));
  Label3->setText(QString::fromStdString(details.email));
  Label4->setText(QString::fromStdString(details.phone));
  Label5->setText(QString::fromStdString(details.inChargeName));
}

// Same result as Add, but only if Add could be pressed.
void TAddProjectToOrgStructForm::TreeView1DblClick() {
  if (AddBtn->isEnabled()) setModalResult(Ui::ModalResult::Ok);
}
