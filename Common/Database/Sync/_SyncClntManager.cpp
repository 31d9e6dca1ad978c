/*
 * Forwards start-up and shutdown to the group manager and relays its legacy cache request, and the
 * transaction manager's upgrade notice, to handlers registered with SyncClientManager. The
 * EventHandler singleton is the bridge between the two sides.
 */
#include "_SyncClntManager.h"

#include "_SyncClientCache.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

SyncClientManager& SyncClientManager::instance() {
  static SyncClientManager manager;
  return manager;
}

EventHandler& EventHandler::instance() {
  static EventHandler bridge;
  return bridge;
}

void SyncClientManager::init(Odb::OdbStorage* storage) {
  SyncClientGroupMngr::instance().init(storage);
  // The storage is handed over on every call, but the wiring is done once: shutdown leaves it in
  // place, and a second attach is avoided.
  if (fWired) return;
  SyncClientGroupMngr::instance().getLegacyClientCacheEvent().setHandler(&EventHandler::instance());
  SyncClientTransactMngr::instance().serverObjectsUpgradedEvent().attach(&EventHandler::instance());
  fWired = true;
}

void SyncClientManager::shutdown() { SyncClientGroupMngr::instance().shutdown(); }

// Needs a cache to be present, since getClientCache requires one.
Platforms::Guid SyncClientManager::getRestorePointUuid() const {
  return SyncClientGroupMngr::instance().getClientCache()->restorePointUuid();
}

Odb::OdbObject* EventHandler::getLegacyClientCache() {
  if (auto* handler = SyncClientManager::instance().getLegacyClientCacheEvent().handler())
    return handler->getLegacyClientCache();
  return nullptr;
}

void EventHandler::onServerObjectsUpgraded() {
  // Handlers may leave during the call; the event's raise keeps its place.
  SyncClientManager::instance().serverObjectsUpgradedEvent().raise(
      [](SyncClientManager::ServerObjectsUpgradedHandler& h) { h.onServerObjectsUpgraded(); });
}

}  // namespace Vexil::Sync
