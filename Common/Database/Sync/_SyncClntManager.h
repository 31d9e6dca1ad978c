// The client manager: where the client application meets the
// synchronisation layer. It holds the logged-in account (the owner of the
// client's check-outs), starts and stops the group manager with the client
// storage and carries two requests to the application: the cache of a
// legacy database and the notice that server objects were upgraded. The
// bridge (Sync::EventHandler) forwards the layer's events to it.
#pragma once

#include <cstdint>

#include "_SyncClntGroupMngr.h"
#include "_SyncClntTrnsMngr.h"
#include "_events.h"
#include "Platform/_guid.h"

namespace Vexil::Sync {

class SyncClientManager {
public:
  class GetLegacyClientCacheHandler;
  class GetLegacyClientCacheEventBase
      : public EventSupport::SingleEventBase<GetLegacyClientCacheEventBase, GetLegacyClientCacheHandler> {};
  using GetLegacyClientCacheEvent = GetLegacyClientCacheEventBase;
  class GetLegacyClientCacheHandler : public EventSupport::EventHandler<GetLegacyClientCacheEventBase> {
  public:
    virtual Odb::OdbObject* getLegacyClientCache() = 0;
  };
  class ServerObjectsUpgradedHandler;
  class ServerObjectsUpgradedEventBase
      : public EventSupport::MultiEventBase<ServerObjectsUpgradedHandler, ServerObjectsUpgradedEventBase> {};
  using ServerObjectsUpgradedEvent = ServerObjectsUpgradedEventBase;
  class ServerObjectsUpgradedHandler
      : public EventSupport::MultiEventHandler<ServerObjectsUpgradedEventBase, ServerObjectsUpgradedHandler> {
  public:
    // Throws to refuse (the user would not connect).
    virtual void onServerObjectsUpgraded() = 0;
  };

  static SyncClientManager& instance();

  SyncClientManager() = default;
  SyncClientManager(const SyncClientManager&) = delete;
  SyncClientManager& operator=(const SyncClientManager&) = delete;

  // Before the storage opens.
  void init(Odb::OdbStorage* storage);
  void shutdown();
  void setCurrentAccountId(std::uint32_t id) { fCurrentAccountId = id; }
  std::uint32_t currentAccountId() const { return fCurrentAccountId; }
  // The cache's restore point; the storage must be open.
  Platforms::Guid getRestorePointUuid() const;

  GetLegacyClientCacheEvent& getLegacyClientCacheEvent() { return fGetLegacyClientCacheEvent; }
  ServerObjectsUpgradedEvent& serverObjectsUpgradedEvent() { return fServerObjectsUpgradedEvent; }
  bool wired() const { return fWired; }

private:
  GetLegacyClientCacheEvent fGetLegacyClientCacheEvent;
  ServerObjectsUpgradedEvent fServerObjectsUpgradedEvent;
  std::uint32_t fCurrentAccountId = 0;
  bool fWired = false;
};

// The bridge between the layer's two events and the client manager's.
class EventHandler : public SyncClientGroupMngr::GetLegacyClientCacheHandler,
                     public SyncClientTransactMngr::ServerObjectsUpgradedHandler {
public:
  static EventHandler& instance();

  Odb::OdbObject* getLegacyClientCache() override;
  void onServerObjectsUpgraded() override;
};

}  // namespace Vexil::Sync
