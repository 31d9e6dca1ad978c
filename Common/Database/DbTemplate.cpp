#include "DbTemplate.h"

#include <cstddef>
#include <vector>

#include "DbAccounts.h"
#include "_OdbBlob.h"
#include "SyncBlobContent.h"
#include "_debug.h"
#include "Storage/_vsafile.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(SyncObjectFolder, "SyncObjectFolder", "SyncObjPtrVectorBase", SyncObjectFolder::kClassVersion,
                      nullptr, &SyncObjectFolder::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(DocTemplate, "DocTemplate", "SyncBlob", DocTemplate::kClassVersion, nullptr,
                      &DocTemplate::postUpgrade, 100, 0)
ODB_REGISTER_CLASS(TemplateAssignment, SyncObject, 0)

#define MODEL_ENTRY_TRACE(label) \
  DTRACE_SCOPE();                \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

std::string templateNameOfPath(const char* path) {
  std::string p = path ? path : "";
  const std::size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// ---- SyncObjectFolder ----

SyncObjectFolder::SyncObjectFolder() = default;

SyncObjectFolder::SyncObjectFolder(std::uint32_t g) : SyncObjPtrVector(g) {}

void SyncObjectFolder::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<SyncObjectFolder*>(source);
  fSubFolders = s->fSubFolders;
  fName = s->fName;
  fParent = s->fParent;
}

void SyncObjectFolder::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<SyncObjectFolder*>(destination);
  d->fSubFolders = fSubFolders;
  d->fName = fName;
  d->fParent = fParent;
}

void SyncObjectFolder::addSubFolder(SyncObjectFolder* folder) {
  beginModify();
  fSubFolders.append(folder);
  markModified();
  folder->beginModify();
  folder->fParent = this;
  folder->markModified();
  folder->setGroupId(groupId());
}

void SyncObjectFolder::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

void SyncObjectFolder::moveTreeToGroup(std::uint32_t g) {
  MODEL_ENTRY_TRACE("SyncObjectFolder::moveTreeToGroup");
  setGroupId(g);
  for (std::uint32_t i = 0; i < size(); ++i)
    if (SyncObject* object = at(i)) object->setGroupId(g);
  for (std::uint32_t i = 0; i < fSubFolders.size(); ++i)
    if (SyncObjectFolder* sub = fSubFolders.at(i)) sub->moveTreeToGroup(g);
}

void SyncObjectFolder::clearTree() {
  MODEL_ENTRY_TRACE("SyncObjectFolder::clearTree");
  clear();
  for (std::uint32_t i = 0; i < fSubFolders.size(); ++i)
    if (SyncObjectFolder* sub = fSubFolders.at(i)) sub->clearTree();
}

void SyncObjectFolder::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* folder = static_cast<SyncObjectFolder*>(object);
  folder->fSubFolders.fixup();
}

// ---- DocTemplate ----

void DocTemplate::setTexts(const char* name, const char* typeName, const char* fileName, bool isFileDocument) {
  fName = name ? name : "";
  fSecondText = "";
  fTypeName = typeName ? typeName : "";
  fFileName = fileName ? fileName : "";
  fIsFileDocument = isFileDocument ? 1 : 0;
}

DocTemplate::DocTemplate(std::uint32_t g, const char* path, const char* typeName, const char* fileName,
                         bool isFileDocument)
    : SyncBlob(g) {
  MODEL_ENTRY_TRACE("DocTemplate::DocTemplate");
  beginModify();
  setTexts(templateNameOfPath(path).c_str(), typeName, fileName, isFileDocument);
  markModified();
  std::unique_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(this);
  Vexil::Storage::VsaFile archive(stream.get(), true);
  archive.addFile(path ? path : "", "content");
}

DocTemplate::DocTemplate(std::uint32_t g, const char* name, const char* typeName, const char* fileName,
                         bool isFileDocument, const Vexil::Odb::OdbBlob& content)
    : SyncBlob(g) {
  MODEL_ENTRY_TRACE("DocTemplate::DocTemplate");
  beginModify();
  setTexts(name, typeName, fileName, isFileDocument);
  markModified();
  std::unique_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(this);
  Vexil::Streams::SizedStream& out = *stream;
  Vexil::Odb::OdbBlobStream in(content);
  out.setSize(int(content.getSize()));
  out.seek(0, 0);
  std::vector<char> buffer(1024);
  for (;;) {
    const int n = in.read(buffer.data(), 1024);
    if (n > 0) out.write(buffer.data(), n);
    if (n < 1024) break;
  }
}

void DocTemplate::copyFrom(OdbObject* source) {
  SyncBlob::copyFrom(source);
  auto* s = static_cast<DocTemplate*>(source);
  fName = s->fName;
  fSecondText = s->fSecondText;
  fTypeName = s->fTypeName;
  fFileName = s->fFileName;
  fIsFileDocument = s->fIsFileDocument;
}

void DocTemplate::copyTo(OdbObject* destination) {
  SyncBlob::copyTo(destination);
  auto* d = static_cast<DocTemplate*>(destination);
  d->fName = fName;
  d->fSecondText = fSecondText;
  d->fTypeName = fTypeName;
  d->fFileName = fFileName;
  d->fIsFileDocument = fIsFileDocument;
}

// Version 0 knew only whole-file documents.
void DocTemplate::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion == 0) static_cast<DocTemplate*>(object)->fIsFileDocument = 1;
}

// ---- TemplateAssignment ----

TemplateAssignment::TemplateAssignment(std::uint32_t g, Account* account, std::uint8_t type,
                                       const DurationValue& effort, const char* notes, bool keepAccount)
    : SyncObject(g) {
  MODEL_ENTRY_TRACE("TemplateAssignment::TemplateAssignment");
  beginModify();
  fEffort = effort;
  fNotes = notes ? notes : "";
  fType = type;
  if (keepAccount) fAccount = account;
  if (account)
    for (std::uint32_t i = 0; i < account->groupCount(); ++i) fGroups.append(account->groupAt(i));
  markModified();
}

void TemplateAssignment::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TemplateAssignment*>(source);
  fAccount = s->fAccount;
  fGroups = s->fGroups;
  fEffort = s->fEffort;
  fNotes = s->fNotes;
  fType = s->fType;
}

void TemplateAssignment::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TemplateAssignment*>(destination);
  d->fAccount = fAccount;
  d->fGroups = fGroups;
  d->fEffort = fEffort;
  d->fNotes = fNotes;
  d->fType = fType;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct TemplateLayout {
  static_assert(offsetof(SyncObjectFolder, fSubFolders) == 45 && offsetof(SyncObjectFolder, fName) == 57 &&
                offsetof(SyncObjectFolder, fParent) == 61);
  static_assert(offsetof(DocTemplate, fName) == 36 && offsetof(DocTemplate, fTypeName) == 44 &&
                offsetof(DocTemplate, fIsFileDocument) == 52);
  static_assert(offsetof(TemplateAssignment, fAccount) == 32 && offsetof(TemplateAssignment, fGroups) == 36 &&
                offsetof(TemplateAssignment, fEffort) == 48 && offsetof(TemplateAssignment, fNotes) == 60 &&
                offsetof(TemplateAssignment, fType) == 64);
};
#pragma GCC diagnostic pop
