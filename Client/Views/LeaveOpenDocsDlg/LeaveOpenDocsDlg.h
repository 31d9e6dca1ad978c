// TLeaveOpenDocsDlg: "Close Project" — the documents of the project that are
// still open in their programs; the window closes and leaves them open, or
// stays open.
#pragma once

#include "Ui/Form.h"

class DocProcessWatch;
class Project;
class QLabel;
class QListWidget;
class QPushButton;

namespace Ui {
class TPanel;
}

class TLeaveOpenDocsDlg : public Ui::Form {
public:
  explicit TLeaveOpenDocsDlg(QWidget* parent = nullptr);

  Ui::TPanel* Panel1;
  QLabel* Label1;
  // What becomes of the changes made in those programs.
  QLabel* Label2;
  QListWidget* DocsListBox;
  Ui::TPanel* btnsPanel;
  QPushButton* LeaveOpenBtn;
  QPushButton* cancelBtn;
};

// The one instance of the running client, created at start-up.
extern TLeaveOpenDocsDlg* LeaveOpenDocsDlg;

// The project window's can-close answer: true at once when no document of
// the project is open; otherwise the dialog lists them (its caption names
// the project for the time it is shown; one checked in since it was opened
// is marked so) and true means "&Leave Open". The documents stay watched
// either way.
bool askCloseWithOpenDocuments(const DocProcessWatch& watch, const Project* project, TLeaveOpenDocsDlg& dialog);
