// The small stay-on-top window that names the page being printed, with an
// animated banner, and closes itself when printing is done.
#pragma once

#include "Ui/Form.h"

class TBegStr;
namespace Ui {
class TLabel;
class TPanel;
}  // namespace Ui

class TPrintingProgressForm final : public Ui::Form {
public:
  // Visible at once, centred, with the banner running.
  explicit TPrintingProgressForm(QWidget* owner = nullptr);
  ~TPrintingProgressForm() override;

  // "Page: n", painted at once (the print loop does not return to the event
  // loop between pages).
  void showPage(int page);
  // "Done", the banner stopped, the window closed and freed: do not use the
  // form afterwards.
  void done();

  TBegStr* banner() const { return fBanner; }

  Ui::TLabel* ProgressLabel;
  Ui::TPanel* BegStrPanel;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  TBegStr* fBanner = nullptr;
};
