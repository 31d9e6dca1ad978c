// After a restore of the server: which of the member's own changes that the
// server had taken the restored server no longer has. Each object of the
// journal is read from the restored server by id, in one transaction; a
// change went when the object is not there or its version there is older
// than the one the change was given.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppHost.h"
#include "SentChangesJournal.h"
#include "SynchroLogic.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

constexpr std::size_t kNamesShown = 5;

// The newest stamp of each change of each object, in the journal's order.
std::vector<SentChangesJournal::Entry> newestOfEach(const std::vector<SentChangesJournal::Entry>& entries) {
  std::vector<SentChangesJournal::Entry> newest;
  std::map<std::pair<std::uint32_t, std::string>, std::size_t> at;
  for (const auto& e : entries) {
    const auto [it, added] = at.try_emplace({e.masterId, e.what}, newest.size());
    if (added)
      newest.push_back(e);
    else if (newest[it->second].stamp < e.stamp)
      newest[it->second].stamp = e.stamp;
  }
  return newest;
}

// Written whatever the trace levels: the log keeps the member's list whole
// (the box shows the first few).
void logGone(const std::string& line) {
  Vexil::Debug::DebugTracer& tracer = Vexil::Debug::currentTracer();
  tracer.location(__FILE__, __LINE__);
  tracer.message("Not on the restored server: %s", line.c_str());
  tracer.endLine();
}

}  // namespace

void SynchroLogic::tellWhatTheRestoreTook() {
  SentChangesJournal& journal = SentChangesJournal::instance();
  if (journal.entries().empty() || !fStorage) return;
  const std::vector<SentChangesJournal::Entry> changes = newestOfEach(journal.entries());
  auto& m = Vexil::Sync::SyncClientTransactMngr::instance();
  // The restored server's version of each object read; 0 when it has none.
  std::map<std::uint32_t, std::uint64_t> restored;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      restored.clear();
      std::set<std::uint32_t> asked;
      for (const auto& change : changes) {
        if (!asked.insert(change.masterId).second) continue;
        try {
          m.getObjectSync(change.masterId, false);
          // Not brought: the copy here is the server's, kept through the
          // restore with a check-out (that keeping tells its own losses).
          if (m.requestedVersion()) restored[change.masterId] = m.requestedVersion()->value();
        } catch (const Vexil::Sync::SyncClientTransactMngr::ErrorDetected& e) {
          // Only an object the server does not have cancels a fetch.
          if (!e.cancel) throw;
          restored[change.masterId] = 0;
        }
      }
    });
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    log("What of this member's own the restore took could not be read from the server: %s", e.message());
    return;
  }
  std::vector<std::string> gone;
  for (const auto& change : changes) {
    const auto weighed = restored.find(change.masterId);
    if (weighed == restored.end()) continue;
    const std::uint64_t there = weighed->second;
    if (there && there >= change.stamp) continue;
    std::string line = change.what;
    const std::string nameThere = there ? SentChangesJournal::nameOf(*fStorage, change.masterId) : std::string();
    if (!there)
      line += " (not on the server)";
    else if (!nameThere.empty() && line.find(nameThere) == std::string::npos)
      line += " (on the server: " + nameThere + ")";
    logGone(line);
    gone.push_back(std::move(line));
  }
  journal.clear();
  if (gone.empty()) {
    log("Nothing of this member's own went with the restore.");
    return;
  }
  std::string list;
  for (std::size_t i = 0; i < gone.size() && i < kNamesShown; ++i) list += (i ? "; " : "") + gone[i];
  if (gone.size() > kNamesShown) list += "; and " + std::to_string(gone.size() - kNamesShown) + " more";
  AppHost::current().message(-1,
                             "The restored server does not have these changes of yours, made after its backup: " +
                                 list + ". Make them again where they are still needed.",
                             BoxKind::Warning, btOk);
}

}  // namespace AppLogic
