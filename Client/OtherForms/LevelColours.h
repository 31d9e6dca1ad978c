// The user's level colours (DisplayOptions' list): one background colour
// for each level of the task tree, entry i for level i + 1. Each change is
// stored at once in a client transaction block of its own; nothing is
// undone when the dialog closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DisplayOptions;

namespace LevelColours {

// New levels take the system window colour.
constexpr std::uint32_t kWindowColour = 0x80000005;
// The colour the gradation's colour dialog starts with.
constexpr std::uint32_t kGradationPreset = 0xFF0000;

// The levels from `chosen` towards white in equal steps of (255 - c) div
// (n + 1) per component: level i (from 0) is c + step * (i + 1). `chosen`
// itself goes to no level; a component of 255 stays 255.
std::vector<std::uint32_t> gradation(std::uint32_t chosen, std::size_t levels);

std::vector<std::uint32_t> levels(const DisplayOptions* options);
// An empty list gets one window-colour level; true when it did.
bool ensureOneLevel(DisplayOptions* options);
void addLevel(DisplayOptions* options);
// Takes the last entry; with one level or fewer nothing happens (false).
bool removeLastLevel(DisplayOptions* options);
// Entry `index` (level index + 1) becomes `colour`; false when out of range.
bool setLevel(DisplayOptions* options, std::size_t index, std::uint32_t colour);
// Every entry from the gradation of `chosen`; the count stays.
void applyGradation(DisplayOptions* options, std::uint32_t chosen);

// What the grid writes into a cell, and where (cell left, top and right).
struct CellText {
  int x = 0;
  int y = 0;
  std::string text;
};
// Header "Level" (message 214) and "Colour" (215), the level number in
// column 0; column 1 of a level row has no text (it is filled with the
// colour).
CellText cellText(int col, int row, int left, int top, int right);

}  // namespace LevelColours
