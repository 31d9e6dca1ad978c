// The rows of the public project list: the projects of the organisation
// structure whose options name a public group the user may see, with their
// managers and description. A project without a public group is never
// listed. Only the projects held directly by each node's project folder
// count (not those of its sub-folders); nodes are visited depth first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Account;
class Accounts;
class OrgStructRoot;
class Project;

namespace PublicProjects {

// The list's number in the profile's list-view style table.
constexpr int kListTag = 11;
// The group box's first entry.
constexpr int kAllUsersMessage = 208;

struct ListFilter {
  // True for a system administrator: the group box decides, else the
  // account must be in the project's public group.
  bool byGroupBox = false;
  // The group box's entry: 0 "All Users", k > 0 the accounts' group k - 1.
  int groupEntry = 0;
  const Account* account = nullptr;
  // Only projects with the BAU flag.
  bool bauOnly = false;
};

// The filter of an execute for the account (null: nobody, nothing listed).
ListFilter filterFor(const Account* account, bool bauOnly);

bool isListed(const Project* project, const ListFilter& filter, const Accounts* accounts);

struct Row {
  std::string caption;      // the project's name
  std::string managers;     // user ids of the access-right list, ", "-joined
  std::string description;  // the project options' details text
  Project* project = nullptr;
  std::uint32_t projectId = 0;
};

// Every listed project, sorted by caption as the list shows them.
std::vector<Row> publicProjectRows(OrgStructRoot* root, const ListFilter& filter, const Accounts* accounts);

// The group box: "All Users", then every account group in the accounts'
// group list order.
std::vector<std::string> groupEntries(const Accounts* accounts);

}  // namespace PublicProjects
