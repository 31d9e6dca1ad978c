// The folders of the monitor's machine as the restore windows show them.
#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "RestoreForms.h"
#include "Ui/TreeView.h"

namespace Systems {

namespace {

// Item data under this role is the node's index in fPaths, which holds the full path.
constexpr int kPathRole = Qt::UserRole + 9;

// No second slash is added after the root: "/" and "srv" give "/srv", and "/srv" and "data" give
// "/srv/data".
std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The subfolders of the folder by name, dotfolders left out; symbolic links
// to folders count as folders, as a file dialog shows them.
std::vector<std::string> subfolders(const std::string& folder, bool firstOnly) {
  // A folder that cannot be opened gives an empty list, just like one without subfolders.
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    // stat follows symbolic links, which lets a link to a folder pass; a link whose target is gone
    // fails here and is skipped.
    if (::stat(join(folder, e->d_name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    names.emplace_back(e->d_name);
    // One hit is enough for hasSubfolder, so the rest of a large folder need not be read.
    if (firstOnly) break;
  }
  ::closedir(dir);
  // Sorts by byte value, so "Zoo" comes before "apple".
  std::sort(names.begin(), names.end());
  return names;
}

QIcon standardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

}  // namespace

bool hasSubfolder(const std::string& path) { return !subfolders(path, true).empty(); }

// The stored indexes lose their meaning when fPaths is cleared, so the tree is emptied with it.
// Both forms set fRefreshing around this call, since clearing can change the current item.
void FolderTree::addDrives() {
  fTree->clear();
  fPaths.clear();
  std::vector<std::string> drives{"/"};
  const std::string home = QDir::homePath().toStdString();
  if (!home.empty() && home != "/") drives.push_back(home);
  for (const std::string& drive : drives) {
    QTreeWidgetItem* node = fTree->addNode(nullptr, QString::fromStdString(drive));
    fPaths.push_back(drive);
    node->setData(0, kPathRole, int(fPaths.size() - 1));
    node->setIcon(0, standardIcon(QStyle::SP_DriveHDIcon));
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

// The longest top folder that holds the path wins. With "/" and "/home/u", "/home/u/docs" gives
// "/home/u", but "/home/u2" gives "/" because the slash is part of the comparison.
QTreeWidgetItem* FolderTree::driveOf(const std::string& folder) const {
  QTreeWidgetItem* best = fTree->topLevelItem(0);
  std::size_t bestLength = 0;
  for (int i = 0; i < fTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = fTree->topLevelItem(i);
    const std::string& drive = path(node);
    const bool holds = drive == "/" || folder == drive || folder.rfind(drive + "/", 0) == 0;
    if (holds && drive.size() > bestLength) {
      best = node;
      bestLength = drive.size();
    }
  }
  return best;
}

const std::string& FolderTree::path(const QTreeWidgetItem* node) const {
  static const std::string none;
  if (!node) return none;
  const int index = node->data(0, kPathRole).toInt();
  return index >= 0 && std::size_t(index) < fPaths.size() ? fPaths[std::size_t(index)] : none;
}

bool FolderTree::isDrive(const QTreeWidgetItem* node) const { return node && !node->parent(); }

// Callers check that the node has no children yet, as a second call would add them twice.
// markChildren looks into each new child, one more folder read apiece, so that its arrow shows
// before it is loaded.
void FolderTree::loadSubfolders(QTreeWidgetItem* node, bool markChildren) {
  if (!node) return;
  // A copy is needed: path() returns a reference into fPaths, and the push_back below may move its
  // elements.
  const std::string folder = path(node);
  for (const std::string& name : subfolders(folder, false)) {
    const std::string full = join(folder, name);
    QTreeWidgetItem* child = fTree->addNode(node, QString::fromStdString(name));
    fPaths.push_back(full);
    child->setData(0, kPathRole, int(fPaths.size() - 1));
    child->setIcon(0, standardIcon(QStyle::SP_DirClosedIcon));
    if (markChildren && hasSubfolder(full)) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // Takes away the arrow that addDrives or markChildren set in advance, once the folder turns out
  // to have nothing to show.
  if (node->childCount() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTree::selectPath(QTreeWidgetItem* drive, const std::string& folder) {
  const std::string& root = path(drive);
  if (!drive || folder.rfind(root, 0) != 0) return;
  // Below "/", "/srv/data" leaves "srv/data"; below "/home/u", "/home/u/docs" leaves "/docs",
  // whose empty first segment the loop skips.
  std::string rest = folder.substr(root.size());
  QTreeWidgetItem* node = drive;
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t slash = rest.find('/', at);
    const std::string segment = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? rest.size() + 1 : slash + 1;
    if (segment.empty()) continue;
    if (node->childCount() == 0) loadSubfolders(node, true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (node->child(i)->text(0).toStdString() == segment) next = node->child(i);
    // The deepest folder found stays current. This also happens at a dotfolder, which the tree
    // does not list.
    if (!next) return;
    fTree->setCurrentItem(next);
    next->setExpanded(true);
    node = next;
  }
  revealCurrent();
}

void FolderTree::revealCurrent() {
  const QModelIndex current = fTree->currentIndex();
  if (!current.isValid()) return;
  fTree->scrollTo(current);
  // Across, in content coordinates: the whole name with its icon, and one
  // step of indentation before it where there is room; where the name does
  // not fit, its start.
  QScrollBar* across = fTree->horizontalScrollBar();
  // visualRect is relative to the viewport, so the scroll value is added; it is read after
  // scrollTo, which may have moved the bar.
  const int itemLeft = fTree->visualRect(current).left() + across->value();
  const int start = std::max(0, itemLeft - fTree->indentation());
  const int end = itemLeft + fTree->sizeHintForIndex(current).width();
  const int width = fTree->viewport()->width();
  int value = across->value();
  // Example with a width of 200, an indentation of 20 and an item at 150: a name ending at 300
  // moves the bar from 0 to 100, and from 140 back to 130. A name ending at 450 would need 250,
  // which hides its start, so the bar goes to 150.
  if (end - value > width) value = end - width;
  if (itemLeft < value)
    value = itemLeft;
  else if (start < value)
    value = std::max(start, end - width);
  across->setValue(value);
}

// Top-level nodes keep their drive icon; only folders below them switch between open and closed.
void FolderTree::exchangeIcons(QTreeWidgetItem* previous, QTreeWidgetItem* current) {
  if (previous && !isDrive(previous)) previous->setIcon(0, standardIcon(QStyle::SP_DirClosedIcon));
  if (current && !isDrive(current)) current->setIcon(0, standardIcon(QStyle::SP_DirOpenIcon));
}

}  // namespace Systems
