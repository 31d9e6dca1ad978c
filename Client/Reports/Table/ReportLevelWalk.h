// What the level iterators share: the pre-order walk stack of a tree (each
// pair a node and the index of its next child; the top is the node to give
// next), the database of the run and the checks of a level's context.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ReportIterator.h"
#include "_assert.h"

class Accounts;
class OrgStructNode;

namespace ReportLevelWalk {

inline constexpr const char* kInternal = "Internal error. Contact developer.";

template <class Node>
using Stack = std::vector<std::pair<Node*, std::int32_t>>;

// Moves past the top node: to its next child, else to the next child of the
// nearest ancestor that has one left. False when the tree is done.
template <class Node, class Count, class At>
bool advance(Stack<Node>& stack, Count count, At at) {
  {
    auto& [node, next] = stack.back();
    if (next < count(node)) {
      Node* child = at(node, next++);
      stack.emplace_back(child, 0);
      return true;
    }
  }
  stack.pop_back();
  while (!stack.empty() && stack.back().second >= count(stack.back().first)) stack.pop_back();
  if (stack.empty()) return false;
  auto& [ancestor, next] = stack.back();
  Node* child = at(ancestor, next++);
  stack.emplace_back(child, 0);
  return true;
}

// The account directory and the organisation root of the run's database
// (null without one).
Accounts* accounts();
OrgStructNode* orgRoot();

// Asserts "context" for a missing one.
void requireContext(const RepIterClass::Object* context);
// The context as the class the level needs: "context" when missing, the
// internal error for another class.
template <class T>
T* contextAs(RepIterClass::Object* context) {
  requireContext(context);
  auto* typed = dynamic_cast<T*>(context);
  if (!typed) Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternal);
  return typed;
}

}  // namespace ReportLevelWalk
