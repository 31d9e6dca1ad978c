// TUserDetailDesignForm ("Details..."): the one designer of the custom-detail
// layouts of users, projects and tasks. A list of the layout's details and
// below it the design surface, where each detail shows as its caption and a
// look-alike of its input control at the stored position, together with the
// layout's lines and text labels. Every command and every mouse edit commits
// its own change at once; Close only hides the window.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "DesignSurfaceDrag.h"
#include "DetailLayoutEdits.h"
#include "Ui/Form.h"

class AccountExtraParamDescrList;
class Fedit;
class QLabel;
class QScrollArea;
class QSplitter;
class TCorner;
class TGetSizeForm;
class TUserDetailEditForm;

namespace Ui {
class TButton;
class TListView;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TToolBar;
class TToolButton;
}  // namespace Ui

class TUserDetailDesignForm final : public Ui::Form {
public:
  explicit TUserDetailDesignForm(QWidget* parent = nullptr);
  ~TUserDetailDesignForm() override;

  // Shows the designer modally on the layout.
  void design(AccountExtraParamDescrList* layout);

  // The layout being designed; set before showing.
  AccountExtraParamDescrList* fDescrList = nullptr;
  int fNextTop = 13;
  int fTool = DetailLayout::kNoTool;

  // Handlers.
  void FormShow();
  void refresh();
  void buildSurface();
  void releaseTools();
  void selectTool(int tool);
  void AddBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void SizeBtnClick();
  void DetailLVChange();
  void ScrollBoxMouseDown(int x, int y);
  void objectMouseDown(QWidget* control, Qt::MouseButton button, int x, int y);
  void objectMouseMove(QWidget* control, int x, int y);
  void objectMouseUp(QWidget* control, Qt::MouseButton button, int x, int y);
  void DecorMenuPopup();
  void Properties2Click();
  void Text1Click();
  void Remove2Click();

  // The surface's controls, by detail and decoration index.
  const std::vector<Fedit*>& itemControls() const { return fItemControls; }
  const std::vector<QLabel*>& captionLabels() const { return fCaptionLabels; }
  const std::vector<Fedit*>& decorControls() const { return fDecorControls; }
  // The origin offset: where the layout's (0, 0) lies on the surface.
  QPoint origin() const;
  QWidget* surface() const { return fSurface; }
  const DesignSurface::DragState& dragState() const { return fDrag; }
  // The item editor used by Add and Edit (the program's one, else our own).
  TUserDetailEditForm* editor();
  TGetSizeForm* sizeForm();

  Ui::TPanel* ButtonPanel;
  Ui::TButton* CloseBtn;
  Ui::TButton* AddBtn;
  Ui::TButton* RemoveBtn;
  Ui::TButton* EditBtn;
  Ui::TButton* SizeBtn;
  Ui::TListView* DetailLV;
  QSplitter* Splitter1;
  Ui::TToolBar* ToolBar1;
  std::vector<Ui::TToolButton*> ToolButtons;
  QScrollArea* ScrollBox;
  Ui::TPanel* p1;
  Ui::TPanel* BootomPanel;
  Ui::TPopupMenu* DetailMenu;
  Ui::TMenuItem* Properties1;
  Ui::TMenuItem* Remove1;
  Ui::TPopupMenu* DecorMenu;
  Ui::TMenuItem* Properties2;
  Ui::TMenuItem* Remove2;
  Ui::TPopupMenu* LabelMenu;
  Ui::TMenuItem* Text1;
  Ui::TMenuItem* Remove3;
  std::unique_ptr<TCorner> Corner;
  QPointer<QWidget> fPressTarget;
  QPointer<QWidget> fReleaseTarget;

protected:
  void formShow() override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void attachSurfaceHandlers(QWidget* control);
  int detailIndexOf(const QWidget* control) const;
  int decorationIndexOf(const QWidget* control) const;
  void writeBack(QWidget* control);
  void setDragCursor(DesignSurface::Cursor cursor);
  void restoreCursor();
  void fitSurface();
  void destroySurfaceControls();

  QWidget* fSurface;
  std::vector<Fedit*> fItemControls;
  std::vector<QLabel*> fCaptionLabels;
  std::vector<Fedit*> fDecorControls;
  DesignSurface::DragState fDrag;
  bool fCursorSet = false;
  QPointer<TUserDetailEditForm> fOwnEditor;
  QPointer<TGetSizeForm> fSizeForm;
};

// The one designer of the program run, created with the other dialogs.
extern QPointer<TUserDetailDesignForm> UserDetailDesignForm;

// The layout a main-window action designs, from the logged-in database;
// null when nothing is logged in.
AccountExtraParamDescrList* detailLayoutOf(DetailLayout::LayoutKind kind);
// The main window's "User Details...", "Project Details..." and "Task
// Details..." actions.
void openDetailLayoutDesigner(DetailLayout::LayoutKind kind);
