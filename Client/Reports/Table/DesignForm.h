// "Project Summary Report Design": one stored summary layout on a dotted
// design area. Labels are placed by a click after the tool button, selected
// by a press, Shift or a rubber band, moved and resized by mouse (4-pixel
// steps) and by Ctrl/Shift with the arrows, aligned, scaled, deleted and
// edited in the properties panel; OK stores the whole layout in one
// transaction block. The rules live in LayoutModel.
#pragma once

#include <QPointer>
#include <functional>
#include <map>

#include "LayoutModel.h"
#include "Ui/Form.h"

class QScrollArea;
class QSplitter;
class SummaryReportDesign;
class UControl;

namespace Ui {
class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TRadioGroup;
class TStatusBar;
class TToolBar;
class TToolButton;
}  // namespace Ui

class TDesignForm final : public Ui::Form {
public:
  explicit TDesignForm(QWidget* parent = nullptr);
  ~TDesignForm() override;

  // ---- handlers ----
  void FormShow();
  void OKBtnClick();
  void ToolButton1Click(Ui::TToolButton* sender);
  void ToolButton10Click();
  // Presses on the design area, in its content coordinates.
  void ScrollBoxMouseDown(QPoint at);
  void PBMouseDown(QPoint at, Qt::MouseButton button);
  void PBMouseMove(QPoint at);
  void PBMouseUp(QPoint at);
  void SendToBask1Click();
  void BringToFront1Click();
  void SelectAll1Click();
  void Align1Click();
  void Scale1Click();
  void ParamCBChange();
  void NameCBChange();
  void NameCBExit();
  void NameCBKeyDown(int key);
  void Edit1Enter();
  void Edit1Exit();
  void Edit1KeyDown(int key);
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyUp(int key);

  // ---- operations ----
  void selectElement(UControl* element, bool extend, bool pickOther);
  void moveSelectedBy(int what, int delta);
  void refreshProperties();
  void deselectAll();
  void selectAll();
  void deleteSelected();
  void sendSelectedToBack();
  void bringSelectedToFront();
  void loadElements();
  int countOfKind(int kind) const { return fModel.countOfKind(kind); }

  SummaryReportDesign* fDesign = nullptr;
  int fTool = -1;
  SummaryLayout::AlignState fAlign;
  bool fBandActive = false;
  QPoint fBandStart, fBandEnd;  // content coordinates
  bool fUpdating = false;

  const SummaryLayout::LayoutModel& model() const { return fModel; }
  UControl* element(int id) const;
  UControl* elementNamed(const std::string& name) const;
  // The element widgets in creation order.
  std::vector<UControl*> elements() const;

  // Runs the save body in a transaction block; tests replace it.
  std::function<void(const std::function<void()>&)> transactBlock;

  // ---- designed controls ----
  Ui::TStatusBar* StatusBar1;
  Ui::TPanel *Panel4, *Panel6, *Panel5, *Panel1, *Panel3, *Panel2, *TopPanel;
  Ui::TPanel *TypePanel, *ItemsPanel, *FocusPanel, *BevelPanel;
  Ui::TLabel *Label5, *Label6, *Label4, *Label2, *Label1, *Label3, *BevelLabel;
  Ui::TLabel *StaticText7, *StaticText5, *StaticText1, *StaticText2, *StaticText6, *StaticText14;
  Ui::TEdit *TitleEdit, *Edit5, *Edit1, *Edit2, *Edit3, *Edit4;
  Ui::TMemo *DescriptionEdit, *Memo1;
  Ui::TButton *OKBtn, *Button1;
  QSplitter* Splitter1;
  Ui::TComboBox *ParamCB, *NameCB, *ComboBox1, *FContCB;
  Ui::TRadioGroup* BevelRG;
  Ui::TToolBar* ToolBar1;
  std::vector<Ui::TToolButton*> ToolButtons;  // kinds 0..10, then Delete
  Ui::TToolButton *ToolButton1, *ToolButton10;
  QScrollArea* ScrollBox;
  QWidget* PB;
  Ui::TPopupMenu* ContPM;
  Ui::TMenuItem *SendToBask1, *BringToFront1, *SelectAll1, *N2, *Align1, *Scale1, *N1, *Delete1;

protected:
  void formShow() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class DesignPaintBox;
  void paintBox(class QPainter& p, const QRect& area);
  UControl* makeWidget(const SummaryLayout::Element& e);
  void syncElements();
  void fillParamEntries();
  SummaryLayout::DescriptorList descriptors() const;
  void setFieldsEnabled(bool on);
  void contextMenuAt(QPoint globalPos);

  SummaryLayout::LayoutModel fModel;
  std::map<int, UControl*> fWidgets;
};

extern QPointer<TDesignForm> DesignForm;
