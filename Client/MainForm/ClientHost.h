// The frame's side of the application logic: message boxes through the
// prompts service, the organisation-structure picker, the main window's
// status bar, the busy cursor, and the session as the application object
// holds it.
#pragma once

#include "AppHost.h"

class MdiApp;
class OrgStructNode;

class ClientHost final : public AppLogic::AppHost {
public:
  explicit ClientHost(MdiApp& app) : fApp(app) {}

  AppLogic::Answer message(int number, const std::string& text, AppLogic::BoxKind kind, unsigned buttons) override;
  Vexil::Sync::SyncObject* chooseProjectFolder(Project* project) override;
  AppLogic::Answer rangeWarning(const std::string& text) override;
  std::uint32_t templateAssignmentAccount(std::intptr_t templateAssignment) override;
  bool recursiveStateChange(const std::string& taskName, bool& recursive) override;
  bool taskDateDialog(int code, void* payload) override;
  // The picker in node mode; null when cancelled (the root for the top node).
  OrgStructNode* chooseOrgNode();
  void setStatusText(int panel, const std::string& text) override;
  void setProgressText(const std::string& text) override;
  void setProgress(std::int32_t position, std::int32_t max) override;
  void showProgress(bool visible) override;
  void postLocalProjectNotice(std::uint32_t projectId) override;
  void refreshLogGrid() override;
  void endProgram() override;
  int screenCursor() const override { return fCursor; }
  void setScreenCursor(int cursor) override;
  bool shiftDown() const override;
  bool profileOpen() const override;
  std::uint8_t stateFlags() const override;
  std::uint8_t behaviourFlags() const override;
  DatabaseRoot* databaseRoot() const override;
  Account* currentAccount() const override;
  void removeLocalProject(Project* project) override;
  void closeDataWindows() override;
  void atTopOfEventLoop(std::function<void()> call) override;
  // The connection notices and the update offer.
  bool workOfflineNotice(int number, const std::string& text) override;
  bool needOnline() override;
  bool askPassword(std::string& password) override;
  AppLogic::UpdateChoice updateOffer(std::uint32_t serverVersion) override;

private:
  MdiApp& fApp;
  int fCursor = 0;
};
