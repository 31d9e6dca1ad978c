// Menus built at run time: a main menu of items with submenus, popup menus,
// items with caption, tag, image index, check marks and radio groups (by group
// number within one submenu), bound to actions or with a click handler. The
// menus of MDI children merge into the frame's menu bar by group index.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "Action.h"

class QMenu;
class QMenuBar;

namespace Ui {

class ImageList;

class TMenuItem : public CheckableCommand {
public:
  // name may be empty for items made at run time.
  TMenuItem(QObject* owner, std::string_view name, const QString& caption = {},
            const char* className = "TMenuItem");
  ~TMenuItem() override;

  QString caption() const { return text(); }
  // "-" makes a separator, as in the window library.
  void setCaption(const QString& c);
  bool radioItem() const { return fRadioItem; }
  void setRadioItem(bool on);

  // Sub-items; the item gets its submenu with the first of them.
  void add(TMenuItem* item);
  void insert(int index, TMenuItem* item);
  // Takes the item out without deleting it.
  void remove(TMenuItem* item);
  // Deletes every sub-item.
  void clear();
  int count() const { return static_cast<int>(fItems.size()); }
  TMenuItem* item(int i) const;
  int indexOf(const TMenuItem* item) const;
  TMenuItem* parentItem() const { return fParent; }
  QMenu* subMenu() const { return fMenu; }
  // Makes the submenu now (a menu filled at run time).
  QMenu* ensureSubMenu();

  // The item shows the action's caption, hint, state and image index, and a
  // click executes the action.
  void setBoundAction(Action* action);
  Action* boundAction() const { return fAction; }

  std::function<void(TMenuItem&)> OnClick;
  // Runs before the submenu opens (run-time contents).
  std::function<void(TMenuItem&)> OnPopup;

protected:
  bool isRadio() const override { return fRadioItem; }
  std::vector<CheckableCommand*> radioGroup() const override;

private:
  friend class TMainMenu;
  friend class TPopupMenu;
  void copyFromAction();

  TMenuItem* fParent = nullptr;
  class TMainMenu* fMainMenu = nullptr;
  class TPopupMenu* fPopup = nullptr;
  std::vector<TMenuItem*> fItems;
  QMenu* fMenu = nullptr;
  QPointer<Action> fAction;
  bool fRadioItem = false;
};

// The menu bar's items; attach() shows them in a QMenuBar.
class TMainMenu : public QObject {
public:
  TMainMenu(QObject* owner, std::string_view name, const char* className = "TMainMenu");
  ~TMainMenu() override;

  void add(TMenuItem* item);
  void remove(TMenuItem* item);
  int count() const { return static_cast<int>(fItems.size()); }
  TMenuItem* item(int i) const;
  // Top-level items first, then all sub-items depth first.
  TMenuItem* findItem(std::string_view name) const;

  // Icons for the items' image indexes; the caller keeps the list.
  void setImages(const ImageList* images) {
    fImages = images;
    rebuild();
  }
  const ImageList* images() const { return fImages; }

  // Shows the items (and those of a merged menu) in bar.
  void attach(QMenuBar* bar);
  QMenuBar* bar() const;
  // Merges child's items by group index (null: the frame's items alone).
  void merge(TMainMenu* child);
  TMainMenu* merged() const { return fMerged; }
  // The items the bar shows, in order.
  std::vector<TMenuItem*> shownItems() const;
  void rebuild();

private:
  friend class TMenuItem;
  std::vector<TMenuItem*> fItems;
  QPointer<QWidget> fBar;  // the QMenuBar
  QPointer<TMainMenu> fMerged;
  const ImageList* fImages = nullptr;
};

// Where each shown item comes from after merging.
struct MenuMergeSlot {
  bool fromChild;
  int index;
  friend bool operator==(const MenuMergeSlot&, const MenuMergeSlot&) = default;
};
// The child's items replace the frame's items of the same group index; the
// others keep their order, each child item after the last item of a group
// index not above its own.
std::vector<MenuMergeSlot> mergeMenuGroups(const std::vector<int>& frameGroups,
                                           const std::vector<int>& childGroups);

// A menu shown at a screen point.
class TPopupMenu : public QObject {
public:
  TPopupMenu(QObject* owner, std::string_view name, const char* className = "TPopupMenu");
  ~TPopupMenu() override;
  void add(TMenuItem* item);
  int count() const { return static_cast<int>(fItems.size()); }
  TMenuItem* item(int i) const;
  QMenu* menu() const { return fMenu; }
  std::function<void(TPopupMenu&)> OnPopup;
  void popup(int screenX, int screenY);

private:
  friend class TMenuItem;
  std::vector<TMenuItem*> fItems;
  QMenu* fMenu;
};

}  // namespace Ui
