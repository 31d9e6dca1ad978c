// Document templates, the named folders that file them (and projects), and
// the assignments a task template keeps: a specific account or only the
// account's groups, so the template can be given to another member later.
#pragma once

#include <cstdint>
#include <string>

#include "DbAccounts.h"
#include "DurationValue.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_SyncBlob.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

namespace Vexil::Odb {
class OdbBlob;
}
struct DocTemplateSource;

#pragma pack(push, 1)

// A named folder of synchronised objects (owned) with sub-folders (referred
// to, not owned) and a reference to its parent folder.
class SyncObjectFolder : public Vexil::Sync::SyncObjPtrVector<Vexil::Sync::SyncObject> {
  ODB_DECLARE_CLASS(SyncObjectFolder)

public:
  static constexpr std::uint32_t kClassVersion = 1;

  // Empty, unnamed, no parent, no group.
  SyncObjectFolder();
  explicit SyncObjectFolder(std::uint32_t g);
  explicit SyncObjectFolder(Vexil::Odb::OdbVtblTag tag)
      : SyncObjPtrVector(tag), fSubFolders(tag), fParent(tag) {}
  ~SyncObjectFolder() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t getSubFolderCount() const { return fSubFolders.size(); }
  SyncObjectFolder* getSubFolder(int index) const { return fSubFolders.at(std::uint32_t(index)); }
  void addSubFolder(SyncObjectFolder* folder);
  // Takes the sub folder out of the list; the folder object stays.
  void removeSubFolder(int index);
  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);
  SyncObjectFolder* getParent() const { return fParent.get(); }

  // The folder, its objects and every sub-folder with its objects into g.
  void moveTreeToGroup(std::uint32_t g);
  // Empties the object lists of the folder and of every sub-folder; the
  // objects are not destroyed and the sub-folders stay.
  void clearTree();

  // Stored version 0 had no sub-folder vector.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TemplateFolderLayout;

  Vexil::Odb::OdbPtrVector<SyncObjectFolder, 0> fSubFolders;
  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbObjPtr<SyncObjectFolder, 0> fParent;
};

// A stored example document: its content is the blob (a one-record archive
// "content" for a template made from a file, else the document's bytes).
class DocTemplate : public Vexil::Sync::SyncBlob {
  ODB_DECLARE_CLASS(DocTemplate)

public:
  static constexpr std::uint32_t kClassVersion = 1;

  // From the file at `path`; "Cannot open file %s, %s" when it cannot be read.
  DocTemplate(std::uint32_t g, const char* path, const char* typeName, const char* fileName, bool isFileDocument);
  // From a task document: its texts, flag and a byte copy of its content.
  DocTemplate(std::uint32_t g, const char* name, const char* typeName, const char* fileName, bool isFileDocument,
              const Vexil::Odb::OdbBlob& content);
  explicit DocTemplate(Vexil::Odb::OdbVtblTag tag) : SyncBlob(tag) {}
  ~DocTemplate() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  Vexil::String::String getTypeName() const { return fTypeName.c_str(); }
  Vexil::String::String getFileName() const { return fFileName.c_str(); }
  void setName(const char* text);
  bool isFileDocument() const { return fIsFileDocument != 0; }

  // What a new task document takes from the template: its texts, flag and a
  // reader over the content from its start. Fill it before allocating the
  // document, so opening the content cannot take the document's new id.
  void fillSource(DocTemplateSource& source) const;

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TemplateLayout;
  void setTexts(const char* name, const char* typeName, const char* fileName, bool isFileDocument);

  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbString fSecondText;
  Vexil::Odb::OdbString fTypeName;
  Vexil::Odb::OdbString fFileName;
  std::uint8_t fIsFileDocument;
};

// One assignment of a task template.
class TemplateAssignment : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TemplateAssignment)

public:
  // From a to-do (its planned effort, notes and type) or a task assignment
  // (its type; effort 0 hours, no notes). The account is kept only with
  // keepAccount; its groups always.
  TemplateAssignment(std::uint32_t g, Account* account, std::uint8_t type, const DurationValue& effort,
                     const char* notes, bool keepAccount);
  explicit TemplateAssignment(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fAccount(tag), fGroups(tag) {}
  ~TemplateAssignment() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Account* getAccount() const { return fAccount.get(); }
  std::uint32_t groupCount() const { return fGroups.size(); }
  AccountGroup* groupAt(std::uint32_t index) const { return fGroups.at(index); }
  DurationValue effort() const { return fEffort; }
  Vexil::String::String notes() const { return fNotes.c_str(); }
  std::uint8_t type() const { return fType; }

private:
  friend struct TemplateAssignmentLayout;

  Vexil::Odb::OdbObjPtr<Account, 0> fAccount;
  Vexil::Odb::OdbPtrVector<AccountGroup, 0> fGroups;
  DurationValue fEffort;
  Vexil::Odb::OdbString fNotes;
  std::uint8_t fType;
};

#pragma pack(pop)

// Wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(SyncObjectFolder) == 65);
static_assert(sizeof(DocTemplate) == 53);
static_assert(sizeof(TemplateAssignment) == 65);

// The file-name part of a path: after the last '\', '/' or ':'.
std::string templateNameOfPath(const char* path);
