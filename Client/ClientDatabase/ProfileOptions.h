// The user's working preferences (server behaviour, automatic refreshes,
// confirmations, desktop saving) with the printing set-up and the to-do
// list options they own.
#pragma once

#include <cstdint>

#include "_OdbObjPtr.h"
#include "_OdbObject.h"

class PrintingOptions;

#pragma pack(push, 1)

class TodoListOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(TodoListOptions)

public:
  static constexpr std::uint32_t kLime = 0x00FF00;
  static constexpr std::uint32_t kRed = 0x0000FF;

  // Notification lime, to-approve red, no custom view.
  TodoListOptions() = default;
  explicit TodoListOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~TodoListOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t notificationColour() const { return fNotificationColour; }
  void setNotificationColour(std::uint32_t colour) { fNotificationColour = colour; }
  std::uint32_t approvalColour() const { return fApprovalColour; }
  void setApprovalColour(std::uint32_t colour) { fApprovalColour = colour; }
  // 1 + the index of the chosen view in the common root's to-do custom
  // views; 0 for none.
  std::int32_t todoViewIndex() const { return fTodoViewIndex; }
  void setTodoViewIndex(std::int32_t index) { fTodoViewIndex = index; }

private:
  friend struct ProfileOptionsLayout;
  std::uint32_t fNotificationColour = kLime;
  std::uint32_t fApprovalColour = kRed;
  std::int32_t fTodoViewIndex = 0;
};

class ProfileOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ProfileOptions)

public:
  static constexpr std::uint32_t kClassVersion = 8;
  // fConnectFlags
  static constexpr std::uint8_t kAskBeforeConnecting = 0x01;
  static constexpr std::uint8_t kGoOfflineWhenIdle = 0x02;
  static constexpr std::uint8_t kPeriodicRefresh = 0x04;
  // fBehaviourFlags
  static constexpr std::uint8_t kRefreshProjectOnOpen = 0x01;
  static constexpr std::uint8_t kRefreshOrgStructure = 0x02;
  static constexpr std::uint8_t kRefreshTodoOnOpen = 0x04;
  static constexpr std::uint8_t kNoOutOfProjectWarning = 0x08;
  static constexpr std::uint8_t kTaskPropertiesOnAdd = 0x10;
  static constexpr std::uint8_t kShowCheckinDialog = 0x20;
  static constexpr std::uint8_t kShowCheckoutDialog = 0x40;
  static constexpr std::uint8_t kRecursiveCheckinCheckout = 0x80;
  // fDesktopFlags
  static constexpr std::uint8_t kSaveWorkspace = 0x01;
  static constexpr std::uint8_t kRefreshBeforeReport = 0x04;
  // fStateFlags
  static constexpr std::uint8_t kShowStateChangeDialog = 0x01;
  static constexpr std::uint8_t kRecursiveStateChange = 0x02;
  // fViewFlags
  static constexpr std::uint8_t kShowProjectCloseDialog = 0x01;
  static constexpr std::uint8_t kTaskColourFromState = 0x02;
  static constexpr std::uint8_t kDesktopRestoring = 0x04;

  static constexpr std::uint32_t kDefaultGoOfflineMs = 60000;
  static constexpr std::uint32_t kMaxGoOfflineMs = 32000000;

  // The defaults, new printing options and to-do list options.
  ProfileOptions();
  explicit ProfileOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fPrinting(tag), fTodoListOptions(tag) {}
  ~ProfileOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t goOfflineMs() const { return fGoOfflineMs; }
  void setGoOfflineMs(std::uint32_t ms) { fGoOfflineMs = ms; }
  std::uint8_t connectFlags() const { return fConnectFlags; }
  void setConnectFlags(std::uint8_t flags) { fConnectFlags = flags; }
  std::int32_t refreshMinutes() const { return fRefreshMinutes; }
  void setRefreshMinutes(std::int32_t minutes) { fRefreshMinutes = minutes; }
  std::uint8_t behaviourFlags() const { return fBehaviourFlags; }
  void setBehaviourFlags(std::uint8_t flags) { fBehaviourFlags = flags; }
  std::uint8_t desktopFlags() const { return fDesktopFlags; }
  void setDesktopFlags(std::uint8_t flags) { fDesktopFlags = flags; }
  std::uint8_t stateFlags() const { return fStateFlags; }
  void setStateFlags(std::uint8_t flags) { fStateFlags = flags; }
  std::uint8_t viewFlags() const { return fViewFlags; }
  void setViewFlags(std::uint8_t flags) { fViewFlags = flags; }
  PrintingOptions* printing() const;
  TodoListOptions* todoListOptions() const { return fTodoListOptions.get(); }

  // The Options dialog's limits. Inactivity is entered in seconds and kept
  // in milliseconds: above 32000000 ms -> 32000000, 0 -> 60000 (a negative
  // entry counts as 0).
  static std::uint32_t goOfflineMsFromSeconds(std::int64_t seconds);
  // What the dialog shows for a stored time: whole seconds, at least 1.
  static std::uint32_t goOfflineSecondsShown(std::uint32_t ms);
  // Minutes between refreshes: 1 to 500.
  static std::int32_t refreshMinutesFromInput(std::int64_t minutes);

  // Cascade from the stored version to 8.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ProfileOptionsLayout;
  std::uint32_t fGoOfflineMs = kDefaultGoOfflineMs;
  std::uint8_t fConnectFlags = kGoOfflineWhenIdle;
  std::int32_t fRefreshMinutes = 5;
  std::uint8_t fBehaviourFlags = 0x77;
  std::uint8_t fDesktopFlags = kSaveWorkspace;
  std::uint8_t fReserved1[16] = {};
  std::uint8_t fReserved2 = 0;
  std::uint8_t fStateFlags = kShowStateChangeDialog;
  Vexil::Odb::OdbObjPtr<PrintingOptions, 1> fPrinting;
  std::uint32_t fReserved3[3] = {};
  Vexil::Odb::OdbObjPtr<TodoListOptions, 1> fTodoListOptions;
  std::uint8_t fViewFlags = 0;
};

#pragma pack(pop)

// The stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(TodoListOptions) == 24);
static_assert(sizeof(ProfileOptions) == 62);
