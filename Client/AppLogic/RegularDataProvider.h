// The common base of the task-tree providers: the interface of the tree grid
// plus the filter mode the project window's filter combo writes, and the few
// grid calls a provider makes, behind a small sink so that the tree logic
// runs without a window.
#pragma once

#include <cstdint>
#include <memory>

#include "TreeGridDataProvider.h"

// What a tree provider asks of the grid that shows it.
class RegularDataProviderGrid {
public:
  virtual ~RegularDataProviderGrid() = default;
  virtual void beginUpdate(bool keepPicture) = 0;
  virtual void endUpdate(std::uint32_t selectId) = 0;
  // kind 1: the node is gone; 2: repaint its row; 3: the node count grew.
  virtual void dataChanged(int kind, std::uint32_t id) = 0;
  // Account icons come from the grid's alternative image list.
  virtual void setUseAltImages(bool on) = 0;
  // The level colour of the last task row drawn (the grid's parent colour).
  virtual void setParentColor(Ui::Color color) = 0;
  virtual Ui::Color leafColor() const = 0;
};

// The sink over a real grid.
std::unique_ptr<RegularDataProviderGrid> makeTreeGridSink(TreeGrid* grid);

class RegularDataProvider : public TreeGridDataProvider {
public:
  enum FilterMode : std::int32_t { fmAll = 0, fmMilestones = 1, fmDocuments = 2 };

  virtual ~RegularDataProvider();
  void refresh() override { rebuild(); }
  void setFilter(bool showDocuments, bool showAssignments) override = 0;
  virtual void rebuild() = 0;
  virtual void getFilter(bool& showDocuments, bool& showAssignments) = 0;
  virtual std::int32_t indexInParent(std::uint32_t id) = 0;

  // Written by the project window inside a grid update; applied by refresh.
  std::int32_t fFilterMode = fmAll;

protected:
  RegularDataProvider() = default;
};
