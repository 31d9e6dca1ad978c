// The page set-up dialogs: TPageSetupForm edits what every printout has (the
// printed items, alignment, custom text and font of header and footer, and
// the paper through the paper dialog); the project, to-do and timesheet
// dialogs add printing the name and the filters (and, for projects,
// stretching the chart to the page width). OK writes the values back in one
// client transaction; Cancel writes nothing.
#pragma once

#include "PageSetupValues.h"
#include "Ui/Form.h"

class DBPageProperties;
namespace Ui {
class TButton;
class TCheckBox;
class TLabel;
class TMemo;
class TPageControl;
class TPanel;
class TTabSheet;
class TToolBar;
class TToolButton;
}  // namespace Ui

class TPageSetupForm : public Ui::Form {
public:
  explicit TPageSetupForm(QWidget* owner = nullptr);

  // Loads the set into the dialog, shows it modally and on OK writes it back;
  // false when cancelled (nothing written).
  virtual bool edit(DBPageProperties* properties);

  // The dialog's values, the paper from the page set-up record; base gives
  // what the dialog does not show (the font fields it cannot change, an
  // alignment when no button is down).
  PageSetupValues controlValues(const PageSetupValues& base) const;
  void loadControls(const PageSetupValues& values);
  // The one page set-up record of the process, which the paper dialog edits:
  // the default printer's paper until a dialog loads its own.
  static Ui::PaperSetup& pageSetupRecord();

  // ---- handlers ----
  void PaperBtnClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  // The colour buttons: the header's or the footer's font colour.
  void chooseColour(Ui::Font& font);
  // Font panels: the face and size in black 8-point text, the colour panel
  // in the font's colour.
  void refreshFontPanels();

  // The fonts the colour panels hold (the fonts stored on OK).
  const Ui::Font& headerFont() const { return fHeaderFont; }
  const Ui::Font& footerFont() const { return fFooterFont; }

  // ---- designed controls ----
  Ui::TPageControl* PageControl1;
  Ui::TTabSheet *HeaderTSh, *FootreTSh;
  Ui::TCheckBox *HPrintDateTimeChB, *HPrintPageNumberChB, *HPrintUserNameChB;
  Ui::TCheckBox *FPrintDateTimeChB, *FPrintPageNumberChB, *FPrintUserNameChB;
  Ui::TToolBar *ToolBar1, *ToolBar2;
  Ui::TToolButton *HLeftTBtn, *HCenterTBtn, *HRightTBtn, *FLeftTBtn, *FCenterTBtn, *FRightTBtn;
  Ui::TMemo *HMemo, *FMemo;
  Ui::TPanel *HdrFontPanel, *HederPanel, *FtrFontPanel, *FooterPanel;
  Ui::TButton *SpeedButton1, *SpeedButton2;
  // Beside the font buttons: the font's colour.
  Ui::TButton *HColourBtn, *FColourBtn;
  Ui::TButton *PaperBtn, *OkBtn, *CancelBtn;
  // The kinds' controls (null in the plain dialog).
  Ui::TCheckBox *HNameChB = nullptr, *HFilterChB = nullptr, *FNameChB = nullptr, *FFilterChB = nullptr;

protected:
  TPageSetupForm(const char* name, const char* className, QWidget* owner);
  // The name and filter boxes of the kinds.
  void addNameAndFilterBoxes();
  // The kinds' own values.
  virtual void loadKind(const PageSetupValues& values);
  virtual void storeKind(PageSetupValues& values) const;
  // The name boxes' caption.
  void setNameCaption(const std::string& caption);

  void formShow() override;

private:
  void build();

  Ui::Font fHeaderFont, fFooterFont;
};

class TProjectPageSetupForm final : public TPageSetupForm {
public:
  explicit TProjectPageSetupForm(QWidget* owner = nullptr);
  bool edit(DBPageProperties* properties) override;
  Ui::TCheckBox* StrechGantToPage;

protected:
  void loadKind(const PageSetupValues& values) override;
  void storeKind(PageSetupValues& values) const override;
};

class TTodoPageSetupForm final : public TPageSetupForm {
public:
  explicit TTodoPageSetupForm(QWidget* owner = nullptr);
  bool edit(DBPageProperties* properties) override;
};

class TTimeSheetPageSetupForm final : public TPageSetupForm {
public:
  explicit TTimeSheetPageSetupForm(QWidget* owner = nullptr);
  bool edit(DBPageProperties* properties) override;
};
