// Documents attached to tasks: a checkout-able object with a name, type,
// file name, description, reference and state, its content in a blob of a
// sync group of its own, and a revision (a full copy of the content as it
// stood before) for each check-out that changed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "DatabaseBase.h"
#include "DocTemplateSource.h"
#include "InProjCheckoutable.h"
#include "PackedValues.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_datetime.h"

class DocRevision;
class TaskDocumentExtra;
class TaskTreeNode;

namespace Vexil::Odb {
class OdbBlob;
}

#pragma pack(push, 1)
class Revision : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(Revision)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  Revision(std::uint32_t g, const std::string& author, const GDateTime& date, const std::string& comment);
  explicit Revision(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~Revision() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::string author() const { return fAuthor.c_str(); }
  GDateTime date() const { return fDate; }
  std::string comment() const { return fComment.c_str(); }

private:
  Vexil::Odb::OdbString fAuthor;
  PackedDateTime fDate;
  Vexil::Odb::OdbString fComment;
};

class TaskDocument;

class DocRevision : public Revision {
  ODB_DECLARE_CLASS(DocRevision)

public:
  static constexpr std::uint32_t kClassVersion = 1;
  // The document's holder, now, and a byte copy of its content.
  DocRevision(TaskDocument* document, const std::string& comment);
  explicit DocRevision(Vexil::Odb::OdbVtblTag tag) : Revision(tag), fContent(tag), fDocument(tag) {}
  ~DocRevision() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  MutableSyncBlob* content() const { return fContent.get(); }
  TaskDocument* document() const { return fDocument.get(); }

  // Client build: a version-0 revision's content is dropped (the reference
  // stays). Server build: nothing.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend class TaskDocument;
  Vexil::Odb::OdbObjPtr<MutableSyncBlob, 1> fContent;
  Vexil::Odb::OdbObjPtr<TaskDocument, 0> fDocument;
};

class TaskDocumentExtra : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskDocumentExtra)

public:
  explicit TaskDocumentExtra(std::uint32_t g) : SyncObject(g) {}
  explicit TaskDocumentExtra(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~TaskDocumentExtra() override = default;
};

class TaskDocument : public InProjCheckoutable {
  ODB_DECLARE_CLASS(TaskDocument)

public:
  static constexpr std::uint32_t kClassVersion = 3;

  // In the task's group, with an empty content in a group of its own; the
  // caller attaches it with TaskTreeNode::addDocument.
  TaskDocument(TaskTreeNode* task, const char* name, const char* typeName, const char* fileName,
               std::uint8_t isFile);
  // The template's texts and a copy of its content.
  TaskDocument(TaskTreeNode* task, const char* name, const DocTemplateSource& source);
  explicit TaskDocument(Vexil::Odb::OdbVtblTag tag);
  ~TaskDocument() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void markModified() override;
  bool checkin(bool keep) override;
  Project* getProject() const override;
  bool checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool writeLog) override;

  TaskTreeNode* task() const { return fTask.get(); }
  // The task the document is attached to (a pasted copy's new task).
  void setTask(TaskTreeNode* task);
  std::string typeName() const { return fTypeName.c_str(); }
  std::string fileName() const { return fFileName.c_str(); }
  bool isFileDocument() const { return fIsFile != 0; }
  std::string description() const { return fDescription.c_str(); }
  std::string reference() const { return fReference.c_str(); }
  // Both need the document checked out by the current account.
  void setDescription(const char* text);
  void setReference(const char* text);
  std::uint32_t stateIndex() const { return fStateIndex; }
  // Needs the document checked out by the current account.
  void setStateIndex(std::uint32_t index);
  std::uint32_t revisionCount() const { return fRevisions.size(); }
  DocRevision* revision(std::uint32_t index) const { return fRevisions.at(index); }
  bool revisionBegun() const { return fRevisionBegun != 0; }
  TaskDocumentExtra* extra() const { return fExtra.get(); }
  MutableSyncBlob* contentObject() const { return fContent.get(); }
  std::uint32_t contentId() const { return fContent.getId(); }

  // The content; a copied content still in the document's group, with a
  // server copy, is dropped first for an account not holding the document,
  // so the server's content is fetched.
  Vexil::Odb::OdbBlob& getContentBlob();
  // A content still in the document's group moves to a group of its own.
  void regroupContent();
  // Before new content is written: at most one revision per check-out.
  void beginNewRevision();

  // 0: owning revisions; 1: the extra; 2: the client fetches a stored
  // content again, the server gives the content a group of its own with
  // the revisions' contents (DbTaskDocumentUpgradeClient.cpp,
  // DbTaskDocumentUpgradeServer.cpp).
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TaskDocumentLayout;
  friend struct TaskDocumentOffsets;
  void construct(TaskTreeNode* task, const char* name, const char* typeName, const char* fileName,
                 std::uint8_t isFile);
  // The upgrade steps for stored versions 0 and 1, alike in both builds.
  static void upgradeOwnedParts(TaskDocument* document, std::uint32_t storedVersion);

  Vexil::Odb::OdbString fDescription;
  Vexil::Odb::OdbString fReference;
  std::uint32_t fStateIndex;
  Vexil::Odb::OdbString fTypeName;
  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fTask;
  Vexil::Odb::OdbObjPtr<MutableSyncBlob, 1> fContent;
  Vexil::Odb::OdbObjPtrVector<DocRevision> fRevisions;
  std::uint8_t fRevisionBegun;
  Vexil::Odb::OdbString fFileName;
  std::uint8_t fIsFile;
  Vexil::Odb::OdbObjPtr<TaskDocumentExtra, 1> fExtra;
};
#pragma pack(pop)

static_assert(sizeof(Revision) == 48, "44-byte image + 4");
static_assert(sizeof(DocRevision) == 56, "52-byte image + 4");
static_assert(sizeof(TaskDocumentExtra) == 32, "28-byte image + 4");
static_assert(sizeof(TaskDocument) == 92, "88-byte image + 4");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Object offsets are the wire offsets + 4 (the table pointer).
struct TaskDocumentOffsets {
  static constexpr std::size_t description = offsetof(TaskDocument, fDescription);
  static constexpr std::size_t stateIndex = offsetof(TaskDocument, fStateIndex);
  static constexpr std::size_t task = offsetof(TaskDocument, fTask);
  static constexpr std::size_t revisions = offsetof(TaskDocument, fRevisions);
  static constexpr std::size_t revisionBegun = offsetof(TaskDocument, fRevisionBegun);
  static constexpr std::size_t isFile = offsetof(TaskDocument, fIsFile);
  static constexpr std::size_t extra = offsetof(TaskDocument, fExtra);
};
#pragma GCC diagnostic pop
static_assert(TaskDocumentOffsets::description == 45 && TaskDocumentOffsets::stateIndex == 53 &&
              TaskDocumentOffsets::task == 61 && TaskDocumentOffsets::revisions == 69 &&
              TaskDocumentOffsets::revisionBegun == 82 && TaskDocumentOffsets::isFile == 87 &&
              TaskDocumentOffsets::extra == 88);

// The task tree's hook for regrouping a copied document's content.
void regroupTaskDocumentContent(InProjCheckoutable* document);
