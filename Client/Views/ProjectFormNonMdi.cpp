#include "ProjectFormNonMdi.h"

#include <QBoxLayout>

#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/PanelControls.h"
#include "Ui/ToolBar.h"

TProjectFormNonMdi::TProjectFormNonMdi(QWidget* owner, Project* project) : TProjectForm(project, nullptr) {
  // Scripts and the language file know it by its own name.
  Ui::nameComponent(this, "ProjectFormNonMdi", "TProjectFormNonMdi");
  // A window of its own over the owner, not a child of the MDI area.
  setParent(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
  Panel3 = new Ui::TPanel(this, "Panel3");
  Panel3->setFrameShape(QFrame::NoFrame);
  Panel3->setFixedHeight(30);
  auto* strip = new QHBoxLayout(Panel3);
  strip->setContentsMargins(0, 0, 4, 0);
  strip->setSpacing(0);
  strip->addStretch(1);
  CloseBtn = new Ui::TButton(Panel3, "CloseBtn");
  CloseBtn->setText(QStringLiteral("&Close"));
  CloseBtn->setMinimumWidth(75);
  strip->addWidget(CloseBtn);
  QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, Panel3);
  Panel3->setVisible(false);

  // These buttons run the main window's actions on its active project
  // window: outside the main window they have nothing to act on.
  for (QWidget* mainButton : {static_cast<QWidget*>(PPrintTBtn), static_cast<QWidget*>(PPrintPrevTBtn),
                              static_cast<QWidget*>(PPageSetupTBtn), static_cast<QWidget*>(PropertisTBtn),
                              static_cast<QWidget*>(PWorkingTimeTBtn)})
    if (mainButton) mainButton->setEnabled(false);

  // The column menu only while column options are on.
  TreeGrid& grid = controller().grid();
  fHeaderPopup = grid.OnHeaderPopup;
  grid.OnHeaderPopup = [this](int x, int y, int column) {
    if (fColumnOptions && fHeaderPopup) fHeaderPopup(x, y, column);
  };
}

TProjectFormNonMdi::~TProjectFormNonMdi() = default;

bool TProjectFormNonMdi::formCloseQuery() {
  if (controller().readOnlyGrid()) return Ui::MdiChild::formCloseQuery();
  return TProjectForm::formCloseQuery();
}
