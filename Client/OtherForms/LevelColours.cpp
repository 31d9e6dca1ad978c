/*
 * Reads and edits the list of level colours in DisplayOptions and works out the grid's cell texts.
 * Each editing function accepts null options and does nothing then; the changes run inside a
 * transaction block.
 */
#include "LevelColours.h"

#include "DisplayOptions.h"
#include "Messages.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace LevelColours {

// Colours are three bytes, lowest first, and the top byte is dropped. For a component of 100 and 4
// levels the step is 155 / 5 = 31, giving 131, 162, 193 and 224. Dividing by n + 1 keeps a result
// within its byte, so the shifted parts can't spill into each other. Zero levels give an empty
// list.
std::vector<std::uint32_t> gradation(std::uint32_t chosen, std::size_t levels) {
  const int n = int(levels);
  int c[3] = {int(chosen & 0xFF), int((chosen >> 8) & 0xFF), int((chosen >> 16) & 0xFF)};
  std::vector<std::uint32_t> out;
  out.reserve(levels);
  for (int i = 0; i < n; ++i) {
    std::uint32_t colour = 0;
    for (int k = 0; k < 3; ++k) {
      // The division comes before the product, as the steps must be equal.
      const int step = (255 - c[k]) / (n + 1);
      colour |= std::uint32_t(c[k] + step * (i + 1)) << (8 * k);
    }
    out.push_back(colour);
  }
  return out;
}

std::vector<std::uint32_t> levels(const DisplayOptions* options) {
  std::vector<std::uint32_t> out;
  if (!options) return out;
  const auto& list = options->levelColours();
  for (unsigned i = 0; i < list.size(); ++i) out.push_back(list[i]);
  return out;
}

bool ensureOneLevel(DisplayOptions* options) {
  if (!options || options->levelColours().size() != 0) return false;
  addLevel(options);
  return true;
}

void addLevel(DisplayOptions* options) {
  if (!options) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { options->levelColours().pushBack(kWindowColour); });
}

bool removeLastLevel(DisplayOptions* options) {
  if (!options || options->levelColours().size() <= 1) return false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto& list = options->levelColours();
    // The size is tested again on the list reached inside the block, so the last remaining level
    // stays.
    if (list.size() > 1) list.removeAt(list.size() - 1);
  });
  return true;
}

bool setLevel(DisplayOptions* options, std::size_t index, std::uint32_t colour) {
  if (!options || index >= options->levelColours().size()) return false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto& list = options->levelColours();
    if (index < list.size()) list[unsigned(index)] = colour;
  });
  return true;
}

void applyGradation(DisplayOptions* options, std::uint32_t chosen) {
  if (!options) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto& list = options->levelColours();
    // The gradation is sized from the same list the loop writes, so colours[i] exists for each
    // entry.
    const std::vector<std::uint32_t> colours = gradation(chosen, list.size());
    for (unsigned i = 0; i < list.size(); ++i) list[i] = colours[i];
  });
}

CellText cellText(int col, int row, int left, int top, int right) {
  if (row == 0) {
    if (col == 0) return {left + 2, top + 1, Texts::getMessage(214)};
    if (col == 1) return {left + 3, top + 1, Texts::getMessage(215)};
    return {left, top, {}};
  }
  // The number starts 5 left of the cell's middle: a cell from 0 to 32 puts it at x = 11.
  if (col == 0) return {left + (right - left) / 2 - 5, top + 1, std::to_string(row)};
  return {left, top, {}};
}

}  // namespace LevelColours
