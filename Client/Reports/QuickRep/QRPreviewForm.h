// The client's own preview window for a printout: all pages are laid out
// first (never while painting), then shown one at a time with paging and
// zoom; the page set-up lays them out again in the same window; Print runs
// the print command; a page goes to the clipboard as a picture; a table
// printout exports its table as text. The same window prints without a
// preview (printReport).
#pragma once

#include <QPicture>
#include <vector>

#include "PrintCommand.h"
#include "Ui/Form.h"

class DBPageProperties;
class TGanttPrintForm;
class TQRPreview;
namespace Ui {
class Action;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TStatusBar;
class TToolBar;
class TToolButton;
}  // namespace Ui

class TQRPreviewForm final : public Ui::Form {
public:
  explicit TQRPreviewForm(QWidget* owner = nullptr);
  ~TQRPreviewForm() override;

  // Lays out the report's pages and shows them modally; returns when the
  // window closes. pageProperties (may be null: no page set-up, nothing
  // stored) are what the page set-up and print commands read and change.
  void showReport(TGanttPrintForm& report, DBPageProperties* pageProperties);
  // The print command without a preview (pages 1 to 10000 offered).
  void printReport(TGanttPrintForm& report, DBPageProperties* pageProperties);
  // Binds and lays out the pages without showing the window (showReport's
  // first half; tests and pictures).
  void preview(TGanttPrintForm& report, DBPageProperties* pageProperties);

  // The printers and the printer maker the print command uses.
  PrintCommandServices printServices;

  // Preview windows alive now (each command frees its own).
  static int liveCount();

  // ---- handlers ----
  void FitPageActionExecute();
  void Zoom100ActionExecute();
  void FitWidthActionExecute();
  void FirstPageActionExecute();
  void PrevPageActionExecute();
  void NextPageActionExecute();
  void LastPageActionExecute();
  void PageSetupActionExecute();
  void PrintActionExecute();
  void CloseActionExecute();
  void CopyActionExecute();
  void ExportActionExecute();
  void QuickRepAvailableUpdate(Ui::Action& action);
  void FirstPageActionUpdate(Ui::Action& action);
  void NextPageActionUpdate(Ui::Action& action);
  void ExportActionUpdate(Ui::Action& action);
  void updateStatusBar();

  TGanttPrintForm* report() const { return fReport; }
  const std::vector<QPicture>& pages() const { return fPages; }

  // ---- designed controls ----
  Ui::TPanel* MainPanel;
  TQRPreview* QRPreview;
  Ui::TStatusBar* StatusBar;
  Ui::TToolBar* ToolBar;
  Ui::TToolButton *FitPageBtn, *Zoom100Btn, *FitWidthBtn, *FirstPageBtn, *PrevPageBtn, *NextPageBtn, *LastPageBtn,
      *PageSetupBtn, *PrintBtn, *ExportBtn, *CloseBtn;
  Ui::TPopupMenu* PopupMenu;
  Ui::Action *FitPageAction, *Zoom100Action, *FitWidthAction, *FirstPageAction, *PrevPageAction, *NextPageAction,
      *LastPageAction, *PageSetupAction, *PrintAction, *CloseAction, *CopyAction, *ExportAction;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  Ui::Action* action(const char* name, const char* caption, const char* hint, void (TQRPreviewForm::*execute)(),
                     void (TQRPreviewForm::*update)(Ui::Action&));
  void bind(TGanttPrintForm& report, DBPageProperties* pageProperties);
  // Lays the report's pages out again (the first page shown).
  void renderPages();
  bool available() const;
  void zoomCommand(Ui::Action* executing, void (TQRPreview::*zoom)());
  void refreshActions();

  TGanttPrintForm* fReport = nullptr;
  DBPageProperties* fPageProperties = nullptr;
  std::vector<QPicture> fPages;
  // The resolution and sheet the pages were laid out for.
  int fPagesDpi = 0;
  ReportPage fPagesSheet;
};
