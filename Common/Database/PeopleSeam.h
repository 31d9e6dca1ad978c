// What the projects-and-tasks half of the model asks of the people-and-
// records half: accounts (their to-do and approval lists, names), access-right
// lists, raw logs, custom-detail values, template assignments and the
// common root's people lists. That half implements PeopleModel and installs it
// at start; until its classes exist the task classes hold those objects as
// synchronised objects and ask through this interface. Tests install a fake.
#pragma once

#include <cstdint>
#include <string>

#include "DurationValue.h"

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}
class AccountTodoList;

class PeopleModel {
public:
  using SyncObject = Vexil::Sync::SyncObject;
  using OdbStorage = Vexil::Odb::OdbStorage;

  virtual ~PeopleModel() = default;

  // ---- accounts ----
  virtual bool isAccount(const SyncObject* object) const = 0;
  virtual std::string accountUserId(const SyncObject* account) const = 0;
  virtual std::string accountName(const SyncObject* account) const = 0;
  virtual AccountTodoList* accountTodoList(const SyncObject* account) const = 0;
  // Account::addTodo: into the account's to-do list, event 4096 on the account.
  virtual void addTodo(SyncObject* account, SyncObject* todo) = 0;
  // The account's approval list; appending moves the to-do into the
  // account's group.
  virtual void addApprovalTodo(SyncObject* account, SyncObject* todo) = 0;
  virtual void removeApprovalTodo(SyncObject* account, SyncObject* todo) = 0;
  // Appends as addApprovalTodo unless the list holds the to-do already;
  // true when it appended.
  virtual bool relistApprovalTodo(SyncObject* account, SyncObject* todo) = 0;

  // ---- access-right lists ----
  virtual SyncObject* createAccessRightList(OdbStorage* storage, std::uint32_t group) = 0;
  // Enters or changes the account's right; the account's index names the
  // holder (project options or a task's progress record).
  virtual void setRightIn(SyncObject* list, SyncObject* holder, std::uint32_t accountId, std::uint32_t right) = 0;
  // Takes the entries out of the accounts' explicit-rights index.
  virtual void detachAccessRights(SyncObject* list, SyncObject* holder) = 0;
  virtual std::uint32_t accessRightCount(const SyncObject* list) const = 0;
  virtual void accessRightAt(const SyncObject* list, std::uint32_t index, std::uint32_t& accountId,
                             std::uint32_t& right) const = 0;

  // ---- raw logs ----
  virtual SyncObject* createRawLog(OdbStorage* storage, std::uint32_t group) = 0;
  virtual void appendLog(SyncObject* log, std::uint8_t kind, const std::string& text, std::uint32_t accountId) = 0;
  // Moves the log and its pending entries into the group.
  virtual void regroupLog(SyncObject* log, std::uint32_t group) = 0;

  // ---- custom-detail values ----
  virtual SyncObject* createAccountParams(OdbStorage* storage, std::uint32_t group) = 0;
  virtual void setAccountParam(SyncObject* params, SyncObject* descr, const std::string& value) = 0;

  // ---- template assignments ----
  // From a to-do (its planned effort, notes, type) or an assignment (its
  // type); the account only when asIndividual, the account's groups always.
  virtual SyncObject* createTemplateAssignment(OdbStorage* storage, std::uint32_t group, SyncObject* account,
                                               std::uint8_t type, const DurationValue& effort,
                                               const std::string& notes, bool asIndividual) = 0;
  virtual SyncObject* templateAccount(const SyncObject* templateAssignment) const = 0;
  virtual std::uint8_t templateType(const SyncObject* templateAssignment) const = 0;
  virtual DurationValue templateEffort(const SyncObject* templateAssignment) const = 0;
  virtual std::string templateNotes(const SyncObject* templateAssignment) const = 0;

  // ---- the common root's people lists (server construction) ----
  virtual SyncObject* createAccounts(OdbStorage* storage, std::uint32_t group) = 0;
  virtual SyncObject* createOrgStructRoot(OdbStorage* storage, std::uint32_t group) = 0;
  // Each in a new group of its own.
  virtual SyncObject* createIterReportDesignList(OdbStorage* storage) = 0;
  virtual SyncObject* createSummaryReportDesignList(OdbStorage* storage) = 0;

  // The installed model; an assertion when none is.
  static PeopleModel& current();
  static bool installed();
  // The installed model, or null when none is.
  static PeopleModel* installedModel() { return installed() ? &current() : nullptr; }
  static void install(PeopleModel* model);
};
