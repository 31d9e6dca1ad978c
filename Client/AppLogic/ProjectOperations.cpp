/*
 * Carries out the project commands: creating, exporting, importing, opening and saving as a
 * template. Database changes run in transaction blocks, while dialogs and windows are called
 * between those blocks through ProjectWindows. Copies are made by duplicating an object set with
 * chosen classes left out, and a copy the user gives up is deleted in a block of its own. Opening
 * also maintains the recent-project list, which is kept in the profile's desktop.
 */
#include "ProjectOperations.h"

#include <optional>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "DatabaseBase.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "ProjectModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "DbTodo.h"
#include "DesktopLayouts.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "PlanningSetters.h"
#include "ProjectArchive.h"
#include "ProjectRemoval.h"
#include "ProjectViews.h"
#include "SynchroLogic.h"
#include "TaskTreeCheck.h"
#include "_OdbObjectSet.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

using Params = Vexil::Odb::OdbObject::DuplicateParams;
constexpr std::uint32_t kMaxRecentProjects = 10;

ClientDatabaseRoot* clientRoot() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppHost::current().databaseRoot());
  VEXIL_ASSERT(root != nullptr, "root!=0");
  return root;
}

template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

template <class... Classes>
void exclude(Params& params) {
  (params.excludedClasses.insert(Classes::classDescriptor.classId()), ...);
}

// Views the raw option area inside the parameters as DuplicateOptions. The reference points into
// params and is valid only as long as they are.
DuplicateOptions& optionsOf(Params& params) { return *reinterpret_cast<DuplicateOptions*>(params.options); }

// The hourglass while an operation runs; the default cursor on every way out.
class HourglassScope {
public:
  HourglassScope() { AppHost::current().setScreenCursor(AppHost::kHourglass); }
  ~HourglassScope() { AppHost::current().setScreenCursor(0); }
  HourglassScope(const HourglassScope&) = delete;
  HourglassScope& operator=(const HourglassScope&) = delete;
};

// A list without entries of its own still counts when it holds template assignments, which is how
// a template's to-dos are found.
bool todoListHasEntries(TaskTodoList* list) {
  if (!list) return false;
  if (list->size() > 0) return true;
  const TemplateAssignmentList* templates = list->templateAssignments();
  return templates && templates->size() > 0;
}

// Deletes a project that no list holds any more (its links first).
void deleteUnlistedProject(Project* project) {
  project->removeAllLinks();
  delete project;
}

}  // namespace

// ---- the recent-project list ----

void RemoveFromLOP(std::uint32_t projectId) {
  VTRACE(1, "RemoveFromLOP()");
  inBlock([&] {
    auto& recent = clientRoot()->profileDesktop()->recentProjects();
    // Runs from the end so that a removal shifts only entries already visited. For 7, 5, 7 and id
    // 7, indexes 2 and 0 go and 5 remains; an empty list ends the loop at once.
    for (std::uint32_t i = recent.size(); i-- > 0;)
      if (recent[i] == projectId) recent.removeAt(i);
  });
  VTRACE(1, "RemoveFromLOP() done");
}

void addRecentProject(std::uint32_t projectId) {
  inBlock([&] {
    auto& recent = clientRoot()->profileDesktop()->recentProjects();
    // Inserts without looking for an equal id, so a caller wanting unique entries calls
    // RemoveFromLOP first. With ten entries the insert makes eleven, and the loop drops index 10,
    // the oldest.
    recent.insertAt(0, projectId);
    while (recent.size() > kMaxRecentProjects) recent.removeAt(kMaxRecentProjects);
  });
}

void hasTodoEntries(TaskTreeNode* node, bool* found) {
  if (!node || !found) return;
  if (todoListHasEntries(node->todoList())) *found = true;
  // The walk continues after a hit, because callers may pass a flag that is already true; it is
  // never reset on the way.
  for (int i = 0; i < node->subNodeCount(); ++i) hasTodoEntries(node->subNode(i), found);
}

// ---- operations ----

ProjectOperations::ProjectOperations(ProjectWindows& windows) : fWindows(windows) {}

Project* ProjectOperations::newProject(bool fromTemplate) {
  VTRACE(1, "newProject()");
  fWindows.checkShowDocumentsAndAssignments();
  if (!fromTemplate) {
    Project* project = nullptr;
    inBlock([&] {
      project = createNewProject();
      // Read after the new project was appended, so the count includes it: with two local projects
      // already there, the new one gets number 3.
      const std::uint32_t count = clientRoot()->localProjectList()->count();
      const std::string name = ModelHost::current().userName() + "'s Project " + std::to_string(count);
      project->setName(name.c_str());
    });
    fWindows.showProjectForm(project, false);
    return project;
  }

  TemplateChoice choice;
  if (!fWindows.chooseTemplate(choice) || !choice.selectedTemplate) return nullptr;
  Project* source = choice.selectedTemplate;
  Vexil::Odb::OdbStorage* storage = clientRoot()->storage();
  // Rebuilt for every attempt of the block: the id map must hold this
  // attempt's copies only.
  std::optional<Params> params;
  Project* copy = nullptr;
  inBlock([&] {
    params.emplace();
    params->clearFlags();
    exclude<TaskAssignment, DocRevision, TodoElem, AccessRightList>(*params);
    if (!choice.includeDocuments) exclude<TaskDocument, MutableSyncBlob>(*params);
    if (!choice.includeLinks) exclude<TaskLink>(*params);
    DuplicateOptions& options = optionsOf(*params);
    options.instantiate = 1;
    options.includeAssignments = choice.includeAssignments;
    options.asIndividuals = choice.asIndividuals;
    // Made inside the body, so each attempt puts its copies in a group of its own.
    auto* group = new (storage) Vexil::Sync::SyncGroupId();
    copy = dynamic_cast<Project*>(source->duplicateObjectSet(*params, group, storage));
    copy->postTemplateCreate();
    copy->setName(choice.name.c_str());
  });

  bool withTodos = false;
  if (TaskTreeRoot* tree = source->taskTreeRoot())
    for (int i = 0; i < tree->subNodeCount() && !withTodos; ++i) hasTodoEntries(tree->subNode(i), &withTodos);

  // The assignment dialog is needed only if the user wants assignments and the template has
  // to-dos. The copy then goes to the server before the dialog opens; otherwise it simply joins
  // the local project list.
  if (choice.includeAssignments && withTodos) {
    try {
      SynchroLogic::instance().addProjectToServer(copy);
    } catch (const UserAbort&) {
      // The copy is in no list yet: nothing would ever show or remove it.
      inBlock([&] { deleteUnlistedProject(copy); });
      throw;
    }
    if (!fWindows.instantiateAssignments(source->taskTreeRoot())) {
      // Declining the dialog gives up the whole copy, which has already been added to the server,
      // hence the full removal instead of deleteUnlistedProject.
      inBlock([&] { removeAndDeleteProject(copy); });
      return nullptr;
    }
    inBlock([&] {
      // The map pairs each template object's id with its copy's id, and holds every kind of object
      // copied. The casts keep only pairs where both ends are to-do lists. This is why params
      // outlives the block that filled it.
      for (const auto& pair : params->idMap) {
        auto* templateList = dynamic_cast<TaskTodoList*>(storage->findObject(pair.key));
        auto* copyList = templateList ? dynamic_cast<TaskTodoList*>(storage->findObject(pair.value)) : nullptr;
        if (copyList) copyList->instantiateTemplate(templateList, params->context);
      }
    });
  } else {
    inBlock([&] { clientRoot()->localProjectList()->addProject(copy); });
  }
  fWindows.showProjectForm(copy, false);
  return copy;
}

void ProjectOperations::exportProject(Project* project, const std::string& path) {
  writeProjectFile(project, serverUuid.data(), path);
}

Project* ProjectOperations::importProject(const std::string& path) {
  ClientDatabaseRoot* root = clientRoot();
  Vexil::Odb::OdbStorage* storage = root->storage();
  Project* copy = nullptr;
  // The duplication happens inside the callback because the file's database is open only there;
  // copy is an object of the client's storage and stays usable afterwards.
  readProjectFile(path, [&](Project* exported) {
    inBlock([&] {
      // No classes are excluded here, so everything the file's project holds is copied.
      Params params;
      params.clearFlags();
      optionsOf(params).instantiate = 1;
      auto* group = new (storage) Vexil::Sync::SyncGroupId();
      copy = dynamic_cast<Project*>(exported->duplicateObjectSet(params, group, storage));
      // Thrown inside the block, before anything is added to the local project list.
      if (!copy) throw NotAProjectFile();
      copy->postTemplateCreate();
      root->localProjectList()->addProject(copy);
    });
  });
  // The window opens after the temporary folder is gone, so the user can take any time over the
  // information step.
  if (fWindows.showProjectForm(copy, true)) return copy;
  inBlock([&] { removeAndDeleteProject(copy); });
  return nullptr;
}

void ProjectOperations::openProject(std::uint32_t projectId) {
  VTRACE(1, "openProject()");
  HourglassScope hourglass;
  AppHost& host = AppHost::current();
  Vexil::Odb::OdbStorage* storage = clientRoot()->storage();
  Project* project = nullptr;
  if (projectId != 0) {
    // The id can come from the recent list and outlive its project, so it is checked before the
    // object is fetched. A dead id is also taken off the list and the menu rebuilt.
    if (storage->checkId(projectId) != Vexil::Odb::OdbStorage::isAllocatedId) {
      host.message(0, "Project not found,or file may be corrupt.", BoxKind::Information, btOk);
      RemoveFromLOP(projectId);
      fWindows.rebuildReopenMenu();
      return;
    }
    project = dynamic_cast<Project*>(storage->getObject(projectId));
  }
  // Reached with id 0, and also when the id belongs to an object that is not a project.
  if (!project) project = fWindows.selectProject();
  if (!project) return;

  SynchroLogic& synchro = SynchroLogic::instance();
  // The conditions run left to right: the refresh is tried only with the flag set and while
  // online, and the question appears only if the refresh fails. An answer other than Yes stops the
  // opening.
  if ((host.behaviourFlags() & 1) && !synchro.isOffline() && !synchro.refreshProjectFromServer(project) &&
      host.message(24, appMessage(24), BoxKind::Information, btYes | btNo) != Answer::Yes)
    return;

  // Before any window walks the tree: a damaged one is refused, not walked.
  if (const std::string damage = damagedTaskTree(project); !damage.empty()) {
    host.message(0, damage, BoxKind::Error, btOk);
    return;
  }
  // A project that already has a window is only brought to the front; the access check and the
  // recent list are skipped.
  if (fWindows.showOpenProjectForm(project)) return;

  const std::uint32_t access = accessOf ? accessOf(project) : AccessRights::instance().getAccess(project);
  if (access != AccessRights::oarWrite && access != AccessRights::oarSomeTasks) {
    Account* me = host.currentAccount();
    // A system administrator may open the project without a right on it; with no current account
    // the opening is refused.
    if (!me || !me->isSystemAdministrator()) {
      host.message(132, appMessage(132) + project->name().c_str() + "\".", BoxKind::Information, btOk);
      return;
    }
  }
  fWindows.checkShowDocumentsAndAssignments();
  fWindows.createProjectForm(project);
  // Removing before adding moves the project to the front without a duplicate: 4, 9, 2 becomes 9,
  // 4, 2 when 9 is opened.
  RemoveFromLOP(project->getId());
  addRecentProject(project->getId());
  fWindows.rebuildReopenMenu();
}

void ProjectOperations::saveProjectAsTemplate(Project* project) {
  TemplateChoice choice;
  choice.name = project->name().c_str();
  if (!fWindows.chooseTemplateFolder(choice)) return;
  VTRACE(1, "saveProjectAsTemplate()");
  Vexil::Sync::SyncObject* selected = choice.selectedObject;
  SyncObjectFolder* list = nullptr;
  // The selection may be an organisation node, whose template folder is used, or a folder itself.
  // Anything else leaves the list null and nothing is saved.
  if (auto* node = dynamic_cast<OrgStructNode*>(selected))
    list = node->getProjectTemplatesFolder();
  else
    list = dynamic_cast<SyncObjectFolder*>(selected);
  if (!list) return;
  Vexil::Odb::OdbStorage* storage = project->storage();
  inBlock([&] {
    Params params;
    params.clearFlags();
    // Unlike in newProject, access-right lists are not excluded, while raw logs and project views
    // are.
    exclude<TaskAssignment, DocRevision, TodoElem, SyncRawLog, ProjectView>(params);
    if (!choice.includeDocuments) exclude<TaskDocument, MutableSyncBlob>(params);
    if (!choice.includeLinks) exclude<TaskLink>(params);
    params.sharedClasses.insert(Account::classDescriptor.classId());
    auto* group = new (storage) Vexil::Sync::SyncGroupId();
    DuplicateOptions& options = optionsOf(params);
    options.includeAssignments = choice.includeAssignments;
    options.asIndividuals = choice.asIndividuals;
    options.targetGroupId = group->getId();
    auto* copy = dynamic_cast<Project*>(project->duplicateObjectSet(params, group, storage));
    // The duplicate is made in the new group, whose id the options carry; the project object
    // itself then takes the group of the folder that lists it.
    copy->setGroupId(list->groupId());
    // Old templates are removed in the same block that appends the new one, so replacing is one
    // change.
    for (Vexil::Sync::SyncObject* old : choice.replaced) list->remove(old, true);
    list->append(copy, true);
    copy->setName(choice.name.c_str());
    copy->setOnServer();
  });
  fWindows.refreshOrgStructView();
}

}  // namespace AppLogic
