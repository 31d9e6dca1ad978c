// A transaction's write locks taken again in one order after a wait cycle.
//
// Clients ask for their locks one request at a time, each in the order its
// own work needs (a booking its task's group first, a re-planning the
// project's): two transactions on one pair of groups then each hold one and
// wait for the other, and one is given up, which costs its client a pause
// and a run again. A transaction that has taken nothing but write locks
// loses nothing by letting go of them: met by a cycle, it lets go and takes
// them again by their groups' order, each judged again as when it was asked
// for (what changed meanwhile is refused as then). Waiting in that order, it
// closes no cycle with others that do the same.
#include "DataServerLogic.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "_OdbLock.h"
#include "_debug.h"

#include "DataServerRequests.h"

namespace TolmServer {

namespace {

bool granted(const ClientRequestHandler::LockOutcome& outcome) {
  return outcome.status == kDone && !outcome.refusedBy && !outcome.notAGroup;
}

}  // namespace

bool ClientRequestHandler::holdsLocksAlone() const {
  if (!fOnlyLocksTaken) return false;
  // A read kept by an earlier request (none should be) would be lost.
  std::vector<std::uint32_t> reads;
  Vexil::Odb::readLockedIds(fStorage, reads);
  return reads.empty();
}

bool ClientRequestHandler::mayTakeLocksAgain(const Vexil::Odb::OdbLockError& conflict) const {
  return conflict.kind() == Vexil::Odb::OdbLockError::kDeadlock && holdsLocksAlone();
}

void ClientRequestHandler::letGoOfLocks() {
  // The transaction goes on with its age: newer ones still give way to it.
  fStorage.rollbackAll();
  const bool keep = std::exchange(fKeepTicket, true);
  newTransaction();
  fKeepTicket = keep;
  fTransactionMayWrite = true;
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeLockInOrder(LockAsked& asked) {
  const LockOutcome outcome = takeLockOrAllAgain(asked);
  if (!outcome.keptGroup) return outcome;
  // Refused, the request leaves the transaction as it found it: the group
  // it took to judge goes, with the rest, and the rest is taken again.
  std::vector<LockAsked> held = std::move(fLocksAsked);
  letGoOfLocks();
  const LockOutcome lost = takeAgainInOrder(held, nullptr);
  return lost.retakeFailed ? lost : outcome;
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeAgainInOrder(std::vector<LockAsked>& all,
                                                                         const LockAsked* current) {
  // By group, the whole group before its objects, then by id.
  std::vector<LockAsked*> order;
  for (LockAsked& each : all) order.push_back(&each);
  std::stable_sort(order.begin(), order.end(), [](const LockAsked* x, const LockAsked* y) {
    if (x->group != y->group) return x->group < y->group;
    if (x->wholeGroup != y->wholeGroup) return x->wholeGroup;
    return x->id < y->id;
  });
  LockOutcome mine;
  for (LockAsked* each : order) {
    const LockOutcome outcome = takeLock(*each);
    if (each == current) {
      mine = outcome;
    } else if (!granted(outcome)) {
      LockOutcome lost;
      lost.retakeFailed = each->id;
      return lost;
    }
  }
  return mine;
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeLockOrAllAgain(LockAsked& asked) {
  try {
    return takeLock(asked);
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    if (!mayTakeLocksAgain(conflict)) throw;
    VTRACE(1, "DSL: lock of %X met a wait cycle; the transaction's locks are taken again in order",
           unsigned(asked.id));
  }
  // What the transaction holds and what it asks for now (the last).
  std::vector<LockAsked> all = std::move(fLocksAsked);
  all.push_back(asked);
  for (int round = 1;; ++round) {
    letGoOfLocks();
    try {
      const LockOutcome mine = takeAgainInOrder(all, &all.back());
      asked = all.back();
      return mine;
    } catch (const Vexil::Odb::OdbLockError& conflict) {
      if (round == kMostLockRounds || !mayTakeLocksAgain(conflict)) throw;
    }
  }
}

}  // namespace TolmServer
