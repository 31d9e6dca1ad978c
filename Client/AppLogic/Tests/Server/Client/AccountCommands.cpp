// The test client's commands: accounts, groups and rights.
//
//   add-account <login> <pw>   a new account that may log in ("id=<id>")
//   grant <project or task> <account> <right>
//   set-managers <task> <account>...  the task's managers become these
//                              accounts, each raised to 3 on the project,
//                              as the task dialog's Managers page writes them
//   set-account <account> <0|1> <0|1>  may manage / create projects
//   timesheet-user <account>   books through the timesheet, keeps no
//                              to-do list
//   todo-user <account>        keeps a to-do list
//   rename-account <account> <name>, set-password <account> <password>
//                              any account, as a peer speaking the
//                              protocol could send it
//   add-group <name>           a group of no rights ("group=<id>")
//   join-group <account> <group name>, leave-group <account> <group name>
//   disable <account>          disabled, without the log-in right
#include "SessionCommands.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "SessionState.h"

namespace SynchroClient {

void addAccountCommands(CommandTable& table) {
  table.add("add-account", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 2);
    Account* account = nullptr;
    inBlock([&] {
      auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
      account = Account::create(accounts, w[1].c_str());
      account->setPassword(w[2].c_str());
      account->setCanLogIn(Account::rsYes);
      accounts->addAccount(account);
    });
    return " id=" + hex(account->getId());
  });
  table.add("grant", [](SessionState& s, const Words& w) -> std::string {
    // grant <project or task> <account> <right>; right 4 removes the entry.
    arguments(w, 3);
    Vexil::Odb::OdbObject* target = s.object(w[1]);
    auto* account = dynamic_cast<Account*>(s.object(w[2]));
    if (!account) throw std::runtime_error("not an account");
    const auto right = std::uint32_t(std::stoul(w[3]));
    inBlock([&] { AppLogic::AccessRights::instance().setAccess(target, account, right); });
    return {};
  });
  table.add("set-managers", [](SessionState& s, const Words& w) -> std::string {
    // set-managers <task> <account>...: the task's managers become these
    // accounts, each raised to 3 on the project, as the task dialog's
    // Managers page writes them.
    if (w.size() < 2) throw std::runtime_error("usage: set-managers <task> <account>...");
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    std::vector<Account*> managers;
    for (std::size_t i = 2; i < w.size(); ++i) {
      auto* account = dynamic_cast<Account*>(s.object(w[i]));
      if (!account) throw std::runtime_error("not an account: " + w[i]);
      managers.push_back(account);
    }
    auto& rights = AppLogic::AccessRights::instance();
    inBlock([&] {
      rights.clearAccess(task);
      for (Account* account : managers) {
        rights.setAccess(task, account, AppLogic::AccessRights::oarWrite);
        if (Project* project = task->getProject()) rights.raiseAccess(project, account, AppLogic::AccessRights::oarSomeTasks);
      }
    });
    return {};
  });
  table.add("set-account", [](SessionState& s, const Words& w) -> std::string {
    // set-account <account> <manage projects 0|1> <create projects 0|1>
    arguments(w, 3);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setCanManageProjects(w[2] == "1" ? Account::rsYes : Account::rsNo);
      account->setCanCreateProjects(w[3] == "1" ? Account::rsYes : Account::rsNo);
    });
    return {};
  });
  table.add("timesheet-user", [](SessionState& s, const Words& w) -> std::string {
    // timesheet-user <account>: books through the timesheet, keeps no to-do list.
    arguments(w, 1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setTimesheetUser(Account::rsYes);
      account->setTodoListUser(Account::rsNo);
    });
    return {};
  });
  table.add("todo-user", [](SessionState& s, const Words& w) -> std::string {
    // todo-user <account>: keeps a to-do list.
    arguments(w, 1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] { account->setTodoListUser(Account::rsYes); });
    return {};
  });
  table.add({"rename-account", "set-password"}, [](SessionState& s, const Words& w) -> std::string {
    // rename-account <account> <name>, set-password <account> <password>:
    // any account, as a peer speaking the protocol could send it.
    const std::string& command = w[0];
    arguments(w, 2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      if (command == "rename-account")
        account->setFullName(w[2].c_str());
      else
        account->setPassword(w[2].c_str());
    });
    return {};
  });
  table.add("add-group", [](SessionState& s, const Words& w) -> std::string {
    // add-group <name>: a group of no rights, as the accounts dialog's New
    // Group makes it ("group=<id>").
    arguments(w, 1);
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = nullptr;
    inBlock([&] {
      group = new (s.storage.get()) AccountGroup(accounts, w[1].c_str());
      if (!accounts->addGroup(group)) throw std::runtime_error("group exists");
    });
    return " group=" + hex(SynchroLogic::serverIdOf(group));
  });
  table.add("join-group", [](SessionState& s, const Words& w) -> std::string {
    // join-group <account> <group name>
    arguments(w, 2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = accounts ? accounts->findGroup(w[2].c_str()) : nullptr;
    if (!account || !group) throw std::runtime_error("no account or group");
    inBlock([&] { account->addGroup(group); });
    return {};
  });
  table.add("leave-group", [](SessionState& s, const Words& w) -> std::string {
    // leave-group <account> <group name>: out of the group, and of the
    // rights it gave
    arguments(w, 2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = accounts ? accounts->findGroup(w[2].c_str()) : nullptr;
    if (!account || !group || !account->isInGroup(group)) throw std::runtime_error("no account in that group");
    inBlock([&] { account->removeGroup(group); });
    return {};
  });
  table.add("disable", [](SessionState& s, const Words& w) -> std::string {
    // disable <account>: disabled, and no log-in right any more.
    arguments(w, 1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setDisabled(true);
      account->setCanLogIn(Account::rsNo);
    });
    return {};
  });
}

}  // namespace SynchroClient
