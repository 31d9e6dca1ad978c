/*
 * Answers PeopleModel calls about accounts, access rights, logs, parameters and template
 * assignments for callers that hold these records only as SyncObject pointers, and creates such
 * records for them. Questions about accounts and template assignments test the class at run time
 * and fall back to a neutral answer. Access-right lists and account parameters are cast without a
 * test, so there the caller must pass the right class. The adapter has no state; new objects go
 * into the storage the caller names.
 */
#include "RecordsPeopleModel.h"

#include "CustomDetails.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbTemplate.h"
#include "DbTodoList.h"
#include "PeopleSeam.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

namespace {

// Gives null both for a null pointer and for an object of another class, so one test in each
// caller covers the two cases.
const Account* accountOf(const SyncObject* o) { return dynamic_cast<const Account*>(o); }
const TemplateAssignment* assignmentOf(const SyncObject* o) { return dynamic_cast<const TemplateAssignment*>(o); }

class RecordsPeopleModel final : public PeopleModel {
public:
  bool isAccount(const SyncObject* o) const override { return accountOf(o) != nullptr; }
  // An empty string means either an empty user id or no account at all; isAccount tells the two
  // apart.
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
  // Does nothing when the object is not an account, and the caller is not told.
  void addTodo(SyncObject* a, SyncObject* todo) override {
    if (auto* account = dynamic_cast<Account*>(a)) account->addTodo(todo);
  }
  void addApprovalTodo(SyncObject* a, SyncObject* todo) override {
    // Listed once: a change run again after another member's may ask twice.
    if (auto* account = dynamic_cast<Account*>(a)) account->relistTodoToApprove(todo);
  }
  void removeApprovalTodo(SyncObject* a, SyncObject* todo) override {
    if (auto* account = dynamic_cast<Account*>(a)) account->removeTodoToApprove(todo);
  }
  // Makes the same call as addApprovalTodo but passes on its result. False can also mean that the
  // object is not an account.
  bool relistApprovalTodo(SyncObject* a, SyncObject* todo) override {
    auto* account = dynamic_cast<Account*>(a);
    return account && account->relistTodoToApprove(todo);
  }

  SyncObject* createAccessRightList(OdbStorage* storage, std::uint32_t g) override {
    return new (storage) AccessRightList(g);
  }
  // The list must be an AccessRightList. The holder goes along with the entry, and
  // detachAccessRights likewise names the holder whose list is emptied.
  void setRightIn(SyncObject* list, SyncObject* holder, std::uint32_t accountId, std::uint32_t right) override {
    static_cast<AccessRightList*>(list)->setRight(accountId, right, holder);
  }
  void detachAccessRights(SyncObject* list, SyncObject* holder) override {
    static_cast<AccessRightList*>(list)->removeAll(holder);
  }
  std::uint32_t accessRightCount(const SyncObject* list) const override {
    return static_cast<const AccessRightList*>(list)->getCount();
  }
  // Returns the entry through the two reference parameters; i runs from 0 to accessRightCount() -
  // 1.
  void accessRightAt(const SyncObject* list, std::uint32_t i, std::uint32_t& accountId,
                     std::uint32_t& right) const override {
    static_cast<const AccessRightList*>(list)->getAt(i, accountId, right);
  }

  SyncObject* createRawLog(OdbStorage* storage, std::uint32_t g) override { return new (storage) SyncRawLog(g); }
  // A log that is not a SyncRawLog is left unchanged without any report.
  void appendLog(SyncObject* log, std::uint8_t kind, const std::string& text, std::uint32_t accountId) override {
    if (auto* raw = dynamic_cast<SyncRawLog*>(log)) raw->append(kind, text, accountId);
  }
  // A raw log moves through its own moveToGroup, while for any other object only the object's own
  // group is changed. The log must not be null, because the second path uses it without a test.
  void regroupLog(SyncObject* log, std::uint32_t g) override {
    if (auto* raw = dynamic_cast<SyncRawLog*>(log)) {
      raw->moveToGroup(g);
      return;
    }
    // Naming SyncObject:: runs the base versions even where the object's class has overrides of
    // its own.
    log->SyncObject::beginModify();
    log->setGroupId(g);
    log->SyncObject::markModified();
  }

  SyncObject* createAccountParams(OdbStorage* storage, std::uint32_t g) override {
    return new (storage) AccountParams(g);
  }
  // The value is passed on as text, whatever the parameter describes. It goes through c_str(), so
  // text after an embedded zero character would be lost.
  void setAccountParam(SyncObject* params, SyncObject* descr, const std::string& value) override {
    static_cast<AccountParams*>(params)->setValue(static_cast<AccountExtraParamDescr*>(descr),
                                                   Vexil::Containers::PolyVar(value.c_str()));
  }

  // An object that is not an account reaches the constructor as a null account.
  SyncObject* createTemplateAssignment(OdbStorage* storage, std::uint32_t g, SyncObject* account, std::uint8_t type,
                                       const DurationValue& effort, const std::string& notes,
                                       bool asIndividual) override {
    return new (storage) TemplateAssignment(g, dynamic_cast<Account*>(account), type, effort, notes.c_str(),
                                            asIndividual);
  }
  SyncObject* templateAccount(const SyncObject* ta) const override {
    const TemplateAssignment* a = assignmentOf(ta);
    return a ? a->getAccount() : nullptr;
  }
  // Returns 0 when the object is not a template assignment, so a caller that must tell this case
  // apart has to check the object beforehand.
  std::uint8_t templateType(const SyncObject* ta) const override {
    const TemplateAssignment* a = assignmentOf(ta);
    return a ? a->type() : 0;
  }
  DurationValue templateEffort(const SyncObject* ta) const override {
    const TemplateAssignment* a = assignmentOf(ta);
    return a ? a->effort() : DurationValue();
  }
  std::string templateNotes(const SyncObject* ta) const override {
    const TemplateAssignment* a = assignmentOf(ta);
    return a ? a->notes().c_str() : "";
  }

  // The group argument is ignored, as createDirectory is given only the storage.
  SyncObject* createAccounts(OdbStorage* storage, std::uint32_t) override { return Accounts::createDirectory(storage); }
  // The structure root makes its own structure and template groups.
  SyncObject* createOrgStructRoot(OdbStorage* storage, std::uint32_t) override {
    return OrgStructRoot::create(storage);
  }
  SyncObject* createIterReportDesignList(OdbStorage* storage) override {
    return IterReportDesignList::create(storage);
  }
  SyncObject* createSummaryReportDesignList(OdbStorage* storage) override {
    return SummaryReportDesignList::create(storage);
  }
};

}  // namespace

// Built on the first call and kept until the program ends, so the pointer handed to
// PeopleModel::install stays valid while the program runs.
PeopleModel& recordsPeopleModel() {
  static RecordsPeopleModel model;
  return model;
}

void installRecordsPeopleModel() { PeopleModel::install(&recordsPeopleModel()); }
