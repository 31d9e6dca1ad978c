/*
 * Binds tool buttons to actions through Qt's default action, adding the image that the bar's list
 * holds for the action's index.
 */
#include "ToolBar.h"

#include <QPixmap>

#include "Action.h"
#include "Components.h"
#include "ImageList.h"

namespace Ui {

TToolBar::TToolBar(QWidget* parent, std::string_view name, const char* className)
    : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  registerComponent(this, name, className);
}

TToolButton::TToolButton(TToolBar* toolBar, std::string_view name, const char* className)
    : QToolButton(toolBar), fToolBar(toolBar) {
  setAutoRaise(true);
  registerComponent(this, name, className);
  toolBar->addWidget(this);
}

void TToolButton::setAction(QAction* action) {
  // The image is looked up once, at binding, so the bar needs its list before this call. The icon
  // goes on the action itself, which shares it with other controls showing that action.
  if (auto* a = dynamic_cast<Action*>(action); a && fToolBar->images() && a->imageIndex() >= 0) {
    QImage img = fToolBar->images()->image(a->imageIndex());
    if (!img.isNull()) a->setIcon(QIcon(QPixmap::fromImage(img)));
  }
  setDefaultAction(action);
}

void TToolButton::makeSeparator(int width) {
  fSeparator = true;
  setDefaultAction(nullptr);
  setText(QString());
  setEnabled(false);
  setAutoRaise(true);
  setFixedWidth(width);
}

}  // namespace Ui
