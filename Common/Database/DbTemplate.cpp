/*
 * Keeps a document template as a blob with a few descriptive texts. One constructor packs a file
 * into the blob as an archive record, the other copies a document's bytes into it unchanged. Both
 * set the texts between beginModify and markModified first and open the blob's content afterwards.
 * fillSource leads back out, giving a new document the texts, the flag, the size and a reader over
 * the content.
 */
#include "DbTemplate.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "DbAccounts.h"
#include "DocTemplateSource.h"
#include "_OdbBlob.h"
#include "SyncBlobContent.h"
#include "_debug.h"
#include "Storage/_vsafile.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(DocTemplate, "DocTemplate", "SyncBlob", DocTemplate::kClassVersion, nullptr,
                      &DocTemplate::postUpgrade, 100, 0)

#define MODEL_ENTRY_TRACE(label) \
  DTRACE_SCOPE();                \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

std::string templateNameOfPath(const char* path) {
  // "C:\docs\plan.doc" gives "plan.doc" and so does "C:plan.doc". A path that ends in a separator
  // gives an empty name, as does null.
  std::string p = path ? path : "";
  const std::size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// ---- DocTemplate ----

void DocTemplate::setTexts(const char* name, const char* typeName, const char* fileName, bool isFileDocument) {
  // Does not mark the object as modified; the constructors do that around the call. Null texts are
  // stored as empty ones.
  fName = name ? name : "";
  fSecondText = "";
  fTypeName = typeName ? typeName : "";
  fFileName = fileName ? fileName : "";
  fIsFileDocument = isFileDocument ? 1 : 0;
}

void DocTemplate::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

DocTemplate::DocTemplate(std::uint32_t g, const char* path, const char* typeName, const char* fileName,
                         bool isFileDocument)
    : SyncBlob(g) {
  MODEL_ENTRY_TRACE("DocTemplate::DocTemplate");
  beginModify();
  setTexts(templateNameOfPath(path).c_str(), typeName, fileName, isFileDocument);
  markModified();
  // The archive works on the raw stream pointer, so the stream is declared first and thus
  // destroyed last.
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
    // A block shorter than 1024 bytes ends the copy. Content of 2500 bytes is read as 1024, 1024
    // and 452; content of 2048 bytes needs a third read, which returns nothing and writes nothing.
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

void DocTemplate::fillSource(DocTemplateSource& source) const {
  source.typeName = fTypeName.c_str() ? fTypeName.c_str() : "";
  source.fileName = fFileName.c_str() ? fFileName.c_str() : "";
  source.isFile = fIsFileDocument;
  // Held by a shared pointer because the reader below captures it by value: the stream stays open
  // after this method returns, for as long as a copy of the reader exists. Such copies share one
  // read position.
  std::shared_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(this);
  source.size = std::uint32_t(stream->getSize());
  stream->seek(0, 0);
  source.read = [stream](void* buffer, int count) { return stream->read(buffer, count); };
}

// Version 0 knew only whole-file documents.
void DocTemplate::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion == 0) static_cast<DocTemplate*>(object)->fIsFileDocument = 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Pins the packed layout at build time. The four texts take 4 bytes each from offset 36, which
// puts the flag at 52 and gives the 53 bytes checked in the header.
struct TemplateLayout {
  static_assert(offsetof(DocTemplate, fName) == 36 && offsetof(DocTemplate, fTypeName) == 44 &&
                offsetof(DocTemplate, fIsFileDocument) == 52);
};
#pragma GCC diagnostic pop
