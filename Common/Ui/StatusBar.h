// A status bar of panels with fixed widths, left to right; another control (a
// progress text) can sit over a panel at its rectangle.
#pragma once

#include <QStatusBar>
#include <string_view>
#include <vector>

class QLabel;

namespace Ui {

class TStatusBar : public QStatusBar {
public:
  TStatusBar(QWidget* parent, std::string_view name, const char* className = "TStatusBar");

  int addPanel(int width, const QString& text = {});
  int panelCount() const { return static_cast<int>(fPanels.size()); }
  int panelWidth(int i) const;
  void setPanelWidth(int i, int width);
  QString panelText(int i) const;
  void setPanelText(int i, const QString& text);
  // The panel's widget, to lay a child control over it.
  QLabel* panel(int i) const;

private:
  std::vector<QLabel*> fPanels;
};

}  // namespace Ui
