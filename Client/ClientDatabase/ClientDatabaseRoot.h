// The root of a user's profile database: the shared data fetched from the
// server (through the base's common root), the projects known on this
// computer, the client certificate, the last report design, and the user's
// settings objects. Also the roots of exported project and task-template
// databases.
#pragma once

#include <cstdint>

#include "DbRoot.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

class Project;
class TaskTreeNode;
class IterReportDesign;
class ProfileOptions;
class ProfileDesktop;
class DisplayOptions;

#pragma pack(push, 1)

// The projects that exist in this profile database; it owns them.
class LocalProjectList : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(LocalProjectList)

public:
  LocalProjectList() : fProjects(1) {}
  explicit LocalProjectList(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fProjects(tag) {}
  ~LocalProjectList() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t count() const { return fProjects.size(); }
  Project* at(std::uint32_t index) const;
  void addProject(Project* project);
  // With deleteProject, the project's links go first and the project is
  // deleted with its entry. False when the project is not in the list.
  bool removeProject(Project* project, bool deleteProject);

private:
  friend struct RootLayoutOfProfile;
  Vexil::Odb::OdbObjPtrVector<OdbObject> fProjects;
};

class ClientDatabaseRoot : public DatabaseRoot {
  ODB_DECLARE_CLASS(ClientDatabaseRoot)

public:
  static constexpr std::uint32_t kClassVersion = 2;
  // The build number this program stamps into the profile.
  static constexpr std::uint32_t kBuildNumber = 162;
  // The root is upgraded before every other class of the profile.
  static constexpr std::uint8_t kPostUpgradeOrder = 98;

  // A new local project list and new display, profile and desktop options;
  // created by this build.
  ClientDatabaseRoot();
  explicit ClientDatabaseRoot(Vexil::Odb::OdbVtblTag tag);
  ~ClientDatabaseRoot() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  LocalProjectList* localProjectList() const { return fLocalProjectList.get(); }
  ClientCertificate* certificate() const { return fCertificate.get(); }
  void setCertificate(ClientCertificate* certificate) { fCertificate = certificate; }
  // The object earlier builds kept here (0 since version 1).
  std::uint32_t legacyCacheId() const { return fLegacyCacheId; }
  IterReportDesign* reportDesign() const;
  void setReportDesign(IterReportDesign* design);
  ProfileOptions* profileOptions() const;
  ProfileDesktop* profileDesktop() const;
  DisplayOptions* displayOptions() const;
  std::uint32_t createdByBuild() const { return fCreatedByBuild; }
  std::uint32_t lastAccessBuild() const { return fLastAccessBuild; }
  void setLastAccessBuild(std::uint32_t build) { fLastAccessBuild = build; }

  // 0: the legacy object is freed without its destructor; 1: the settings
  // objects are created.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct RootLayoutOfProfile;
  Vexil::Odb::OdbObjPtr<LocalProjectList, 1> fLocalProjectList;
  Vexil::Odb::OdbObjPtr<ClientCertificate, 0> fCertificate;
  std::uint32_t fLegacyCacheId = 0;
  std::uint16_t fReserved = 0;
  Vexil::Odb::OdbObjPtr<OdbObject, 0> fReportDesign;
  Vexil::Odb::OdbObjPtr<ProfileOptions, 1> fProfileOptions;
  Vexil::Odb::OdbObjPtr<ProfileDesktop, 1> fDesktop;
  Vexil::Odb::OdbObjPtr<DisplayOptions, 1> fDisplayOptions;
  std::uint32_t fCreatedByBuild = 0;
  std::uint32_t fLastAccessBuild = 0;
};

// The root of an exported project database: the project and the UUID of the
// server the exporting client was connected to.
class ExternProject : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ExternProject)

public:
  ExternProject(Project* project, const std::uint8_t serverUuid[16]);
  explicit ExternProject(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fProject(tag) {}
  ~ExternProject() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Project* project() const;
  const std::uint8_t* serverUuid() const { return fServerUuid; }

private:
  friend struct RootLayoutOfProfile;
  Vexil::Odb::OdbObjPtr<OdbObject, 1> fProject;
  std::uint8_t fServerUuid[16] = {};
};

// The same for an exported task template.
class ExternTaskTemplate : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ExternTaskTemplate)

public:
  ExternTaskTemplate(TaskTreeNode* node, const std::uint8_t serverUuid[16]);
  explicit ExternTaskTemplate(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fTemplate(tag) {}
  ~ExternTaskTemplate() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  TaskTreeNode* taskTemplate() const;
  const std::uint8_t* serverUuid() const { return fServerUuid; }

private:
  friend struct RootLayoutOfProfile;
  Vexil::Odb::OdbObjPtr<OdbObject, 1> fTemplate;
  std::uint8_t fServerUuid[16] = {};
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(LocalProjectList) == 25);
static_assert(sizeof(ClientDatabaseRoot) == 56);
static_assert(sizeof(ExternProject) == 32 && sizeof(ExternTaskTemplate) == 32);
