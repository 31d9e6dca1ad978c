/*
 * Puts one people model together from two sources and installs it for the whole server. Questions
 * about accounts, rights, logs, parameters and templates go on unchanged to the records model,
 * while the account directory, organisation root and report-design lists are created by their own
 * classes. The adapter holds no state besides the reference to the records model. Installing it
 * also installs the project and task model, so one call sets up both halves.
 */
#include "ServerPeopleModel.h"

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "PeopleSeam.h"
#include "ProjectTaskModel.h"
#include "RecordsPeopleModel.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

namespace {

// The records half's answers, with the whole content of a new database: the
// organisation root and the report-design lists come from their own classes.
class ServerPeopleModel final : public PeopleModel {
public:
  // Keeps a reference and takes no ownership, so the records model must live at least as long as
  // this object.
  explicit ServerPeopleModel(PeopleModel& records) : r(records) {}

  // Plain forwarding from here to templateNotes. If the base class gains a virtual method with a
  // default body, it needs a forwarder here as well, or calls would run that default instead of
  // the records model's answer.
  bool isAccount(const SyncObject* o) const override { return r.isAccount(o); }
  std::string accountUserId(const SyncObject* a) const override { return r.accountUserId(a); }
  std::string accountName(const SyncObject* a) const override { return r.accountName(a); }
  AccountTodoList* accountTodoList(const SyncObject* a) const override { return r.accountTodoList(a); }
  void addTodo(SyncObject* a, SyncObject* t) override { r.addTodo(a, t); }
  void addApprovalTodo(SyncObject* a, SyncObject* t) override { r.addApprovalTodo(a, t); }
  void removeApprovalTodo(SyncObject* a, SyncObject* t) override { r.removeApprovalTodo(a, t); }
  SyncObject* createAccessRightList(OdbStorage* s, std::uint32_t g) override { return r.createAccessRightList(s, g); }
  void setRightIn(SyncObject* l, SyncObject* h, std::uint32_t a, std::uint32_t right) override {
    r.setRightIn(l, h, a, right);
  }
  void detachAccessRights(SyncObject* l, SyncObject* h) override { r.detachAccessRights(l, h); }
  std::uint32_t accessRightCount(const SyncObject* l) const override { return r.accessRightCount(l); }
  void accessRightAt(const SyncObject* l, std::uint32_t i, std::uint32_t& a, std::uint32_t& right) const override {
    r.accessRightAt(l, i, a, right);
  }
  SyncObject* createRawLog(OdbStorage* s, std::uint32_t g) override { return r.createRawLog(s, g); }
  void appendLog(SyncObject* l, std::uint8_t k, const std::string& t, std::uint32_t a) override {
    r.appendLog(l, k, t, a);
  }
  void regroupLog(SyncObject* l, std::uint32_t g) override { r.regroupLog(l, g); }
  SyncObject* createAccountParams(OdbStorage* s, std::uint32_t g) override { return r.createAccountParams(s, g); }
  void setAccountParam(SyncObject* p, SyncObject* d, const std::string& v) override { r.setAccountParam(p, d, v); }
  SyncObject* createTemplateAssignment(OdbStorage* s, std::uint32_t g, SyncObject* a, std::uint8_t type,
                                       const DurationValue& e, const std::string& n, bool individual) override {
    return r.createTemplateAssignment(s, g, a, type, e, n, individual);
  }
  SyncObject* templateAccount(const SyncObject* t) const override { return r.templateAccount(t); }
  std::uint8_t templateType(const SyncObject* t) const override { return r.templateType(t); }
  DurationValue templateEffort(const SyncObject* t) const override { return r.templateEffort(t); }
  std::string templateNotes(const SyncObject* t) const override { return r.templateNotes(t); }

  // These four creators bypass the records model, so a change to its versions has no effect on the
  // server. The first two also ignore their second argument, unlike the forwarded creators, which
  // pass it on.
  SyncObject* createAccounts(OdbStorage* storage, std::uint32_t) override { return Accounts::createDirectory(storage); }
  SyncObject* createOrgStructRoot(OdbStorage* storage, std::uint32_t) override { return OrgStructRoot::create(storage); }
  SyncObject* createIterReportDesignList(OdbStorage* storage) override { return IterReportDesignList::create(storage); }
  SyncObject* createSummaryReportDesignList(OdbStorage* storage) override {
    return SummaryReportDesignList::create(storage);
  }

private:
  PeopleModel& r;
};

}  // namespace

// The adapter is a function-local static because install receives its address, which must stay
// valid after this function returns. It is built on the first call only; a later call would
// install the same object again without asking for the records model anew.
void installServerModel() {
  static ServerPeopleModel people(recordsPeopleModel());
  PeopleModel::install(&people);
  installProjectTaskModel();
}
