// TProgText: a progress bar with a centred text (the main window's status
// bar). The filled and the empty look are kept in one picture, twice the
// control's height, and copied side by side at the position.
#pragma once

#include <string>

#include "Ui/Bitmap.h"
#include "Ui/Color.h"
#include "Ui/CustomControl.h"

class TProgText : public Ui::CustomControl {
public:
  explicit TProgText(QWidget* parent = nullptr);

  int position() const { return fPosition; }
  void setPosition(int value);
  const std::string& text() const { return fText; }
  void setText(const std::string& text);
  int maximum() const { return fMaximum; }
  void setMaximum(int value);
  int minimum() const { return fMinimum; }
  void setMinimum(int value) { fMinimum = value; }
  Ui::Color color() const { return fColor; }
  void setColor(Ui::Color color);

protected:
  void paint(Ui::Canvas& canvas) override;

private:
  void rebuildPicture();
  void drawPosition(Ui::Canvas& canvas);

  int fPosition = 0;
  Ui::Color fColor = 0x404040;
  int fMinimum = 0;
  int fMaximum = 100;
  std::string fText;
  Ui::Bitmap fPicture;
};
