// The look-alike fields of the user-detail page designer: panels that draw
// like a field (one-line, multi-line, check box, drop-down list) or a
// decoration (line, label), take no input and show the cursor of the drag
// the designer allows at the mouse.
#pragma once

#include <QFrame>
#include <QString>

#include "Ui/Cursor.h"

class QLabel;

namespace Ui {
class Canvas;
}

class Fedit : public QFrame {
public:
  enum Kind { kOneLine = 0, kCheckBox = 1, kDropDown = 2, kMultiLine = 3, kLine = 7, kLabel = 8 };

  explicit Fedit(QWidget* parent = nullptr);

  int fKind = kOneLine;
  int fTextOffset = 3;
  bool fDropButton = false;

  const QString& caption() const { return fCaption; }
  virtual void setCaption(const QString& caption);

  // The cursor for the mouse at (x, y) over a w x h control of kind.
  static Ui::Cursor cursorFor(int kind, int w, int h, int x, int y);
  // The field look, drawn on canvas at the control's size.
  void paintFieldLook(Ui::Canvas& canvas);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Panels without the field look (line, label) paint as plain panels.
  virtual bool hasFieldLook() const { return true; }

  QString fCaption;
};

class Fchbox : public Fedit {
public:
  explicit Fchbox(QWidget* parent = nullptr);
};

class Fcombohbox : public Fedit {
public:
  explicit Fcombohbox(QWidget* parent = nullptr);
};

class FLine : public Fedit {
public:
  explicit FLine(QWidget* parent = nullptr);
  int fStyle = 0;  // kept for the designer

protected:
  bool hasFieldLook() const override { return false; }
  void paintEvent(QPaintEvent* event) override;
};

class FLabel : public Fedit {
public:
  explicit FLabel(QWidget* parent = nullptr);
  bool resizePending() const { return fResizePending; }

protected:
  bool hasFieldLook() const override { return false; }
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* fMeasure;
  bool fResizePending = true;
};

// The designer's choice of control for a detail's type.
Fedit* createDesignControl(int detailType, QWidget* parent);
