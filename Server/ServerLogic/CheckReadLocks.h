// The read locks a check takes to judge a request, given back once it has
// judged. A rights check reads objects well outside what the request locks
// (a to-do's task, the project's access list, other groups' records); kept
// to the end of the transaction, those read locks would hold up every writer
// of them and close wait cycles with connections that wait for what this one
// holds. Write locks and the read locks held before the check stay.
#pragma once

#include <cstdint>
#include <vector>

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

class CheckReadLocks {
public:
  explicit CheckReadLocks(Vexil::Odb::OdbStorage& storage);
  // Releases what release() did not (a failure left the check early: the
  // transaction's end releases it then anyway).
  ~CheckReadLocks();
  CheckReadLocks(const CheckReadLocks&) = delete;
  CheckReadLocks& operator=(const CheckReadLocks&) = delete;

  // Gives up every read lock taken since the construction; the count.
  std::size_t release();
  // Gives them up and goes on watching, as if constructed anew.
  void restart();

private:
  Vexil::Odb::OdbStorage& fStorage;
  std::vector<std::uint32_t> fBefore;  // sorted
  bool fReleased = false;
};

}  // namespace TolmServer
