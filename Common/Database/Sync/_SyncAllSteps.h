// The steps of a clean-up that must all run: each runs whatever the ones
// before it threw, and the first failure is passed on afterwards. A
// clean-up in a destructor could not pass a failure on at all (a throw
// there ends the process), and one that stops at its first failure leaves
// the later steps undone.
#pragma once

#include <exception>
#include <utility>

namespace Vexil::Sync {

class AllSteps {
public:
  AllSteps() = default;
  // The failure already on its way is the one passed on.
  explicit AllSteps(std::exception_ptr first) : fFirst(std::move(first)) {}

  template <class Step>
  void run(Step&& step) noexcept {
    try {
      step();
    } catch (...) {
      if (!fFirst) fFirst = std::current_exception();
    }
  }
  bool failed() const { return fFirst != nullptr; }
  // The failure passed on becomes this one (the first one explained).
  void replaceFailure(std::exception_ptr failure) { fFirst = std::move(failure); }
  // Rethrows the first failure, if any.
  void passOn() {
    if (fFirst) std::rethrow_exception(std::exchange(fFirst, nullptr));
  }

private:
  std::exception_ptr fFirst;
};

}  // namespace Vexil::Sync
