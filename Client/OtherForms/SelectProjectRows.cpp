/*
 * Turns the local project list or a folder into display rows, and turns a row's data index back
 * into its project. Both row builders store the index before any sorting, and localProjectAt and
 * folderProjectAt look it up in the container itself, so an index holds only while that container
 * keeps its order.
 */
#include "SelectProjectRows.h"

#include <algorithm>
#include <cctype>

#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DbTemplate.h"
#include "_OdbStorage.h"

namespace SelectProject {

namespace {

std::string text(const Vexil::String::String& s) { return s.c_str(); }

// Case-blind first, as the list view sorts, then by bytes for a fixed order.
bool captionBefore(const ProjectRow& a, const ProjectRow& b) {
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
  // and bytes above 127 are negative where char is signed.
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  const std::string& x = a.caption;
  const std::string& y = b.caption;
  const bool less = std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                 [&](char p, char q) { return lower(p) < lower(q); });
  const bool greater = std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(),
                                                    [&](char p, char q) { return lower(p) < lower(q); });
  // Neither way less means equal but for case: "alpha" and "Alpha" go on to the byte comparison,
  // which puts "Alpha" first.
  if (less || greater) return less;
  return x < y;
}

}  // namespace

std::string managersText(const ProjectOptions* options, Vexil::Odb::OdbStorage* storage) {
  std::string out;
  if (!options || !storage) return out;
  const std::uint32_t count = options->getAccessRightCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t accountId = 0;
    std::uint32_t right = 0;
    options->getAccessRight(i, accountId, right);
    if (accountId == 0 || !storage->isAllocated(accountId)) continue;
    auto* account = dynamic_cast<Account*>(storage->findObject(accountId));
    if (!account) continue;
    // Testing the text rather than i keeps skipped entries from leaving a stray comma.
    if (!out.empty()) out += ", ";
    out += account->userId().c_str();
  }
  return out;
}

std::vector<ProjectRow> localProjectRows(const LocalProjectList* list, Vexil::Odb::OdbStorage* storage) {
  std::vector<ProjectRow> rows;
  if (!list) return rows;
  for (std::uint32_t i = 0; i < list->count(); ++i) {
    Project* project = list->at(i);
    if (!project) continue;
    ProjectRow row;
    row.caption = text(project->name());
    // Skipped null entries still count, so this can be larger than the row's position.
    row.data = static_cast<int>(i);
    row.project = project;
    if (ProjectOptions* options = project->options()) {
      row.managers = managersText(options, storage);
      row.company = text(options->company());
      row.details = text(options->details());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ProjectRow> folderProjectRows(const SyncObjectFolder* folder) {
  std::vector<ProjectRow> rows;
  if (!folder) return rows;
  for (std::uint32_t i = 0; i < folder->size(); ++i) {
    auto* project = dynamic_cast<Project*>(folder->at(i));
    if (!project) continue;
    ProjectRow row;
    row.caption = text(project->name());
    // The index counts the folder's other objects too: a sub-folder, "beta" and "Alpha" give data
    // 1 and 2, shown after the sort as 2, 1.
    row.data = static_cast<int>(i);
    row.project = project;
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), captionBefore);
  return rows;
}

Project* localProjectAt(const LocalProjectList* list, long long data) {
  // The range is checked on the wide value, because narrowing first would turn 4294967296 into
  // index 0.
  if (!list || data < 0 || data >= static_cast<long long>(list->count())) return nullptr;
  return list->at(static_cast<std::uint32_t>(data));
}

Project* folderProjectAt(const SyncObjectFolder* folder, long long data) {
  if (!folder || data < 0 || data >= static_cast<long long>(folder->size())) return nullptr;
  return dynamic_cast<Project*>(folder->at(static_cast<std::uint32_t>(data)));
}

}  // namespace SelectProject
