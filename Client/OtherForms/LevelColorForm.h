// "Level Colours": the user's list of level colours, one row per level in
// an owner-drawn grid. Every change is stored at once; the dialog has no OK
// and no Cancel, and closing it undoes nothing. The options dialog shows it
// modally and ignores the result.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "Ui/DrawGrid.h"
#include "Ui/Form.h"

class DisplayOptions;

namespace Ui {
class TButton;
}

class TLevelColorForm;

// The grid hands its mouse release to the form.
class TLevelColorGrid final : public Ui::DrawGrid {
public:
  TLevelColorGrid(QWidget* parent, TLevelColorForm& form);

protected:
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;

private:
  TLevelColorForm& fForm;
};

class TLevelColorForm final : public Ui::Form {
public:
  explicit TLevelColorForm(QWidget* parent = nullptr);
  ~TLevelColorForm() override;

  void FormShow();
  void DrawGridDrawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect);
  void DrawGridMouseUp(int x, int y);
  void DrawGridDblClick();
  void Button1Click();
  void Button2Click();
  void Button5Click();
  void Button3Click();
  void Button4Click();

  // The colour the colour dialog holds; it opens with it next time.
  std::uint32_t dialogColour() const { return fDialogColour; }

  std::unique_ptr<TLevelColorGrid> DrawGrid;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
  Ui::TButton* Button5;
  Ui::TButton* Button3;
  Ui::TButton* Button4;

  std::int32_t fMouseUpX = 0;
  std::int32_t fMouseUpY = 0;

protected:
  void formShow() override;

private:
  // The list, reached afresh each time: the profile's display options.
  static DisplayOptions* displayOptions();
  // Runs the colour dialog from the colour it holds; false when cancelled.
  bool runColourDialog();
  void refreshGrid();

  std::uint32_t fDialogColour = 0;
};

extern QPointer<TLevelColorForm> LevelColorForm;
