/*
 * Implements the root object of a profile database and the objects that hang directly from it. A
 * new root creates its project list, display options, profile options and desktop in its own
 * storage, while a root from an older version gets the last three from postUpgrade.
 * LocalProjectList adds and removes projects, and the two export roots pair one project or task
 * template with the server identity it came with. Copying runs the base class first, then the
 * class's own fields. The offsets are checked at compile time at the end.
 */
#include "ClientDatabaseRoot.h"

#include <cstddef>
#include <cstring>

#include "DbReport.h"
#include "ProjectModel.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "ProfileOptions.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbObject;

// ---- LocalProjectList ----

Project* LocalProjectList::at(std::uint32_t index) const { return dynamic_cast<Project*>(fProjects.at(index)); }

void LocalProjectList::addProject(Project* project) { fProjects.append(project); }

bool LocalProjectList::removeProject(Project* project, bool deleteProject) {
  // Links are removed while the project still exists, ahead of the deletion below. With
  // deleteProject set, project must not be null.
  if (deleteProject) project->removeAllLinks();
  const std::uint32_t index = fProjects.indexOf(project);
  // 0xFFFFFFFF is the index for a project that is not in the list; the list then stays as it was.
  if (index == 0xFFFFFFFFu) return false;
  // Without deleteProject the entry alone goes and the project object remains.
  fProjects.remove(index, deleteProject);
  return true;
}

void LocalProjectList::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  fProjects = static_cast<LocalProjectList*>(source)->fProjects;
}

void LocalProjectList::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  static_cast<LocalProjectList*>(destination)->fProjects = fProjects;
}

// ---- ClientDatabaseRoot ----

ClientDatabaseRoot::ClientDatabaseRoot() {
  // The children are allocated in the root's own storage, so they belong to the same database as
  // the root. The certificate and the report design are not set here.
  fLocalProjectList = new (storage()) LocalProjectList();
  fDisplayOptions = new (storage()) DisplayOptions();
  fProfileOptions = new (storage()) ProfileOptions();
  fDesktop = new (storage()) ProfileDesktop();
  fCreatedByBuild = kBuildNumber;
}

// Passes the tag on to the pointer members and creates no children, unlike the default
// constructor. A new pointer member left out of this list would be default-constructed instead of
// receiving the tag.
ClientDatabaseRoot::ClientDatabaseRoot(Vexil::Odb::OdbVtblTag tag)
    : DatabaseRoot(tag), fLocalProjectList(tag), fCertificate(tag), fReportDesign(tag), fProfileOptions(tag),
      fDesktop(tag), fDisplayOptions(tag) {}

ProfileOptions* ClientDatabaseRoot::profileOptions() const { return fProfileOptions.get(); }
ProfileDesktop* ClientDatabaseRoot::profileDesktop() const { return fDesktop.get(); }
DisplayOptions* ClientDatabaseRoot::displayOptions() const { return fDisplayOptions.get(); }

IterReportDesign* ClientDatabaseRoot::reportDesign() const {
  // Gives null both when no design is set and when the stored object is of another type.
  return dynamic_cast<IterReportDesign*>(fReportDesign.get());
}

void ClientDatabaseRoot::setReportDesign(IterReportDesign* design) { fReportDesign = design; }

void ClientDatabaseRoot::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* root = static_cast<ClientDatabaseRoot*>(object);
  Vexil::Odb::OdbStorage* storage = root->storage();
  // The cases are cumulative: version 0 drops the old cache object and falls through to create the
  // three option objects, version 1 does just the second step, and later versions are left alone.
  switch (storedVersion) {
    case 0:
      // Earlier builds' cache object: its block and id go, its destructor
      // never runs (it would reach objects this build does not know).
      if (root->fLegacyCacheId)
        if (OdbObject* legacy = storage->findObject(root->fLegacyCacheId)) storage->freeObject(legacy);
      // Cleared even when no object was found under the id, so that the root keeps no reference to
      // a freed or absent object.
      root->fLegacyCacheId = 0;
      [[fallthrough]];
    case 1:
      // Replaces these three pointers only; the project list, certificate and report design of the
      // old profile are kept.
      root->fDisplayOptions = new (storage) DisplayOptions();
      root->fProfileOptions = new (storage) ProfileOptions();
      root->fDesktop = new (storage) ProfileDesktop();
      break;
    default:
      break;
  }
}

// One field list for both copy directions, so a field added here is copied by copyFrom and copyTo
// alike. The last line brings its own semicolon, which is why the uses below have none.
#define CLIENTDB_ROOT_FIELDS(d, s)             \
  d->fLocalProjectList = s->fLocalProjectList; \
  d->fCertificate = s->fCertificate;           \
  d->fReportDesign = s->fReportDesign;         \
  d->fProfileOptions = s->fProfileOptions;     \
  d->fDesktop = s->fDesktop;                   \
  d->fDisplayOptions = s->fDisplayOptions;     \
  d->fLegacyCacheId = s->fLegacyCacheId;       \
  d->fReserved = s->fReserved;                 \
  d->fCreatedByBuild = s->fCreatedByBuild;     \
  d->fLastAccessBuild = s->fLastAccessBuild;

void ClientDatabaseRoot::copyFrom(OdbObject* source) {
  DatabaseRoot::copyFrom(source);
  auto* s = static_cast<ClientDatabaseRoot*>(source);
  auto* d = this;
  CLIENTDB_ROOT_FIELDS(d, s)
}

void ClientDatabaseRoot::copyTo(OdbObject* destination) {
  DatabaseRoot::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<ClientDatabaseRoot*>(destination);
  CLIENTDB_ROOT_FIELDS(d, s)
}

#undef CLIENTDB_ROOT_FIELDS

// ---- export roots ----

ExternProject::ExternProject(Project* project, const std::uint8_t serverUuid[16]) {
  fProject = project;
  // The caller must supply 16 readable bytes; they are copied, so its buffer need not outlive the
  // call.
  std::memcpy(fServerUuid, serverUuid, sizeof fServerUuid);
}

Project* ExternProject::project() const { return dynamic_cast<Project*>(fProject.get()); }

// The identity travels with the project pointer, so the copy names the same server as its source.
void ExternProject::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ExternProject*>(source);
  fProject = s->fProject;
  std::memcpy(fServerUuid, s->fServerUuid, sizeof fServerUuid);
}

void ExternProject::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ExternProject*>(destination);
  d->fProject = fProject;
  std::memcpy(d->fServerUuid, fServerUuid, sizeof fServerUuid);
}

ExternTaskTemplate::ExternTaskTemplate(TaskTreeNode* node, const std::uint8_t serverUuid[16]) {
  fTemplate = node;
  std::memcpy(fServerUuid, serverUuid, sizeof fServerUuid);
}

// The pointer is held under a more general type, so the cast yields null if the object is not a
// TaskTreeNode.
TaskTreeNode* ExternTaskTemplate::taskTemplate() const { return dynamic_cast<TaskTreeNode*>(fTemplate.get()); }

void ExternTaskTemplate::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ExternTaskTemplate*>(source);
  fTemplate = s->fTemplate;
  std::memcpy(fServerUuid, s->fServerUuid, sizeof fServerUuid);
}

// Mirrors copyFrom; a field added to one has to be added to the other.
void ExternTaskTemplate::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ExternTaskTemplate*>(destination);
  d->fTemplate = fTemplate;
  std::memcpy(d->fServerUuid, fServerUuid, sizeof fServerUuid);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct RootLayoutOfProfile {
  static_assert(offsetof(LocalProjectList, fProjects) == 12);
  // The pointer fields take 4 bytes: 18 + 4 gives 22 for the certificate, and 22 + 4 gives 26 for
  // the cache id. fReserved fills the two bytes at 30, which puts the report design at 32.
  static_assert(offsetof(ClientDatabaseRoot, fLocalProjectList) == 18 && offsetof(ClientDatabaseRoot, fCertificate) == 22 &&
                offsetof(ClientDatabaseRoot, fLegacyCacheId) == 26 && offsetof(ClientDatabaseRoot, fReserved) == 30 &&
                offsetof(ClientDatabaseRoot, fReportDesign) == 32);
  static_assert(offsetof(ClientDatabaseRoot, fProfileOptions) == 36 && offsetof(ClientDatabaseRoot, fDesktop) == 40 &&
                offsetof(ClientDatabaseRoot, fDisplayOptions) == 44 &&
                offsetof(ClientDatabaseRoot, fCreatedByBuild) == 48 && offsetof(ClientDatabaseRoot, fLastAccessBuild) == 52);
  // Both export roots share one shape, a 4-byte pointer at 12 and the identity right after it at
  // 16.
  static_assert(offsetof(ExternProject, fProject) == 12 && offsetof(ExternProject, fServerUuid) == 16);
  static_assert(offsetof(ExternTaskTemplate, fTemplate) == 12 && offsetof(ExternTaskTemplate, fServerUuid) == 16);
};
#pragma GCC diagnostic pop
