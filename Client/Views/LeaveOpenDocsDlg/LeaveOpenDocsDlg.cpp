/*
 * Builds the dialog that lists a project's documents still open in their programs, and asks
 * through it whether the project window may close. The constructor stacks texts, list and buttons
 * and ties each button to a modal result. The question itself works on a dialog that outlives the
 * call: it refills the list, extends the caption, runs the dialog modally and puts the caption
 * back, so the next question starts from the same state.
 */
#include "LeaveOpenDocsDlg.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "DbProject.h"
#include "DocProcessWatch.h"
#include "ProjectModel.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

TLeaveOpenDocsDlg* LeaveOpenDocsDlg = nullptr;

namespace {

constexpr int kHelpContext = 16;
// Checked in with its last save: what its program still writes is not stored.
const char* const kCheckedInNote = " (checked in: later changes are not stored)";

}  // namespace

TLeaveOpenDocsDlg::TLeaveOpenDocsDlg(QWidget* parent) : Ui::Form("LeaveOpenDocsDlg", "TLeaveOpenDocsDlg", parent) {
  setWindowTitle("Close Project");
  resize(362, 214);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("helpContext", kHelpContext);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Label1 = new Ui::TLabel(Panel1, "Label1");
  Label1->setText("The following documents are open");
  Label2 = new Ui::TLabel(Panel1, "Label2");
  Label2->setText("A document whose program is still open is stored when that program ends, at the latest when "
                  "you log out, unless you checked it in meanwhile; the others are stored now and let go.");
  Label2->setWordWrap(true);
  auto* texts = new QVBoxLayout(Panel1);
  texts->setContentsMargins(8, 10, 8, 6);
  texts->setSpacing(4);
  texts->addWidget(Label1);
  texts->addWidget(Label2);
  layout->addWidget(Panel1);

  DocsListBox = new QListWidget(this);
  // A plain Qt list does not come from the Ui controls, so its component name and class are
  // registered here for the lookup by name.
  Ui::registerComponent(DocsListBox, "DocsListBox", "TListBox");
  DocsListBox->setMinimumHeight(60);
  DocsListBox->setUniformItemSizes(true);
  DocsListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(DocsListBox, 1);

  btnsPanel = new Ui::TPanel(this, "btnsPanel");
  btnsPanel->setFrameShape(QFrame::NoFrame);
  // The height is one 25-pixel button between the layout's margins: 8 + 25 + 8 = 41.
  btnsPanel->setFixedHeight(41);
  auto* buttons = new QHBoxLayout(btnsPanel);
  buttons->setContentsMargins(8, 8, 8, 8);
  buttons->addStretch(1);
  LeaveOpenBtn = new Ui::TButton(btnsPanel, "LeaveOpenBtn");
  LeaveOpenBtn->setText("&Leave Open");
  LeaveOpenBtn->setFixedSize(90, 25);
  LeaveOpenBtn->setDefault(true);
  cancelBtn = new Ui::TButton(btnsPanel, "cancelBtn");
  cancelBtn->setText("&Cancel");
  cancelBtn->setFixedSize(90, 25);
  buttons->addWidget(LeaveOpenBtn);
  buttons->addWidget(cancelBtn);
  layout->addWidget(btnsPanel);

  setButtonResult(LeaveOpenBtn, Ui::ModalResult::Ok);
  setButtonResult(cancelBtn, Ui::ModalResult::Cancel);

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

bool askCloseWithOpenDocuments(const DocProcessWatch& watch, const Project* project, TLeaveOpenDocsDlg& dialog) {
  // Without a project or an open document the answer is yes before the dialog is touched.
  if (!project || !watch.hasOpenDocuments(project)) return true;
  dialog.DocsListBox->clear();
  for (const DocProcessWatch::OpenDocument& document : watch.openDocuments(project))
    dialog.DocsListBox->addItem(QString::fromStdString(document.name) +
                                (document.checkedIn ? QString(kCheckedInNote) : QString()));
  // Saved because the project's name is added for this question only; left in place, names would
  // pile up from one call to the next.
  const QString kept = dialog.windowTitle();
  dialog.setWindowTitle(kept + " \"" + QString::fromUtf8(project->name().c_str()) + "\" ?");
  const Ui::ModalResult result = dialog.showModal();
  dialog.setWindowTitle(kept);
  // Cancel and the close box both end in a result other than Ok, so the window stays open.
  return result == Ui::ModalResult::Ok;
}
