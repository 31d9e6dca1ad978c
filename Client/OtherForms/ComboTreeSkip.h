// The predecessor tree's rule for the task whose predecessors are edited:
// its node (marked 2; ordinary tasks are marked 1) may not be selected, and
// a move onto it jumps over it in the direction of the move. Nodes are
// counted in the tree's index order (depth first, parents before children).
#pragma once

#include <vector>

namespace ComboTreeSkip {

constexpr int kOrdinaryMark = 1;
constexpr int kBarredMark = 2;

// The index of the first node marked 2; 0 when none is.
int barredIndex(const std::vector<int>& marks);

// After a refused move from node `last` onto the barred node: the node to
// select instead, or -1 to stay. From above (barred >= last) the node just
// below, else the node just above.
int skipTarget(int barred, int last, int count);

}  // namespace ComboTreeSkip
