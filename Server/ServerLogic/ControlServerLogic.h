// The control protocol, server side: log-in, ping and shut-down, and the
// monitor's service, history, user and settings commands for an
// administrator. Every command the monitor sends is read whole, so the
// stream stays in step even when a command is refused or not served.
#pragma once

#include <cstdint>
#include <string>

#include "ControlAccounts.h"
#include "Services.h"

namespace TolmServer {

class Server;

// Control texts (names, passwords, paths) longer than this end the connection.
inline constexpr std::uint32_t kControlTextLimit = 4096;

class ControlServer final : public ClientRequestHandlerBase {
public:
  ControlServer(ServiceBase& owner, ServerSocketThread& thread, Server& server);
  ~ControlServer() override;

  void run();
  // Wakes the connection's pending read, which then ends the connection.
  void stop() override;
  std::string description() const override;
  std::string userName() const override { return fLoginName; }

private:
  bool readBytes(void* buffer, std::size_t n);
  bool writeBytes(const void* bytes, std::size_t n);
  bool readU8(std::uint8_t& value);
  bool readU16(std::uint16_t& value);
  bool readU32(std::uint32_t& value);
  bool readText(std::string& text);
  void writeU8(std::uint8_t value) { writeBytes(&value, 1); }
  void writeU16(std::uint16_t value);
  void writeU32(std::uint32_t value);
  void writeText(const std::string& text);

  void dispatch(std::int16_t code);
  // The account check of log-in and shut-down; the owner's secret stands
  // for the empty password. The given password is wiped.
  ControlLogin checkLogIn(const std::string& user, std::string& password);
  // A log-in that is not an administrator's is bounded like a data
  // session: one control connection per account, and none in the places
  // kept for an administrator. False (logged) when refused.
  bool holdMemberPlace(const std::string& login, const std::string& shownUser);
  void releaseMemberPlace();
  void processLogin();
  void processPing();
  void processShutdown();
  void processUnknown();
  void processServiceCommand(std::int16_t code);
  void processServiceList();
  void processHistory();
  void processUsers();
  void processEmptyList(bool hasIndex);
  void processServicePort();
  void processServiceListen();
  void processFolderList();
  void processBackupItem(bool hasIndex, bool hasItem);
  void processServerPath();
  void processBackupNow();
  void processIntegrityQuery();
  void processIntegritySwitch();
  void finishShutdown();

  bool isAdministrator() const { return fRole == ControlRole::Administrator; }

  ServerSocketThread& fThread;
  Server& fServer;
  bool fShutdown = false;
  bool fBroken = false;  // a read failed: the connection ends
  std::string fLoginName;
  ControlRole fRole = ControlRole::Refused;
  // The account whose one control connection this is (not an administrator).
  std::string fMemberPlace;
};

// The control service's connection handler.
void controlConnectionThread(ServerSocketThread& thread);

}  // namespace TolmServer
