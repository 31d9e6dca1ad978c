// The tree providers' sink over a real tree grid.
#include "RegularDataProvider.h"

#include "TreeGrid.h"

namespace {

// Each call is handed straight to the grid or to one of its public fields, with no state of its
// own beyond the pointer.
class TreeGridSink : public RegularDataProviderGrid {
public:
  explicit TreeGridSink(TreeGrid* grid) : fGrid(grid) {}
  void beginUpdate(bool keepPicture) override { fGrid->beginUpdate(keepPicture); }
  void endUpdate(std::uint32_t selectId) override { fGrid->endUpdate(selectId); }
  void dataChanged(int kind, std::uint32_t id) override { fGrid->dataChanged(kind, id); }
  void setUseAltImages(bool on) override { fGrid->fUseAltImages = on; }
  void setParentColor(Ui::Color color) override { fGrid->fParentColor = color; }
  Ui::Color leafColor() const override { return fGrid->fLeafColor; }

private:
  // Borrowed, not owned: the sink never deletes the grid, so the grid must outlive it.
  TreeGrid* fGrid;
};

}  // namespace

// The caller owns the returned sink but not the grid behind it.
std::unique_ptr<RegularDataProviderGrid> makeTreeGridSink(TreeGrid* grid) {
  return std::make_unique<TreeGridSink>(grid);
}

RegularDataProvider::~RegularDataProvider() = default;
