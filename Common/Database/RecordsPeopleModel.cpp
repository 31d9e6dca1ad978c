#include "RecordsPeopleModel.h"

#include "CustomDetails.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbTodoList.h"
#include "PeopleSeam.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

namespace {

const Account* accountOf(const SyncObject* o) { return dynamic_cast<const Account*>(o); }

// The change log, template assignments and report design lists are not in
// this model yet: the questions about them answer "none".
class RecordsPeopleModel final : public PeopleModel {
public:
  bool isAccount(const SyncObject* o) const override { return accountOf(o) != nullptr; }
  std::string accountUserId(const SyncObject* a) const override {
    const Account* account = accountOf(a);
    return account ? account->userId().c_str() : "";
  }
  std::string accountName(const SyncObject* a) const override {
    const Account* account = accountOf(a);
    return account ? account->fullName().c_str() : "";
  }
  AccountTodoList* accountTodoList(const SyncObject* a) const override {
    const Account* account = accountOf(a);
    return account ? account->todoList() : nullptr;
  }
  void addTodo(SyncObject* a, SyncObject* todo) override {
    if (auto* account = dynamic_cast<Account*>(a)) account->addTodo(todo);
  }
  void addApprovalTodo(SyncObject* a, SyncObject* todo) override {
    if (auto* account = dynamic_cast<Account*>(a)) account->appendTodoToApprove(todo);
  }
  void removeApprovalTodo(SyncObject* a, SyncObject* todo) override {
    if (auto* account = dynamic_cast<Account*>(a)) account->removeTodoToApprove(todo);
  }

  SyncObject* createAccessRightList(OdbStorage* storage, std::uint32_t g) override {
    return new (storage) AccessRightList(g);
  }
  void setRightIn(SyncObject* list, SyncObject* holder, std::uint32_t accountId, std::uint32_t right) override {
    static_cast<AccessRightList*>(list)->setRight(accountId, right, holder);
  }
  void detachAccessRights(SyncObject* list, SyncObject* holder) override {
    static_cast<AccessRightList*>(list)->removeAll(holder);
  }
  std::uint32_t accessRightCount(const SyncObject* list) const override {
    return static_cast<const AccessRightList*>(list)->getCount();
  }
  void accessRightAt(const SyncObject* list, std::uint32_t i, std::uint32_t& accountId,
                     std::uint32_t& right) const override {
    static_cast<const AccessRightList*>(list)->getAt(i, accountId, right);
  }

  SyncObject* createRawLog(OdbStorage*, std::uint32_t) override { return nullptr; }
  void appendLog(SyncObject*, std::uint8_t, const std::string&, std::uint32_t) override {}
  void regroupLog(SyncObject* log, std::uint32_t g) override {
    log->SyncObject::beginModify();
    log->setGroupId(g);
    log->SyncObject::markModified();
  }

  SyncObject* createAccountParams(OdbStorage* storage, std::uint32_t g) override {
    return new (storage) AccountParams(g);
  }
  void setAccountParam(SyncObject* params, SyncObject* descr, const std::string& value) override {
    static_cast<AccountParams*>(params)->setValue(static_cast<AccountExtraParamDescr*>(descr),
                                                   Vexil::Containers::PolyVar(value.c_str()));
  }

  SyncObject* createTemplateAssignment(OdbStorage*, std::uint32_t, SyncObject*, std::uint8_t, const DurationValue&,
                                       const std::string&, bool) override {
    return nullptr;
  }
  SyncObject* templateAccount(const SyncObject*) const override { return nullptr; }
  std::uint8_t templateType(const SyncObject*) const override { return 0; }
  DurationValue templateEffort(const SyncObject*) const override { return {}; }
  std::string templateNotes(const SyncObject*) const override { return {}; }

  SyncObject* createAccounts(OdbStorage* storage, std::uint32_t) override { return Accounts::createDirectory(storage); }
  SyncObject* createOrgStructRoot(OdbStorage*, std::uint32_t) override { return nullptr; }
  SyncObject* createIterReportDesignList(OdbStorage*) override { return nullptr; }
  SyncObject* createSummaryReportDesignList(OdbStorage*) override { return nullptr; }
};

}  // namespace

PeopleModel& recordsPeopleModel() {
  static RecordsPeopleModel model;
  return model;
}

void installRecordsPeopleModel() { PeopleModel::install(&recordsPeopleModel()); }
