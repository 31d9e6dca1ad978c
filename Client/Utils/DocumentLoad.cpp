// Opening a task document's content; apart from the rest, as the model's
// document class brings the whole model's headers.
#include "DocumentContent.h"
#include "ProjectModel.h"
#include "DbTaskDocument.h"
#include "_OdbBlob.h"

namespace DocumentContent {

DocumentFile loadDocumentContent(TaskDocument& document) {
  const std::string name = document.isFileDocument() ? document.fileName() : std::string(kContentEntry);
  const Vexil::Odb::OdbBlob& blob = document.getContentBlob();
  Vexil::Odb::OdbBlobStream stream(blob);
  return extractDocumentFile(stream, name);
}

}  // namespace DocumentContent
