// The client's answers to the data model's storage events (check out these
// tasks? widen the project? delete a subtree others hold?) and the nesting
// of busy operations with their cursor and progress text. The model never
// asks the user itself; declining here throws UserAbort out of the change.
// A question asked inside a transaction block is asked once for all its
// runs: a block the server gave up while the user was answering runs again
// with that answer.
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbEvents.h"
#include "_datetime.h"

class Project;

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

class OperationController : public Vexil::Odb::OdbEventHandler {
public:
  static constexpr int kDeleteObject = 4097;
  static constexpr int kCheckoutNeeded = 4100;
  static constexpr int kBeforeProjectStart = 4198;
  static constexpr int kAfterProjectFinish = 4199;
  static constexpr int kActualStart = 4200;
  static constexpr int kActualEnd = 4201;
  static constexpr int kActualStartEnd = 4202;
  static constexpr int kRecursiveState = 4203;
  static constexpr int kLogAppended = 4204;
  static constexpr int kSubtreeHeldByOthers = 4205;
  static constexpr int kNotOnServer = 4206;
  static constexpr int kSwitchBooking = 4207;
  static constexpr int kTemplateAccount = 4208;
  static constexpr int kPlanApply = 4210;
  enum BusyFlags : unsigned { bfProgress = 1, bfHourglass = 2 };

  static OperationController& instance();

  OperationController() = default;
  ~OperationController() override;

  int onOdbEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) override;
  void setStorage(Vexil::Odb::OdbStorage* storage);

  // ---- busy operations (nest; the outermost end restores the cursor) ----
  void beginOperation(unsigned flags);
  void endOperation();
  void step();
  void setText(const char* text);
  int busyLevel() const { return fBusyLevel; }
  std::int32_t progressPosition() const { return fProgressPosition; }
  std::int32_t progressMax() const { return fProgressMax; }

  // Closes the section it opened on every way out.
  class BusySection {
  public:
    explicit BusySection(unsigned flags, const char* text = nullptr);
    ~BusySection();
    BusySection(const BusySection&) = delete;
    BusySection& operator=(const BusySection&) = delete;
  };

  // ---- Yes-to-all answers of a batch ----
  void enableYesToAll();
  void disableYesToAll();
  void clearProjectRangeAnswer() { fRangeYesToAll = false; }
  bool checkoutYesToAll() const { return fCheckoutYesToAll; }
  bool rangeYesToAll() const { return fRangeYesToAll; }

  void checkoutAndRemember(Vexil::Sync::SyncObject* object);
  // How an object is checked out (SynchroLogic::checkout unless replaced;
  // null restores it). Tests without a server replace it.
  using CheckoutFunction = void (*)(Vexil::Sync::SyncObject* object);
  void setCheckoutFunction(CheckoutFunction f) { fCheckout = f; }
  // How a project's start or finish date is widened (in a client
  // transaction block unless replaced; null restores it).
  using WidenFunction = void (*)(Project* project, bool start, const Vexil::DateTime::GDateTime& date);
  void setWidenFunction(WidenFunction f) { fWiden = f; }
  const std::vector<Vexil::Sync::SyncObject*>& autoCheckouts() const { return fAutoCheckouts; }

private:
  int onDeleteObject(std::uint32_t id);
  int onCheckoutNeeded(Vexil::Sync::SyncObject* object);
  int onProjectRange(int code, std::intptr_t question);
  int onSubtreeHeldByOthers(std::uint32_t id);
  int onActualDates(int code, std::intptr_t payload);
  bool askDates(int code, std::intptr_t payload);
  int onRecursiveState(std::intptr_t payload);
  int onPlanApply(std::intptr_t info);

  std::vector<Vexil::Sync::SyncObject*> fAutoCheckouts;
  bool fCheckoutYesToAll = false;
  bool fRangeYesToAll = false;
  bool fOfferYesToAll = false;
  bool fDeleteYesToAll = false;
  std::int32_t fBusyLevel = 0;
  int fSavedCursor = 0;
  std::int32_t fProgressPosition = 0;
  std::int32_t fProgressMax = 0;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  CheckoutFunction fCheckout = nullptr;
  WidenFunction fWiden = nullptr;
};

}  // namespace AppLogic
