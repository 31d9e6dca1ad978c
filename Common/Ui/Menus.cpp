/*
 * Builds menus out of items that are themselves QActions. An item sits in a parent item's submenu,
 * at the top of a main menu or in a popup; the holder lists it and the item points back, so the
 * destructors can unlink the other side. TMainMenu::rebuild refills the menu bar from shownItems,
 * which joins the menu's own items with those of a merged child menu; add, remove, attach and
 * merge end there. A click runs the bound action, or OnClick if there is none.
 */
#include "Menus.h"

#include <QMenu>
#include <QMenuBar>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <algorithm>

#include "Components.h"
#include "ImageList.h"

namespace Ui {

namespace {

template <class T>
void eraseFrom(std::vector<T*>& v, const T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Searches a whole level before going deeper, so a match at this level beats one of the same name
// further down.
TMenuItem* findIn(const std::vector<TMenuItem*>& items, const QString& name) {
  for (TMenuItem* i : items)
    if (i->objectName() == name) return i;
  for (TMenuItem* i : items) {
    std::vector<TMenuItem*> sub;
    for (int k = 0; k < i->count(); ++k) sub.push_back(i->item(k));
    if (TMenuItem* found = findIn(sub, name)) return found;
  }
  return nullptr;
}

}  // namespace

// ---- TMenuItem

TMenuItem::TMenuItem(QObject* owner, std::string_view name, const QString& caption,
                     const char* className)
    : CheckableCommand(owner) {
  registerComponent(this, name, className);
  setCaption(caption);
  connect(this, &QAction::triggered, this, [this] {
    if (fAction) fAction->execute();
    else if (OnClick) OnClick(*this);
  });
}

TMenuItem::~TMenuItem() {
  // Sub-items go with their item, as in the window library.
  std::vector<TMenuItem*> items;
  // The list is emptied and each fParent cleared before the delete, so a sub-item's own destructor
  // does not erase from the vector being walked.
  items.swap(fItems);
  for (TMenuItem* i : items) {
    i->fParent = nullptr;
    delete i;
  }
  if (fParent) eraseFrom(fParent->fItems, this);
  if (fMainMenu) {
    eraseFrom(fMainMenu->fItems, this);
    // The item has left the list by now, so the rebuilt bar does not take it up again.
    fMainMenu->rebuild();
  }
  if (fPopup) eraseFrom(fPopup->fItems, this);
  // ensureSubMenu made this menu without a parent, so the item has to delete it.
  delete fMenu;
}

void TMenuItem::setCaption(const QString& c) {
  setSeparator(c == QLatin1String("-"));
  setText(c);
}

void TMenuItem::setRadioItem(bool on) {
  fRadioItem = on;
  setChecked(checked());
}

QMenu* TMenuItem::ensureSubMenu() {
  if (fMenu) return fMenu;
  fMenu = new QMenu;
  fMenu->setTitle(text());
  connect(fMenu, &QMenu::aboutToShow, this, [this] {
    if (OnPopup) OnPopup(*this);
  });
  setMenu(fMenu);
  return fMenu;
}

void TMenuItem::add(TMenuItem* item) { insert(count(), item); }

void TMenuItem::insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  if (item->fParent) item->fParent->remove(item);
  ensureSubMenu();
  // Clamped after the removal above, which may have shortened this very list: moving the first of
  // three sub-items to index 3 leaves two, so it goes in at 2, the end.
  index = std::clamp(index, 0, count());
  QAction* before = index < count() ? fItems[static_cast<size_t>(index)] : nullptr;
  fMenu->insertAction(before, item);
  fItems.insert(fItems.begin() + index, item);
  item->fParent = this;
}

void TMenuItem::remove(TMenuItem* item) {
  if (!item || item->fParent != this) return;
  if (fMenu) fMenu->removeAction(item);
  eraseFrom(fItems, item);
  item->fParent = nullptr;
}

// Each deleted sub-item takes itself out of fItems in its destructor, which is what ends the loop.
void TMenuItem::clear() {
  while (!fItems.empty()) delete fItems.back();
}

TMenuItem* TMenuItem::item(int i) const {
  return i >= 0 && i < count() ? fItems[static_cast<size_t>(i)] : nullptr;
}

int TMenuItem::indexOf(const TMenuItem* item) const {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

void TMenuItem::setBoundAction(Action* action) {
  // Cuts the former action off, so its later changes no longer overwrite this item.
  if (fAction) disconnect(fAction, nullptr, this, nullptr);
  fAction = action;
  if (!action) return;
  connect(action, &QAction::changed, this, [this] { copyFromAction(); });
  copyFromAction();
}

void TMenuItem::copyFromAction() {
  if (!fAction) return;
  setText(fAction->text());
  setStatusTip(fAction->statusTip());
  setToolTip(fAction->toolTip());
  setEnabled(fAction->isEnabled());
  setVisible(fAction->isVisible());
  setShortcut(fAction->shortcut());
  setImageIndex(fAction->imageIndex());
  setIcon(fAction->icon());
  if (fAction->checked() != checked()) setChecked(fAction->checked());
}

// Looks among the siblings in whichever holder has the item, parent first. With radio siblings in
// groups 1, 1 and 2, the first gets the first two, itself included; an item held nowhere gets an
// empty list.
std::vector<CheckableCommand*> TMenuItem::radioGroup() const {
  const std::vector<TMenuItem*>* siblings = nullptr;
  if (fParent) siblings = &fParent->fItems;
  else if (fMainMenu) siblings = &fMainMenu->fItems;
  else if (fPopup) siblings = &fPopup->fItems;
  std::vector<CheckableCommand*> out;
  if (!siblings) return out;
  for (TMenuItem* i : *siblings)
    if (i->fRadioItem && i->groupIndex() == groupIndex()) out.push_back(i);
  return out;
}

// ---- TMainMenu

TMainMenu::TMainMenu(QObject* owner, std::string_view name, const char* className)
    : QObject(owner) {
  registerComponent(this, name, className);
}

TMainMenu::~TMainMenu() {
  // Items can outlive the menu; without this their destructors would reach into a destroyed one.
  for (TMenuItem* i : fItems) i->fMainMenu = nullptr;
  if (fBar) bar()->clear();
}

void TMainMenu::add(TMenuItem* item) {
  if (!item) return;
  if (item->fParent) item->fParent->remove(item);
  item->ensureSubMenu();
  item->fMainMenu = this;
  fItems.push_back(item);
  rebuild();
}

void TMainMenu::remove(TMenuItem* item) {
  if (!item || item->fMainMenu != this) return;
  item->fMainMenu = nullptr;
  eraseFrom(fItems, item);
  rebuild();
}

TMenuItem* TMainMenu::item(int i) const {
  return i >= 0 && i < count() ? fItems[static_cast<size_t>(i)] : nullptr;
}

TMenuItem* TMainMenu::findItem(std::string_view name) const {
  return findIn(fItems, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QMenuBar* TMainMenu::bar() const { return static_cast<QMenuBar*>(fBar.data()); }

void TMainMenu::attach(QMenuBar* bar) {
  fBar = bar;
  rebuild();
}

void TMainMenu::merge(TMainMenu* child) {
  if (child == this) child = nullptr;
  // Done before fMerged changes, so the end of the former child menu no longer triggers a rebuild
  // here.
  if (fMerged) disconnect(fMerged, nullptr, this, nullptr);
  fMerged = child;
  // A child's menu that goes takes its items with it: show the frame's again.
  if (child) connect(child, &QObject::destroyed, this, [this] { rebuild(); });
  rebuild();
}

// A group used by the child replaces all frame items of that group; child items then go in by
// group number. Frame groups 0, 1, 9 with child groups 1, 5 first leave 0, 9, then become 0, 1, 9
// and at last 0, 1, 5, 9, with the 1 and the 5 from the child.
std::vector<MenuMergeSlot> mergeMenuGroups(const std::vector<int>& frameGroups,
                                           const std::vector<int>& childGroups) {
  std::vector<MenuMergeSlot> out;
  std::vector<int> groups;
  for (int i = 0; i < static_cast<int>(frameGroups.size()); ++i) {
    const int g = frameGroups[static_cast<size_t>(i)];
    if (std::find(childGroups.begin(), childGroups.end(), g) != childGroups.end()) continue;
    out.push_back({false, i});
    groups.push_back(g);
  }
  for (int i = 0; i < static_cast<int>(childGroups.size()); ++i) {
    const int g = childGroups[static_cast<size_t>(i)];
    // The scan runs on to the last group not above g, so child items of equal groups keep their
    // order. If none qualifies, the item goes to the front.
    size_t at = 0;
    for (size_t k = 0; k < groups.size(); ++k)
      if (groups[k] <= g) at = k + 1;
    out.insert(out.begin() + static_cast<long>(at), {true, i});
    groups.insert(groups.begin() + static_cast<long>(at), g);
  }
  return out;
}

std::vector<TMenuItem*> TMainMenu::shownItems() const {
  const TMainMenu* child = fMerged.data();
  std::vector<int> frameGroups, childGroups;
  for (TMenuItem* i : fItems) frameGroups.push_back(i->groupIndex());
  if (child)
    for (TMenuItem* i : child->fItems) childGroups.push_back(i->groupIndex());
  std::vector<TMenuItem*> out;
  for (const MenuMergeSlot& s : mergeMenuGroups(frameGroups, childGroups))
    out.push_back(s.fromChild ? child->fItems[static_cast<size_t>(s.index)]
                              : fItems[static_cast<size_t>(s.index)]);
  return out;
}

namespace {
void applyImages(TMenuItem* item, const ImageList& images) {
  // An icon the item already has, say from its bound action, wins over the image list.
  if (item->imageIndex() >= 0 && item->icon().isNull()) {
    const QImage img = images.image(item->imageIndex());
    if (!img.isNull()) item->setIcon(QIcon(QPixmap::fromImage(img)));
  }
  for (int k = 0; k < item->count(); ++k) applyImages(item->item(k), images);
}
}  // namespace

void TMainMenu::rebuild() {
  if (!fBar) return;
  bar()->clear();
  for (TMenuItem* i : shownItems()) {
    // ensureSubMenu took the title when the submenu was made, so a later caption reaches it here.
    if (i->fMenu) i->fMenu->setTitle(i->text());
    if (fImages) applyImages(i, *fImages);
    bar()->addAction(i);
  }
}

// ---- TPopupMenu

TPopupMenu::TPopupMenu(QObject* owner, std::string_view name, const char* className)
    : QObject(owner), fMenu(new QMenu) {
  registerComponent(this, name, className);
  connect(fMenu, &QMenu::aboutToShow, this, [this] {
    if (OnPopup) OnPopup(*this);
  });
}

TPopupMenu::~TPopupMenu() {
  // The items are not deleted with the popup; they only lose their link to it.
  for (TMenuItem* i : fItems) i->fPopup = nullptr;
  delete fMenu;
}

void TPopupMenu::add(TMenuItem* item) {
  if (!item) return;
  if (item->fParent) item->fParent->remove(item);
  item->fPopup = this;
  fItems.push_back(item);
  fMenu->addAction(item);
}

TMenuItem* TPopupMenu::item(int i) const {
  return i >= 0 && i < count() ? fItems[static_cast<size_t>(i)] : nullptr;
}

// QMenu::popup returns at once and does not wait for a choice; OnPopup runs before the menu
// appears, through aboutToShow.
void TPopupMenu::popup(int screenX, int screenY) { fMenu->popup(QPoint(screenX, screenY)); }

}  // namespace Ui
