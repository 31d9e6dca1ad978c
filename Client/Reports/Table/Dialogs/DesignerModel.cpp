/*
 * Copies a stored design into an editable level tree and column page, changes them there, and on
 * save rebuilds the stored nodes and columns from them. Each LevelNode owns its children and
 * points back at its parent. fClasses lists the level classes of the tree and must change together
 * with it, because the column page is pruned and its available columns are rebuilt from that list.
 * A subtree's classes are therefore forgotten before its nodes are freed, and pruning comes after
 * both.
 */
#include "DesignerModel.h"

#include <algorithm>

#include "DbReport.h"
#include "ReportIterator.h"
#include "SharedLists.h"
#include "_OdbStorage.h"

namespace ReportDesignDialogs {

namespace {

BaseRepIter* levelOfStoredIndex(std::int32_t index) {
  auto* level = dynamic_cast<BaseRepIter*>(iterClassOfStoredIndex(index));
  if (!level) throw Vexil::Exceptions::UserException("The report design is invalid");
  return level;
}

// The group is that of the stored root, handed down through saveChildren, so the whole tree ends
// up in one group.
IterReportDesignNode* newNode(Vexil::Odb::OdbStorage* storage, const LevelNode& from, std::uint32_t group) {
  auto* node = new (storage) IterReportDesignNode();
  node->moveTreeToGroup(group);
  node->setIteratorIndex(static_cast<std::int16_t>(iterClassIndex(from.level)));
  node->setFont(from.font);
  node->setColor(from.color);
  return node;
}

void saveChildren(Vexil::Odb::OdbStorage* storage, const LevelNode& from, IterReportDesignNode& to,
                  std::uint32_t group) {
  for (const auto& child : from.children) {
    IterReportDesignNode* node = newNode(storage, *child, group);
    to.appendChild(node);
    saveChildren(storage, *child, *node, group);
  }
}

}  // namespace

int LevelNode::indexInParent() const {
  if (!parent) return 0;
  for (std::size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].get() == this) return static_cast<int>(i);
  return -1;
}

void DesignerModel::loadChildren(LevelNode& into, const IterReportDesignNode& from) {
  for (std::uint32_t i = 0; i < from.childCount(); ++i) {
    const IterReportDesignNode* child = from.childAt(i);
    if (!child) continue;
    auto node = std::make_unique<LevelNode>();
    node->level = levelOfStoredIndex(child->iteratorIndex());
    node->font = child->font();
    node->color = child->color();
    node->parent = &into;
    // Pushed before the children are read, so the list runs parent first, then its subtree.
    fClasses.push_back(node->level);
    loadChildren(*node, *child);
    into.children.push_back(std::move(node));
  }
}

void DesignerModel::load(const IterReportDesign& design, const std::vector<AccountGroup*>& groups) {
  title = design.title().c_str();
  description = design.description().c_str();
  showTotalRow = design.showTotalRow();
  totalFont = design.totalFont();
  totalColor = design.totalColor();
  const IterReportDesignColumns* set = design.columns();
  if (set) {
    headerFont = set->headerFont();
    headerColor = set->headerColor();
  }
  fClasses.clear();
  root.reset();
  groupIndex = 0;
  if (const IterReportDesignNode* stored = design.rootNode()) {
    // A design without a group, or with one that is not in the list, keeps position 0.
    const auto found = std::find(groups.begin(), groups.end(), design.accessGroup());
    if (design.accessGroup() && found != groups.end()) groupIndex = static_cast<int>(found - groups.begin());
    auto node = std::make_unique<LevelNode>();
    node->level = levelOfStoredIndex(stored->iteratorIndex());
    node->font = stored->font();
    node->color = stored->color();
    fClasses.push_back(node->level);
    loadChildren(*node, *stored);
    // Set only once the whole tree is read: an invalid level index throws before this and leaves
    // root empty, so canSave answers false.
    root = std::move(node);
  }
  if (set) columns.load(*set, design.timeFrame());
  columns.rebuildAvailable(fClasses);
}

void DesignerModel::save(IterReportDesign& design, const std::vector<AccountGroup*>& groups) const {
  Vexil::Odb::OdbStorage* storage = design.storage();
  // A position outside the list, such as -1 from an empty group box, stores no group.
  design.setAccessGroup(groupIndex >= 0 && groupIndex < static_cast<int>(groups.size())
                            ? groups[static_cast<std::size_t>(groupIndex)]
                            : nullptr);
  IterReportDesignColumns* set = design.columns();
  set->setHeaderFont(headerFont);
  set->setHeaderColor(headerColor);
  design.setShowTotalRow(showTotalRow);
  design.setTotalColor(totalColor);
  design.setTotalFont(totalFont);
  design.setTimeFrame(static_cast<std::uint8_t>(columns.timeFrame()));
  set->clear();
  for (const ColAtr& c : columns.selected) {
    auto* column = new (storage) IterReportDesignColumn();
    set->append(column);
    ColumnsModel::store(c, *column);
  }
  if (root) {
    IterReportDesignNode* stored = design.rootNode();
    if (!stored) {
      stored = new (storage) IterReportDesignNode();
      design.setRootNode(stored);
    }
    stored->setIteratorIndex(static_cast<std::int16_t>(iterClassIndex(root->level)));
    stored->setFont(root->font);
    stored->setColor(root->color);
    // The stored root is reused but its subtree is built anew; without clearing, each save would
    // append the children once more.
    stored->clearChildren();
    saveChildren(storage, *root, *stored, stored->groupId());
  }
  design.setTitle(title.c_str());
  design.setDescription(description.c_str());
}

void DesignerModel::forgetClasses(const LevelNode& node) {
  std::erase(fClasses, node.level);
  for (const auto& child : node.children) forgetClasses(*child);
}

void DesignerModel::pruneColumns() { columns.prune(fClasses, root == nullptr); }

// Entries are handled in turn. With children A and B and the entries A unchecked, B checked, C
// checked, A goes with its subtree, B stays as it is, and C is appended and returned. Without a
// parent the first checked entry becomes the new root and the loop ends.
LevelNode* DesignerModel::applyPicked(LevelNode* parent, const std::vector<PickedLevel>& entries) {
  LevelNode* added = nullptr;
  for (const auto& [level, checked] : entries) {
    bool kept = false;
    if (parent) {
      for (std::size_t j = 0; j < parent->children.size();) {
        LevelNode& child = *parent->children[j];
        if (child.level != level) {
          ++j;
          continue;
        }
        if (checked) {
          kept = true;
          ++j;
        } else {
          forgetClasses(child);
          // j stays put, because the erase moves the next child into this place.
          parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(j));
          pruneColumns();
        }
      }
    }
    if (kept || !checked) continue;
    // "Name" comes with the first level, and with the first one under a lone root.
    const bool oneRow = root && root->children.empty();
    auto node = std::make_unique<LevelNode>();
    node->level = level;
    node->font = levelFont;
    node->color = levelColor;
    node->parent = parent;
    added = node.get();
    if (parent) {
      parent->children.push_back(std::move(node));
    } else {
      // A new root: the old tree goes, and with it the fields only it offered.
      if (root) forgetClasses(*root);
      root = std::move(node);
    }
    fClasses.push_back(level);
    // Comes after the push, so that the fields of the new root itself survive the pruning.
    if (!parent) pruneColumns();
    if (!parent || oneRow) columns.addDefaultName();
    columns.rebuildAvailable(fClasses);
    if (!parent) break;
  }
  return added;
}

// Frees the node with its subtree, so the caller must not use the pointer afterwards. Removing the
// root leaves an empty tree that cannot be saved.
void DesignerModel::remove(LevelNode* node) {
  if (!node) return;
  forgetClasses(*node);
  if (!node->parent) {
    root.reset();
  } else {
    auto& siblings = node->parent->children;
    std::erase_if(siblings, [node](const std::unique_ptr<LevelNode>& c) { return c.get() == node; });
  }
  pruneColumns();
}

void DesignerModel::moveAmongSiblings(LevelNode* node, int step) {
  if (!node || !node->parent) return;
  auto& siblings = node->parent->children;
  const int i = node->indexInParent();
  const int j = i + step;
  if (j < 0 || j >= static_cast<int>(siblings.size())) return;
  // Only the owning pointers change places: the nodes keep their addresses, and the order of
  // fClasses is untouched.
  std::swap(siblings[static_cast<std::size_t>(i)], siblings[static_cast<std::size_t>(j)]);
}

}  // namespace ReportDesignDialogs
