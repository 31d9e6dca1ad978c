// The standard actions of the window library: edit commands acting on the
// focused text control, window commands acting on the MDI frame, and help.
#pragma once

#include <functional>

#include "Action.h"

namespace Ui {

class MdiFrame;

class EditAction : public Action {
public:
  enum Kind { Cut, Copy, Paste, SelectAll, Undo, Delete };
  // Class names TEditCut, TEditCopy, ... by kind.
  EditAction(QObject* owner, std::string_view name, Kind kind);
  Kind kind() const { return fKind; }
  // The control the action works on: the focused edit, memo or editable combo box.
  static QWidget* target();
  // Enabled when the target can do the command now.
  bool updateTarget();

protected:
  void executeTarget() override;

private:
  Kind fKind;
};

class WindowAction : public Action {
public:
  enum Kind { Cascade, TileHorizontal, TileVertical, MinimizeAll, Arrange, Close };
  // The frame: the given one, else the active window when it is a frame.
  WindowAction(QObject* owner, std::string_view name, Kind kind, MdiFrame* frame = nullptr);
  Kind kind() const { return fKind; }
  MdiFrame* frame() const;

protected:
  void executeTarget() override;

private:
  Kind fKind;
  MdiFrame* fFrame;
};

// Help contents; the program installs what showing help means (none: nothing).
class HelpAction : public Action {
public:
  HelpAction(QObject* owner, std::string_view name);
  static void setHelpHandler(std::function<void(int context)> handler);
  int helpContext() const { return fContext; }
  void setHelpContext(int c) { fContext = c; }

protected:
  void executeTarget() override;

private:
  int fContext = 0;
};

}  // namespace Ui
