/*
 * Runs a modal preview window over a report that lays itself out through renderAll. preview binds
 * the report, records its pages into fPages through a PageStoreReportPrinter and hands QRPreview a
 * pointer to that vector; the commands then work on this shared state. Because QRPreview only
 * borrows fPages, its pointer is withdrawn before the vector is cleared or refilled. Toolbar and
 * menu share Ui::Action objects, whose wrapper runs the handler under ClientProgram::guarded and
 * then refreshes the enabled states. printReport binds a report without laying out pages, so a
 * window that holds none prints without previewed pages.
 */
#include "QRPreviewForm.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "GuardedCall.h"
#include "PageStoreReportPrinter.h"
#include "QRPreview.h"
#include "TableTextExport.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/ToolBar.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {
int gLivePreviewForms = 0;
}  // namespace

// The actions are made first because the toolbar buttons and menu items are bound to them.
TQRPreviewForm::TQRPreviewForm(QWidget* owner) : Ui::Form("QRPreviewForm", "TQRPreviewForm", owner) {
  ++gLivePreviewForms;
  setWindowTitle(QStringLiteral("Report Preview"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);

  FitPageAction = action("FitPageAction", "Fit Page", "Fit Page|Fit page into the preview window",
                         &TQRPreviewForm::FitPageActionExecute, &TQRPreviewForm::QuickRepAvailableUpdate);
  Zoom100Action = action("Zoom100Action", "100%", "100%|Show the report in actual size",
                         &TQRPreviewForm::Zoom100ActionExecute, &TQRPreviewForm::QuickRepAvailableUpdate);
  FitWidthAction = action("FitWidthAction", "Width", "Fit Width|Fit the width of the page in the preview window",
                          &TQRPreviewForm::FitWidthActionExecute, &TQRPreviewForm::QuickRepAvailableUpdate);
  FirstPageAction = action("FirstPageAction", "First", "First|Preview the first page",
                           &TQRPreviewForm::FirstPageActionExecute, &TQRPreviewForm::FirstPageActionUpdate);
  // Shares its update handler with First: on page 1 neither has anywhere to go. Next and Last
  // share one in the same way for the last page.
  PrevPageAction = action("PrevPageAction", "Previous", "Previous|Preview the previous page",
                          &TQRPreviewForm::PrevPageActionExecute, &TQRPreviewForm::FirstPageActionUpdate);
  NextPageAction = action("NextPageAction", "Next", "Next|Preview the next page",
                          &TQRPreviewForm::NextPageActionExecute, &TQRPreviewForm::NextPageActionUpdate);
  LastPageAction = action("LastPageAction", "Last", "Last|Preview the last page",
                          &TQRPreviewForm::LastPageActionExecute, &TQRPreviewForm::NextPageActionUpdate);
  PageSetupAction = action("PageSetupAction", "Setup", "Page Setup|Change the page setup",
                           &TQRPreviewForm::PageSetupActionExecute, &TQRPreviewForm::QuickRepAvailableUpdate);
  PrintAction = action("PrintAction", "Print", "Print|Print the report", &TQRPreviewForm::PrintActionExecute,
                       &TQRPreviewForm::QuickRepAvailableUpdate);
  // Has no update handler, so closing does not depend on a report or its pages.
  CloseAction = action("CloseAction", "C&lose", "Close|Close preview", &TQRPreviewForm::CloseActionExecute, nullptr);
  CopyAction = action("CopyAction", "&Copy to Clipboard", "", &TQRPreviewForm::CopyActionExecute,
                      &TQRPreviewForm::QuickRepAvailableUpdate);
  ExportAction = action("ExportAction", "Export", "Export to .txt", &TQRPreviewForm::ExportActionExecute,
                        &TQRPreviewForm::ExportActionUpdate);

  ToolBar = new Ui::TToolBar(this, "ToolBar");
  auto button = [this](const char* name, Ui::Action* bound) {
    auto* b = new Ui::TToolButton(ToolBar, name);
    b->setAction(bound);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  auto separator = [this] { (new Ui::TToolButton(ToolBar, ""))->makeSeparator(8); };
  FitPageBtn = button("FitPageBtn", FitPageAction);
  Zoom100Btn = button("Zoom100Btn", Zoom100Action);
  FitWidthBtn = button("FitWidthBtn", FitWidthAction);
  separator();
  FirstPageBtn = button("FirstPageBtn", FirstPageAction);
  PrevPageBtn = button("PrevPageBtn", PrevPageAction);
  NextPageBtn = button("NextPageBtn", NextPageAction);
  LastPageBtn = button("LastPageBtn", LastPageAction);
  separator();
  PageSetupBtn = button("PageSetupBtn", PageSetupAction);
  PrintBtn = button("PrintBtn", PrintAction);
  ExportBtn = button("ExportBtn", ExportAction);
  separator();
  CloseBtn = button("CloseBtn", CloseAction);

  MainPanel = new Ui::TPanel(this, "MainPanel");
  MainPanel->setFrameShape(QFrame::NoFrame);
  QRPreview = new TQRPreview(MainPanel, "QRPreview");
  auto* fill = new QVBoxLayout(MainPanel);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(QRPreview);
  // The paging handlers leave the status bar alone and rely on this callback to renew the page
  // figure.
  QRPreview->OnChange = [this] { updateStatusBar(); };

  PopupMenu = new Ui::TPopupMenu(this, "PopupMenu");
  // A null action makes a separator line.
  auto item = [this](Ui::Action* bound) {
    auto* i = new Ui::TMenuItem(this, "");
    if (bound) i->setBoundAction(bound);
    else i->setCaption(QStringLiteral("-"));
    PopupMenu->add(i);
  };
  item(FitPageAction);
  item(Zoom100Action);
  item(FitWidthAction);
  item(nullptr);
  item(FirstPageAction);
  item(PrevPageAction);
  item(NextPageAction);
  item(LastPageAction);
  item(nullptr);
  item(PageSetupAction);
  item(PrintAction);
  item(nullptr);
  item(CopyAction);
  // The menu's own captions where the actions' are short.
  PopupMenu->item(1)->setText(QStringLiteral("Zoom to 100%"));
  PopupMenu->item(2)->setText(QStringLiteral("Fit Width"));
  // The indexes count the separators too: 0 to 2 are the zoom items, 3 a separator, 4 to 7 paging,
  // 8 a separator and 9 the page set-up. An item added or moved above shifts these numbers.
  PopupMenu->item(4)->setText(QStringLiteral("Go to First Page"));
  PopupMenu->item(5)->setText(QStringLiteral("Go to Previous Page"));
  PopupMenu->item(6)->setText(QStringLiteral("Go to Next Page"));
  PopupMenu->item(7)->setText(QStringLiteral("Go to Last Page"));
  PopupMenu->item(9)->setText(QStringLiteral("Page Setup"));
  QRPreview->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(QRPreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The signal's position is relative to QRPreview, while popup is given screen coordinates.
    const QPoint global = QRPreview->mapToGlobal(at);
    PopupMenu->popup(global.x(), global.y());
  });

  StatusBar = new Ui::TStatusBar(this, "StatusBar");
  // Panel 0 holds the page figure and panel 1 the zoom; updateStatusBar writes them by these
  // indexes.
  StatusBar->addPanel(120);
  StatusBar->addPanel(90);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ToolBar);
  column->addWidget(MainPanel, 1);
  column->addWidget(StatusBar);
  // At most nine tenths of the free screen area: with 1366 by 728 available the limit is 1229 by
  // 655, so the window opens at 1000 by 655.
  QSize size(1000, 760);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  resize(size);
  // fReport is still null here, so the update handlers find no action of theirs usable until a
  // report is bound.
  refreshActions();
}

TQRPreviewForm::~TQRPreviewForm() { --gLivePreviewForms; }

int TQRPreviewForm::liveCount() { return gLivePreviewForms; }

// Joins a pair of member functions to a new action. The states are refreshed after guarded
// returns, since a command may have changed the page, the zoom or the pages themselves. Handlers
// called directly, as preview does, bypass both the guard and this refresh.
Ui::Action* TQRPreviewForm::action(const char* name, const char* caption, const char* hint,
                                   void (TQRPreviewForm::*execute)(), void (TQRPreviewForm::*update)(Ui::Action&)) {
  auto* a = new Ui::Action(this, name);
  a->setCaption(QString::fromUtf8(caption));
  if (*hint) a->setHint(QString::fromUtf8(hint));
  a->OnExecute = [this, execute](Ui::Action&) {
    ClientProgram::guarded([this, execute] { (this->*execute)(); });
    refreshActions();
  };
  if (update) a->OnUpdate = [this, update](Ui::Action& self) { (this->*update)(self); };
  return a;
}

void TQRPreviewForm::refreshActions() { Ui::updateActions(this); }

// Keeps pointers only, so the report and its properties must outlive their use by this window. An
// empty report title leaves the window title as it is.
void TQRPreviewForm::bind(TGanttPrintForm& report, DBPageProperties* pageProperties) {
  fReport = &report;
  fPageProperties = pageProperties;
  if (!report.reportTitle.empty()) setWindowTitle(QString::fromStdString(report.reportTitle));
}

void TQRPreviewForm::renderPages() {
  const int dpi = printServices.printers->previewDpi();
  // QRPreview still points at fPages from an earlier layout, so it has to let go before the vector
  // is cleared.
  QRPreview->setPages(nullptr, {}, dpi);
  fPages.clear();
  PageStoreReportPrinter store(fReport->page, dpi);
  try {
    fReport->renderAll(store);
  } catch (...) {
    // After a failed layout fPages stays empty and QRPreview has no pages, so available() is false
    // and the page commands are off.
    store.abort();
    throw;
  }
  store.finish();
  // The pages are moved into the form because the store ends with this method, while QRPreview
  // goes on reading them by address.
  fPages = std::move(store.pages());
  // Resolution and sheet are kept beside the pages because PrintActionExecute passes the three on
  // together.
  fPagesDpi = dpi;
  fPagesSheet = fReport->page;
  QRPreview->setPages(&fPages, store.pageSizePixels(), dpi);
  QRPreview->setPageNumber(1);
  refreshActions();
}

void TQRPreviewForm::preview(TGanttPrintForm& report, DBPageProperties* pageProperties) {
  bind(report, pageProperties);
  renderPages();
  // Only a window without a checked zoom command starts with Fit Page; a window used again keeps
  // the command chosen before.
  if (!FitPageAction->checked() && !Zoom100Action->checked() && !FitWidthAction->checked()) FitPageActionExecute();
}

// The layout comes before the window opens, so an exception from it leaves here without showing
// anything.
void TQRPreviewForm::showReport(TGanttPrintForm& report, DBPageProperties* pageProperties) {
  preview(report, pageProperties);
  showModal();
}

void TQRPreviewForm::printReport(TGanttPrintForm& report, DBPageProperties* pageProperties) {
  bind(report, pageProperties);
  VTRACE(1, "Requested print of report '%s'", report.reportTitle.c_str());
  PrintActionExecute();
}

// Both parts are needed: printReport binds a report without pages, and formClose drops the pages
// while the report stays bound.
bool TQRPreviewForm::available() const { return fReport && QRPreview->hasPages(); }

void TQRPreviewForm::formShow() {
  Ui::Form::formShow();
  QRPreview->setFocus();
  refreshActions();
}

void TQRPreviewForm::formClose(Ui::CloseAction& action) {
  Ui::Form::formClose(action);
  // Hiding keeps the form alive after close, which the Close action needs: its wrapper still calls
  // refreshActions on this form once the handler returns.
  action = Ui::CloseAction::Hide;
  // The preview ends: its pages go.
  QRPreview->setPages(nullptr, {}, 0);
  // Cleared only now that QRPreview no longer points at this vector.
  fPages.clear();
}

void TQRPreviewForm::updateStatusBar() {
  // Without pages the panels keep their last text, for example while renderPages has emptied the
  // control.
  if (!QRPreview->hasPages()) return;
  StatusBar->setPanelText(0, QStringLiteral("Page %1 of %2").arg(QRPreview->pageNumber()).arg(QRPreview->pageCount()));
  StatusBar->setPanelText(1, QStringLiteral("Zoom %1%").arg(QRPreview->zoom()));
}

// ---- update handlers ----

void TQRPreviewForm::QuickRepAvailableUpdate(Ui::Action& action) { action.setEnabled(available()); }

// On page 1 this disables both First and Previous.
void TQRPreviewForm::FirstPageActionUpdate(Ui::Action& action) {
  action.setEnabled(available() && QRPreview->pageNumber() > 1);
}

void TQRPreviewForm::NextPageActionUpdate(Ui::Action& action) {
  action.setEnabled(available() && QRPreview->pageNumber() < QRPreview->pageCount());
}

void TQRPreviewForm::ExportActionUpdate(Ui::Action& action) {
  // Asks for a table provider rather than for pages, because the export reads the provider and not
  // the recorded pages.
  action.setEnabled(fReport && fReport->exportProvider != nullptr);
}

// ---- zoom and paging ----

void TQRPreviewForm::zoomCommand(Ui::Action* executing, void (TQRPreview::*zoom)()) {
  (QRPreview->*zoom)();
  updateStatusBar();
  // The three marks exclude each other only through this loop. They are also state: preview and
  // PageSetupActionExecute read them to tell which zoom was chosen.
  for (Ui::Action* a : {FitPageAction, Zoom100Action, FitWidthAction}) a->setChecked(false);
  executing->setChecked(true);
}

void TQRPreviewForm::FitPageActionExecute() { zoomCommand(FitPageAction, &TQRPreview::zoomToFit); }

// Repeats the steps of zoomCommand, which takes only zoom methods without arguments, while setZoom
// needs the percentage.
void TQRPreviewForm::Zoom100ActionExecute() {
  QRPreview->setZoom(100);
  updateStatusBar();
  for (Ui::Action* a : {FitPageAction, Zoom100Action, FitWidthAction}) a->setChecked(false);
  Zoom100Action->setChecked(true);
}

void TQRPreviewForm::FitWidthActionExecute() { zoomCommand(FitWidthAction, &TQRPreview::zoomToWidth); }

void TQRPreviewForm::FirstPageActionExecute() { QRPreview->setPageNumber(1); }
// setPageNumber keeps the number in range, so a direct call on page 1 stays there.
void TQRPreviewForm::PrevPageActionExecute() { QRPreview->setPageNumber(QRPreview->pageNumber() - 1); }
void TQRPreviewForm::NextPageActionExecute() { QRPreview->setPageNumber(QRPreview->pageNumber() + 1); }
void TQRPreviewForm::LastPageActionExecute() { QRPreview->setPageNumber(QRPreview->pageCount()); }

// ---- commands ----

void TQRPreviewForm::PageSetupActionExecute() {
  if (!available() || !fPageProperties) return;
  // A false result ends the command with the pages and the report's settings as they were.
  if (!fPageProperties->pageSetup()) return;
  if (DBPaperProperties* paper = fPageProperties->paper()) applyPaperProperties(*fReport, *paper);
  // The same window shows the pages laid out anew.
  renderPages();
  // The sheet may have changed size or been turned, so a fitted zoom is worked out again; a fixed
  // 100% does not depend on the sheet.
  if (FitPageAction->checked()) QRPreview->zoomToFit();
  else if (FitWidthAction->checked()) QRPreview->zoomToWidth();
}

void TQRPreviewForm::PrintActionExecute() {
  if (!fReport) return;
  // The pages shown are the pages printed (while the paper stays theirs).
  const PreviewedPages shown{&fPages, fPagesDpi, fPagesSheet};
  // Without a layout the page count is 0 and a null pointer stands for the pages. shown is a local
  // that refers to fPages, so it is valid only during this call.
  runPrintCommand(*fReport, fPageProperties, QRPreview->pageCount(), printServices,
                  QRPreview->hasPages() ? &shown : nullptr);
}

void TQRPreviewForm::CloseActionExecute() { close(); }

void TQRPreviewForm::CopyActionExecute() {
  if (!available()) return;
  // Copies the current page at pageImage's own 96 dpi, so the zoom does not affect the picture.
  QGuiApplication::clipboard()->setImage(QRPreview->pageImage());
}

void TQRPreviewForm::ExportActionExecute() {
  // Checked again here because the handler is public and can be called without its action.
  if (!fReport || !fReport->exportProvider) return;
  VTRACE(1, "Exporting report to .txt");
  exportTable(*fReport->exportProvider, reinterpret_cast<std::uintptr_t>(this));
}
