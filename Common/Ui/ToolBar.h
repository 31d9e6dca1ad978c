// A tool bar whose buttons are bound to actions: a button shows its action's
// caption, hint, image and state, and clicking it executes the action.
#pragma once

#include <QToolBar>
#include <QToolButton>
#include <string_view>

namespace Ui {

class ImageList;

class TToolBar : public QToolBar {
public:
  TToolBar(QWidget* parent, std::string_view name, const char* className = "TToolBar");
  // Images of the bound actions' image indexes; the caller keeps the list.
  void setImages(const ImageList* images) { fImages = images; }
  const ImageList* images() const { return fImages; }

private:
  const ImageList* fImages = nullptr;
};

class TToolButton : public QToolButton {
public:
  TToolButton(TToolBar* toolBar, std::string_view name, const char* className = "TToolButton");
  void setAction(QAction* action);
  QAction* action() const { return defaultAction(); }
  // A separator: a blank gap of the given width that takes no clicks.
  void makeSeparator(int width);
  bool isSeparator() const { return fSeparator; }

private:
  TToolBar* fToolBar;
  bool fSeparator = false;
};

}  // namespace Ui
