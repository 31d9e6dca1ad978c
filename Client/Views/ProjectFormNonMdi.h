// The project window outside the main window's MDI area: one project's tree
// and chart (its default view, else the standard layout) in a window owned
// by another, shown modally, with a top strip (Panel3, hidden until a caller
// shows it) holding a "&Close" button. It frees itself when closed.
#pragma once

#include <functional>

#include "ProjectForm.h"

class QWidget;

class TProjectFormNonMdi : public TProjectForm {
public:
  TProjectFormNonMdi(QWidget* owner, Project* project);
  ~TProjectFormNonMdi() override;

  // Whether a right click on a column title opens the column menu (hide,
  // move, column options).
  void setColumnOptionsEnabled(bool on) { fColumnOptions = on; }
  bool columnOptionsEnabled() const { return fColumnOptions; }

  Ui::TPanel* Panel3 = nullptr;
  Ui::TButton* CloseBtn = nullptr;

protected:
  // In read-only mode the window closes without asking to check in the
  // user's checked-out tasks or about open documents: it changed nothing,
  // and the project may be open for work in the main window.
  bool formCloseQuery() override;

private:
  std::function<void(int, int, int)> fHeaderPopup;
  bool fColumnOptions = true;
};
