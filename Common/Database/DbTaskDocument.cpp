/*
 * Implements the documents attached to tasks, together with the saved revisions of their content.
 * A check-out clears the revision flag, and the first beginNewRevision after it stores a copy of
 * the current content in a DocRevision and sets the flag, so further calls only mark the document
 * as modified. A check-in clears the flag again and, if it was set, calls beginModify on the
 * content. The setters ask for a check-out before they write and mark the document afterwards,
 * which also raises an event on the root of the task tree.
 */
#include "ProjectModel.h"
#include "DbTaskDocument.h"

#include <vector>

#include "ModelHost.h"
#include "_OdbBlob.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbBlob;
using Vexil::Odb::OdbBlobStream;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncGroupId;

ODB_REGISTER_CLASS_EX(Revision, "Revision", "SyncObject", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(DocRevision, "DocRevision", "Revision", DocRevision::kClassVersion, nullptr,
                      &DocRevision::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(TaskDocumentExtra, "TaskDocumentExtra", "SyncObject", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskDocument, "TaskDocument", "InProjCheckoutable", TaskDocument::kClassVersion, nullptr,
                      &TaskDocument::postUpgrade, 100, 0)

namespace {

// Deriving from the vector base gives access to its fOwner member. The member pointer formed here
// has the base's type, so it can be applied to a vector that is not a RevisionsOwner.
struct RevisionsOwner : Vexil::Odb::OdbObjPtrVectorBase {
  static void makeOwning(Vexil::Odb::OdbObjPtrVectorBase& v) {
    static constexpr std::uint8_t Vexil::Odb::OdbObjPtrVectorBase::*owner = &RevisionsOwner::fOwner;
    v.*owner = 1;
  }
};

// The group number is the id of a SyncGroupId object newly created in the store, so the store must
// be the one that holds the objects to be grouped.
std::uint32_t newGroupIn(Vexil::Odb::OdbStorage* store) { return (new (store) SyncGroupId())->getId(); }

// A byte copy through the blobs' streams.
void copyContent(const OdbBlob& from, OdbBlob& to) {
  OdbBlobStream in(from);
  OdbBlobStream out(to);
  const std::uint32_t size = from.getSize();
  out.setSize(int(size));
  out.seek(0, 0);
  std::vector<char> buffer(64 * 1024);
  // With 150000 bytes and full reads, the passes copy 65536, 65536 and 18928 bytes.
  for (std::uint32_t done = 0; done < size;) {
    const int n = in.read(buffer.data(), int(std::min<std::uint32_t>(size - done, std::uint32_t(buffer.size()))));
    // A read that yields nothing would leave `done` unchanged and the loop endless. The target
    // already has its full size by then.
    if (n <= 0) break;
    out.write(buffer.data(), n);
    done += std::uint32_t(n);
  }
}

}  // namespace

// ---- Revision ----

Revision::Revision(std::uint32_t g, const std::string& author, const GDateTime& date, const std::string& comment)
    : SyncObject(g) {
  fAuthor = author.c_str();
  fDate = date;
  fComment = comment.c_str();
}

// The cast is unchecked, so the source must be a Revision. copyFrom and copyTo list the same
// fields, and a new field belongs in both.
void Revision::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<Revision*>(source);
  fAuthor = s->fAuthor;
  fDate = s->fDate;
  fComment = s->fComment;
}

void Revision::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<Revision*>(destination);
  d->fAuthor = fAuthor;
  d->fDate = fDate;
  d->fComment = fComment;
}

// ---- DocRevision ----

DocRevision::DocRevision(TaskDocument* document, const std::string& comment)
    : Revision(document->groupId(), document->getCheckoutOwnerName(), GDateTime::now(), comment) {
  fDocument = document;
  MutableSyncBlob* source = document->contentObject();
  // Must precede the next statement, which reads the group of the source content.
  VEXIL_ASSERT(source != nullptr, "fid!=0");
  // The revision gets a blob of its own in the source content's group, so later writes to the
  // document's content leave the saved bytes alone.
  auto* copy = new (storage()) MutableSyncBlob(source->groupId());
  fContent = copy;
  copyContent(source->getBlob(), copy->getBlob());
}

void DocRevision::copyFrom(OdbObject* source) {
  Revision::copyFrom(source);
  auto* s = static_cast<DocRevision*>(source);
  fContent = s->fContent;
  fDocument = s->fDocument;
}

void DocRevision::copyTo(OdbObject* destination) {
  Revision::copyTo(destination);
  auto* d = static_cast<DocRevision*>(destination);
  d->fContent = fContent;
  d->fDocument = fDocument;
}

// ---- TaskDocument ----

TaskDocument::TaskDocument(TaskTreeNode* task, const char* name, const char* typeName, const char* fileName,
                           std::uint8_t isFile)
    : fRevisions(1) {
  construct(task, name, typeName, fileName, isFile);
}

TaskDocument::TaskDocument(TaskTreeNode* task, const char* name, const DocTemplateSource& source) : fRevisions(1) {
  construct(task, name, source.typeName.c_str(), source.fileName.c_str(), source.isFile);
  OdbBlobStream out(fContent->getBlob());
  // The size comes from the template's declaration and is set even when there is no reader.
  out.setSize(int(source.size));
  out.seek(0, 0);
  char block[1024];
  if (!source.read) return;
  for (;;) {
    const int n = source.read(block, int(sizeof block));
    if (n > 0) out.write(block, n);
    // A short read ends the loop, so the reader must fill the block until its data runs out. For
    // 2500 bytes the reads give 1024, 1024 and 452; for exactly 2048 a third read gives 0 and
    // nothing is written.
    if (n < int(sizeof block)) break;
  }
}

TaskDocument::TaskDocument(Vexil::Odb::OdbVtblTag tag)
    : InProjCheckoutable(tag), fTask(tag), fContent(tag), fRevisions(tag), fExtra(tag) {}

void TaskDocument::construct(TaskTreeNode* task, const char* name, const char* typeName, const char* fileName,
                             std::uint8_t isFile) {
  DTRACE_SCOPE();
  DTRACE("TaskDocument::TaskDocument(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  // Comes first because the extra record below is created in groupId().
  setGroupId(task->groupId());
  Vexil::Odb::OdbStorage* store = storage();
  // The content lives in a group apart from the document's; getContentBlob and regroupContent both
  // test for this difference.
  const std::uint32_t contentGroup = newGroupIn(store);
  fContent = new (store) MutableSyncBlob(contentGroup);
  fTask = task;
  storeName(name);
  fTypeName = typeName ? typeName : "";
  // A new document counts as having begun its revision, so beginNewRevision saves no copy until a
  // check-out or check-in clears the flag.
  fRevisionBegun = 1;
  fStateIndex = 0;
  fFileName = fileName ? fileName : "";
  fIsFile = isFile;
  fExtra = new (store) TaskDocumentExtra(groupId());
}

// Keep this field list in step with copyTo.
void TaskDocument::copyFrom(OdbObject* source) {
  InProjCheckoutable::copyFrom(source);
  auto* s = static_cast<TaskDocument*>(source);
  fDescription = s->fDescription;
  fReference = s->fReference;
  fTypeName = s->fTypeName;
  fTask = s->fTask;
  fContent = s->fContent;
  fRevisions = s->fRevisions;
  fFileName = s->fFileName;
  fExtra = s->fExtra;
  fStateIndex = s->fStateIndex;
  fRevisionBegun = s->fRevisionBegun;
  fIsFile = s->fIsFile;
}

void TaskDocument::copyTo(OdbObject* destination) {
  InProjCheckoutable::copyTo(destination);
  auto* d = static_cast<TaskDocument*>(destination);
  d->fDescription = fDescription;
  d->fReference = fReference;
  d->fTypeName = fTypeName;
  d->fTask = fTask;
  d->fContent = fContent;
  d->fRevisions = fRevisions;
  d->fFileName = fFileName;
  d->fExtra = fExtra;
  d->fStateIndex = fStateIndex;
  d->fRevisionBegun = fRevisionBegun;
  d->fIsFile = fIsFile;
}

// The event goes to the root's id and carries the document's id. A document without a task, or
// whose task has no root, raises none.
void TaskDocument::markModified() {
  SyncObject::markModified();
  if (TaskTreeNode* t = fTask.get())
    if (TaskTreeRoot* r = t->root())
      storage()->raiseEvent(r->getId(), TaskTreeNode::kEventModified, std::intptr_t(getId()), 0);
}

void TaskDocument::setTask(TaskTreeNode* task) {
  ensureCheckedOut();
  fTask = task;
  markModified();
}

void TaskDocument::setStateIndex(std::uint32_t index) {
  ensureCheckedOut();
  fStateIndex = index;
  markModified();
}

void TaskDocument::setDescription(const char* text) {
  ensureCheckedOut();
  fDescription = text ? text : "";
  markModified();
}

void TaskDocument::setReference(const char* text) {
  ensureCheckedOut();
  fReference = text ? text : "";
  markModified();
}

Project* TaskDocument::getProject() const {
  TaskTreeNode* t = fTask.get();
  return t ? t->getProject() : nullptr;
}

bool TaskDocument::checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool writeLog) {
  DTRACE_SCOPE();
  DTRACE("TaskDocument::checkout(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  const bool ok = InProjCheckoutable::checkoutInProject(accountId, value, writeLog);
  // Only a successful check-out opens the way for a new revision; a failed one leaves the flag as
  // it was.
  if (ok) fRevisionBegun = 0;
#ifndef VEXIL_SERVER_BUILD
  // The server stores check-outs that clients made and logged already.
  TaskTreeNode* t = fTask.get();
  if (writeLog && ok && t && t->root())
    if (Project* p = getProject())
      p->addLogEntry(0, 138, "%s checked out document %s", {getCheckoutOwnerName(), std::string(name().c_str())});
#endif
  return ok;
}

bool TaskDocument::checkin(bool keep) {
  DTRACE_SCOPE();
  DTRACE("TaskDocument::checkin(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  const bool ok = InProjCheckoutable::checkin(keep);
  // This also runs when `keep` is set, so the next beginNewRevision saves another copy. The log
  // entry below is written only without `keep`.
  if (ok && fRevisionBegun) {
    fRevisionBegun = 0;
    if (MutableSyncBlob* content = fContent.get()) content->beginModify();
  }
#ifndef VEXIL_SERVER_BUILD
  if (ok && !keep)
    if (Project* p = getProject())
      p->addLogEntry(0, 139, "%s checked in document %s",
                     {actingUserName(storage()), std::string(name().c_str())});
#endif
  return ok;
}

OdbBlob& TaskDocument::getContentBlob() {
  // Only a content the server also has is dropped: a local-only copy (a
  // template saved but never sent) would be lost for good.
  const std::uint32_t id = fContent.getId();
  Vexil::Odb::OdbStorage* store = storage();
  // Content in a group of its own is left in place; only content still sharing the document's
  // group is dropped. A later call may therefore delete the blob returned by an earlier one, so
  // don't hold the reference across calls.
  if (id != 0 && store->isAllocated(id) && !isCheckedOutByCurrentAccount() && store->hasMasterId(id))
    if (MutableSyncBlob* content = fContent.get(); content && content->groupId() == groupId()) {
      delete content;
      // Puts back the id read before the delete, so that the access below asks for the same object
      // again.
      fContent.setId(id);
    }
  // The storage's error handler fetches a missing content; a null answer
  // must not reach the caller as a blob.
  MutableSyncBlob* content = fContent.operator->();
  VEXIL_ASSERT(content != nullptr, "content!=0");
  return content->getBlob();
}

void TaskDocument::regroupContent() {
  MutableSyncBlob* content = fContent.operator->();
  // Once moved, the content no longer shares the document's group, so a repeated call changes
  // nothing.
  if (content->groupId() == groupId()) content->setGroupId(newGroupIn(storage()));
}

// Call this before overwriting the content, because the DocRevision constructor copies what is
// there at that moment.
void TaskDocument::beginNewRevision() {
  ensureCheckedOut();
  if (!fRevisionBegun) {
    auto* r = new (storage()) DocRevision(this, std::string());
    fRevisions.append(r);
    fRevisionBegun = 1;
  }
  markModified();
}

// The steps accumulate: a document stored at version 0 gets both, one at version 1 only the extra
// record, and later ones neither.
void TaskDocument::upgradeOwnedParts(TaskDocument* self, std::uint32_t storedVersion) {
  if (storedVersion == 0) RevisionsOwner::makeOwning(self->fRevisions);
  if (storedVersion <= 1) self->fExtra = new (self->storage()) TaskDocumentExtra(self->groupId());
}

// Has the signature of the regroupDocumentContent plan hook. A null pointer or an object of
// another class is ignored.
void regroupTaskDocumentContent(InProjCheckoutable* document) {
  if (auto* d = dynamic_cast<TaskDocument*>(document)) d->regroupContent();
}
