#include "ServerPeopleModel.h"

#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbTemplate.h"
#include "PeopleSeam.h"
#include "ProjectTaskModel.h"
#include "_OdbStorage.h"
#include "_assert.h"

using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

namespace {

const Account* asAccount(const SyncObject* o) { return dynamic_cast<const Account*>(o); }
Account* asAccount(SyncObject* o) { return dynamic_cast<Account*>(o); }

Account* requireAccount(SyncObject* o) {
  Account* account = asAccount(o);
  VEXIL_ASSERT(account != nullptr, "account");
  return account;
}

class ServerPeopleModel final : public PeopleModel {
public:
  bool isAccount(const SyncObject* object) const override { return asAccount(object) != nullptr; }
  std::string accountUserId(const SyncObject* account) const override {
    const Account* a = asAccount(account);
    return a ? a->userId().c_str() : "";
  }
  std::string accountName(const SyncObject* account) const override {
    const Account* a = asAccount(account);
    return a ? a->fullName().c_str() : "";
  }
  AccountTodoList* accountTodoList(const SyncObject* account) const override {
    const Account* a = asAccount(account);
    return a ? a->todoList() : nullptr;
  }
  void addTodo(SyncObject* account, SyncObject* todo) override { requireAccount(account)->addTodo(todo); }
  void addApprovalTodo(SyncObject* account, SyncObject* todo) override {
    requireAccount(account)->appendTodoToApprove(todo);
  }
  void removeApprovalTodo(SyncObject* account, SyncObject* todo) override {
    requireAccount(account)->removeTodoToApprove(todo);
  }

  SyncObject* createAccessRightList(OdbStorage* storage, std::uint32_t group) override {
    return new (storage) AccessRightList(group);
  }
  // The holder-side edits of rights are client operations (the server
  // stores the lists clients send).
  void setRightIn(SyncObject*, std::uint32_t, std::uint32_t) override { notOnServer(); }
  void detachAccessRights(SyncObject*) override { notOnServer(); }
  std::uint32_t accessRightCount(const SyncObject* list) const override {
    auto* l = dynamic_cast<const AccessRightList*>(list);
    return l ? l->getCount() : 0;
  }
  void accessRightAt(const SyncObject* list, std::uint32_t index, std::uint32_t& accountId,
                     std::uint32_t& right) const override {
    accountId = 0;
    right = AccessRightList::kNoEntry;
    if (auto* l = dynamic_cast<const AccessRightList*>(list)) l->getAt(index, accountId, right);
  }

  SyncObject* createRawLog(OdbStorage* storage, std::uint32_t group) override {
    return new (storage) SyncRawLog(group);
  }
  void appendLog(SyncObject* log, std::uint8_t kind, const std::string& text, std::uint32_t accountId) override {
    auto* l = dynamic_cast<SyncRawLog*>(log);
    VEXIL_ASSERT(l != nullptr, "log");
    l->append(kind, text, accountId);
  }
  void regroupLog(SyncObject* log, std::uint32_t group) override {
    auto* l = dynamic_cast<SyncRawLog*>(log);
    VEXIL_ASSERT(l != nullptr, "log");
    l->moveToGroup(group);
  }

  SyncObject* createAccountParams(OdbStorage* storage, std::uint32_t group) override {
    return new (storage) AccountParams(group);
  }
  void setAccountParam(SyncObject* params, SyncObject* descr, const std::string& value) override {
    auto* p = dynamic_cast<AccountParams*>(params);
    auto* d = dynamic_cast<AccountExtraParamDescr*>(descr);
    VEXIL_ASSERT(p != nullptr && d != nullptr, "params && descr");
    p->setValue(d, Vexil::Containers::PolyVar(value.c_str()));
  }

  SyncObject* createTemplateAssignment(OdbStorage* storage, std::uint32_t group, SyncObject* account,
                                       std::uint8_t type, const DurationValue& effort, const std::string& notes,
                                       bool asIndividual) override {
    return new (storage) TemplateAssignment(group, asAccount(account), type, effort, notes.c_str(), asIndividual);
  }
  SyncObject* templateAccount(const SyncObject* t) const override { return assignment(t)->getAccount(); }
  std::uint8_t templateType(const SyncObject* t) const override { return assignment(t)->type(); }
  DurationValue templateEffort(const SyncObject* t) const override { return assignment(t)->effort(); }
  std::string templateNotes(const SyncObject* t) const override { return assignment(t)->notes().c_str(); }

  SyncObject* createAccounts(OdbStorage* storage, std::uint32_t) override {
    return Accounts::createDirectory(storage);
  }
  SyncObject* createOrgStructRoot(OdbStorage* storage, std::uint32_t) override {
    return OrgStructRoot::create(storage);
  }
  SyncObject* createIterReportDesignList(OdbStorage* storage) override { return IterReportDesignList::create(storage); }
  SyncObject* createSummaryReportDesignList(OdbStorage* storage) override {
    return SummaryReportDesignList::create(storage);
  }

private:
  [[noreturn]] static void notOnServer() {
    ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "Internal error. Contact developer.");
  }
  static const TemplateAssignment* assignment(const SyncObject* t) {
    auto* a = dynamic_cast<const TemplateAssignment*>(t);
    VEXIL_ASSERT(a != nullptr, "templateAssignment");
    return a;
  }
};

}  // namespace

void installServerModel() {
  static ServerPeopleModel people;
  PeopleModel::install(&people);
  installProjectTaskModel();
}
