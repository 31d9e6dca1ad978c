// The "Public Project List": the public projects of the organisation
// structure the user may see (an administrator picks the group in the box
// at the bottom), optionally only the BAU ones; Show opens the selected one
// read-only in a modal project window. Made once at program start and
// reused; the listing rule lives in PublicProjectList.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "Ui/Form.h"

class Accounts;
class OrgStructRoot;
class Project;
class TProjectFormNonMdi;
class QWidget;

namespace Ui {
class ImageList;
class TButton;
class TComboBox;
class TLabel;
class TListView;
class TMenuItem;
class TPanel;
class TPopupMenu;
}  // namespace Ui

class TPublicProjectsForm final : public Ui::Form {
public:
  explicit TPublicProjectsForm(QWidget* parent = nullptr);
  ~TPublicProjectsForm() override;

  // Lists the public projects (with bauOnly only the BAU ones) and shows the
  // list modally.
  void execute(bool bauOnly);

  // Opens the project read-only in a modal window owned by `owner`: the
  // milestone button only with `milestone`, column moving and the column
  // menu only with `columns`.
  static void showProject(QWidget* owner, Project* project, bool milestone, bool columns);
  // The same window, set up but not shown (the caller owns it until shown).
  static TProjectFormNonMdi* makeReadOnlyWindow(QWidget* owner, Project* project, bool milestone, bool columns);

  // Handlers, by the names the form's events use.
  void ListViewChange();
  void ListViewDblClick();
  void ShowButtonClick();
  void GroupCBChange();
  void PopupMenu1Popup();
  void setListViewStyle(int style);
  void applyListViewStyles();

  // The project of the selected row; null without one.
  Project* selectedProject() const;
  bool bauOnly() const { return fBauOnly; }

  Ui::TListView* ListView;
  Ui::TPanel* Panel1;
  Ui::TLabel* Label5;
  Ui::TComboBox* GroupCB;
  Ui::TButton* ShowButton;
  Ui::TButton* CloseButton;
  Ui::TPopupMenu* PopupMenu1;
  Ui::TMenuItem* LargeImages1;
  Ui::TMenuItem* SmallImages1;
  Ui::TMenuItem* List1;
  Ui::TMenuItem* Report1;
  // 16×16 and 32×32: the project.
  std::unique_ptr<Ui::ImageList> ImageList;
  std::unique_ptr<Ui::ImageList> ImageList1;

protected:
  void formShow() override;

private:
  void buildBottomPanel();
  void buildPopupMenu();
  void fillGroups();
  // Adds the listed projects of the structure as rows, inside one client
  // transaction block.
  void fillPublicProjects(OrgStructRoot* root, bool bauOnly);
  void clearRows();
  const Accounts* accounts() const;

  bool fFillingGroups = false;
  bool fBauOnly = false;
};

extern QPointer<TPublicProjectsForm> PublicProjectsForm;
