// A splitter bar of the project window: dragging it resizes the control
// beside it (the tree panel's width, the log panel's height, the names
// pane's width), the way a designed form's splitter does.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

class TSplitter : public QWidget {
public:
  // vertical: a bar between a control above and below that sizes the
  // control's height; otherwise its width. controlBefore: the control lies
  // left of (above) the bar.
  TSplitter(QWidget* parent, std::string_view name, bool vertical, int thickness);
  void setControl(QWidget* control, bool controlBefore, int minimum);
  std::function<void()> OnMoved;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool fVertical;
  QWidget* fControl = nullptr;
  bool fBefore = true;
  int fMinimum = 0;
  bool fDragging = false;
  int fStartPos = 0;
  int fStartSize = 0;
};
