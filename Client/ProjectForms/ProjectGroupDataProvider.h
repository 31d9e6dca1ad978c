// Several projects one after another for the tree grid of the multi-project
// window: a hidden root (-1) with each project's top row under it, in the
// order given, and each project's rows as the project tree shows them.
// Top rows stand for their projects and are read-only; custom details can
// be neither typed into nor switched here.
#pragma once

#include <vector>

#include "ProjectTreeDataProvider.h"

class ProjectGroupDataProvider : public ProjectTreeDataProvider {
public:
  static constexpr std::uint32_t kHiddenRoot = 0xFFFFFFFFu;

  // projects: never empty; not owned, all in one storage.
  explicit ProjectGroupDataProvider(const std::vector<Project*>& projects);

  const std::vector<Project*>& projects() const { return fProjects; }

protected:
  std::uint32_t hiddenRootId() const override { return kHiddenRoot; }
  int topCount() const override { return int(fProjects.size()); }
  TaskTreeNode* topNode(int index) const override;
  bool topRowShowsProjectDates() const override { return false; }
  bool customDetailsEditable() const override { return false; }
  // Events of every listed project keep its rows current.
  bool acceptsRoot(std::uint32_t rootId) const override;

private:
  std::vector<Project*> fProjects;
};
