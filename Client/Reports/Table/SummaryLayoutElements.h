// The mock-up controls of the summary layout editor: a panel that paints one
// kind of control, marks itself when selected and turns presses and drags
// into selection and move/resize requests (in 4-pixel steps) that the
// editor applies to every selected element. The ten kind classes only set
// their defaults.
#pragma once

#include <QPoint>
#include <functional>
#include <string>

#include "Ui/PanelControls.h"

class QLabel;

class UControl : public Ui::TPanel {
public:
  explicit UControl(QWidget* parent, const char* className = "UControl");
  ~UControl() override;

  void setSelected(bool value);

  int fParam = 0;
  int fKind = 1;
  QPoint fDragOrigin;
  std::string fName;
  std::string fText;
  std::string fItems;  // comma text
  QLabel* fCaption = nullptr;  // Label kind only
  bool fSelected = false;
  bool fWidthResizable = true;
  bool fHeightResizable = false;
  bool fBound = false;
  bool fMoving = false, fResizingWidth = false, fResizingHeight = false, fResizingCorner = false;
  bool fNotifyOnUp = true;
  // The editor's id of the element.
  int fId = 0;

  std::function<void(UControl* element, bool extend, bool pickOther)> OnSelect;
  std::function<void(int what, int delta)> OnMoveBy;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void paintBox(class QPainter& p);
  void paintGroup(class QPainter& p);
};

class Flabel final : public UControl {
public:
  explicit Flabel(QWidget* parent);
};
class Fmemo final : public UControl {
public:
  explicit Fmemo(QWidget* parent);
};
class Fcombobox final : public UControl {
public:
  explicit Fcombobox(QWidget* parent);
};
class Fcheckbox final : public UControl {
public:
  explicit Fcheckbox(QWidget* parent);
};
class Fcalendar final : public UControl {
public:
  explicit Fcalendar(QWidget* parent);
};
class Ftimepicker final : public UControl {
public:
  explicit Ftimepicker(QWidget* parent);
};
class Fnumenic final : public UControl {
public:
  explicit Fnumenic(QWidget* parent);
};
class Fradiogroup final : public UControl {
public:
  explicit Fradiogroup(QWidget* parent);
};
class Fgroupbox final : public UControl {
public:
  explicit Fgroupbox(QWidget* parent);
};
class FPanel final : public UControl {
public:
  explicit FPanel(QWidget* parent);
};

// An element of the kind (0 Label .. 10 Panel) with its defaults.
UControl* createElement(int kind, QWidget* parent);
