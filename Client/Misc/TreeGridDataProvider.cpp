/*
 * Gives providers defaults for the optional calls: no image, no corner mark, and the other
 * requests ignored.
 */
#include "TreeGridDataProvider.h"

int TreeGridDataProvider::getImageIndex(std::uint32_t, bool) { return -1; }
void TreeGridDataProvider::refresh() {}
void TreeGridDataProvider::setFilter(bool, bool) {}
bool TreeGridDataProvider::hasCornerMark(std::uint32_t, int) { return false; }
void TreeGridDataProvider::toggleCheck(std::uint32_t, int, std::uintptr_t) {}
