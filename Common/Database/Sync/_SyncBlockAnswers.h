// What the user answered inside a transaction block, kept for as long as
// its outermost block runs, all its runs included: a block the server gave
// up (another user needed what it had locked while its user was still
// answering, or while the computer slept) runs again and takes the answers
// from here instead of asking again. A block that ends, done or failed,
// forgets them. One per process, on the thread that runs the blocks.
//
//   const Answer a = SyncBlockAnswers::instance().once(102, task->getId(), [&] { return ask(); });
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <utility>

namespace Vexil::Sync {

class SyncBlockAnswers {
public:
  static SyncBlockAnswers& instance();

  // The outermost block's begin and end (CurTransactBlock calls them).
  void blockBegins() { ++fDepth; }
  void blockEnds();
  bool inBlock() const { return fDepth > 0; }

  // The answer to `question` about `objectId` given earlier in the running
  // block, else the one `ask` gives now (kept, inside a block). An `ask`
  // that throws (the user cancelled) keeps nothing.
  template <class T, class Ask>
  T once(int question, std::uint32_t objectId, Ask&& ask) {
    const auto key = std::make_pair(question, objectId);
    if (auto found = fAnswers.find(key); found != fAnswers.end())
      if (const T* given = std::any_cast<T>(&found->second)) return *given;
    T answer = ask();
    if (inBlock()) fAnswers[key] = answer;
    return answer;
  }
  std::size_t size() const { return fAnswers.size(); }

private:
  int fDepth = 0;
  std::map<std::pair<int, std::uint32_t>, std::any> fAnswers;
};

}  // namespace Vexil::Sync
