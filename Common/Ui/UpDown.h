// An up-down control: two arrow buttons that step a position within a range
// and write it into the edit they are associated with.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

class QLineEdit;
class QToolButton;

namespace Ui {

class TUpDown : public QWidget {
public:
  TUpDown(QWidget* parent, std::string_view name, const char* className = "TUpDown");

  void setRange(int min, int max);
  int min() const { return fMin; }
  int max() const { return fMax; }
  int position() const { return fPosition; }
  // Sets the position (limited to the range) without touching the edit.
  void setPosition(int position);
  void setAssociate(QLineEdit* edit) { fAssociate = edit; }
  QLineEdit* associate() const { return fAssociate; }
  // A click on an arrow: one step from the number the edit holds (else from
  // the position), and the edit shows the new position.
  void stepUp() { step(+1); }
  void stepDown() { step(-1); }

  std::function<void()> OnClick;

private:
  void step(int delta);

  QToolButton* fUp;
  QToolButton* fDown;
  QLineEdit* fAssociate = nullptr;
  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
};

}  // namespace Ui
