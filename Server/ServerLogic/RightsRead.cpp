/*
 * Keeps the values that rights were judged by, under object, field and key, and compares them with
 * the stored objects at commit. RightsBefore feeds note() while it follows links; standNow()
 * derives the values again through valueOf() and stops at the first that differs. valueOf() must
 * therefore read a value just as the code that noted it did, or an unchanged right would look
 * changed.
 */
#include "RightsRead.h"

#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "_OdbStorage.h"

namespace TolmServer {

namespace {

std::uint32_t idOf(const Vexil::Odb::OdbObject* object) { return object ? object->getId() : 0; }

}  // namespace

void RightsRead::note(std::uint32_t objectId, Field field, std::uint32_t key, std::uint32_t value) {
  // emplace leaves a value already there untouched, so a later, different read cannot hide the
  // change from standNow. Id 0 is no object and leaves nothing to read again.
  if (objectId) fValues.emplace(std::tuple{objectId, field, key}, value);
}

std::uint32_t RightsRead::valueOf(Vexil::Odb::OdbObject* object, Field field, std::uint32_t key) {
  switch (field) {
    case Field::entry:
      if (auto* list = dynamic_cast<AccessRightList*>(object)) {
        for (std::uint32_t i = 0; i < list->getCount(); ++i) {
          std::uint32_t account = 0, right = 0;
          list->getAt(i, account, right);
          // The first match counts, as in RightsBefore::listRight; otherwise a list with two
          // entries for one account could look changed.
          if (account == key) return right;
        }
        return ProjectRights::oarNoEntry;
      }
      break;
    case Field::listOf:
      if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object)) return idOf(extra->accessRights());
      if (auto* options = dynamic_cast<ProjectOptions*>(object)) return idOf(options->accessRights());
      break;
    case Field::optionsOf:
      if (auto* project = dynamic_cast<Project*>(object)) return idOf(project->options());
      break;
    case Field::extraOf:
      if (auto* task = dynamic_cast<TaskTreeNode*>(object)) return idOf(task->getExtra());
      break;
    case Field::parentOf:
      if (auto* task = dynamic_cast<TaskTreeNode*>(object)) return idOf(task->parent());
      break;
    case Field::administrator:
    case Field::managesProjects:
    case Field::createsProjects:
      if (auto* account = dynamic_cast<Account*>(object))
        return field == Field::administrator     ? account->isSystemAdministrator()
               : field == Field::managesProjects ? account->canManageProjects()
                                                 : account->canCreateProjects();
      break;
  }
  return kGone;
}

const char* RightsRead::standNow(Vexil::Odb::OdbStorage& storage, std::uint32_t& objectId) const {
  for (const auto& [read, value] : fValues) {
    const auto& [id, field, key] = read;
    // Held for writing by this transaction (or made by it): as judged.
    if (storage.getLockState(id) == 1) continue;
    Vexil::Odb::OdbObject* object =
        storage.checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? storage.findObject(id) : nullptr;
    // An entry noted as 3 fails here when it now reads 4, and also when it was removed and reads
    // oarNoEntry.
    if (!object || valueOf(object, field, key) != value) {
      objectId = id;
      return "a right its puts were judged by changed before its commit";
    }
  }
  return nullptr;
}

}  // namespace TolmServer
