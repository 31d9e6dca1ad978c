// Changes a put makes to an account's record by someone who is not an
// administrator. Granting a right on a project or task, or adding a to-do
// that needs approval, also updates the grantee's or approver's record (its
// list of objects with rights on it and its to-dos to approve), so a
// project manager's or task manager's put carries accounts that are not
// theirs. Those two lists are all such a put may change there, each entry
// by its own rule; an account changes its own password, name and e-mail
// besides. Every other field, the groups and rights above all, must arrive
// as it was stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Account;

namespace TolmServer {

class ProjectWriteRules;
struct WriteSession;

class OtherAccountChanges {
public:
  void beginPut();
  // A stored account that the put names.
  void named(std::uint32_t accountId, bool own);
  // Before the account's image is read over it.
  void noteBefore(const Account* stored);
  void received(const Account* account);
  // Once the whole put is in; on a refusal `objectId` names the account.
  const char* mayFinish(const WriteSession& session, ProjectWriteRules& rules, std::uint32_t& objectId);

private:
  struct Before {
    std::string fixedFields;
    std::string password, fullName, email;
    std::vector<std::uint32_t> explicitRights;
    std::vector<std::uint32_t> todosToApprove;
    bool own = false;
    bool noted = false;
    bool received = false;
  };
  const char* judgeRights(const WriteSession& session, ProjectWriteRules& rules, const Before& before,
                          const Account* after);
  const char* judgeApprovals(const WriteSession& session, ProjectWriteRules& rules, const Before& before,
                             const Account* after);

  std::map<std::uint32_t, Before> fAccounts;
};

}  // namespace TolmServer
